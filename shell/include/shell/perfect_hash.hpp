#pragma once

#include <shell/result.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

// A minimal perfect hash over a fixed set of keys (hash and displace): one keyed hash of the key
// picks a bucket, the bucket's displacement turns the same hash into a slot, and each slot names
// the index of the one key that lands there. The parameters are usually generated at build time.
struct perfect_hash_parameters {
    std::uint64_t key;
    std::span<std::uint32_t const> displacements;
    std::span<std::uint16_t const> slot_entries;
};

// Owned parameters, as the generator and tests build them.
struct perfect_hash_layout {
    std::uint64_t key;
    std::vector<std::uint32_t> displacements;
    std::vector<std::uint16_t> slot_entries;

    [[nodiscard]] perfect_hash_parameters parameters() const {
        return {key, displacements, slot_entries};
    }
};

[[nodiscard]] std::uint64_t keyed_hash(std::uint64_t key, std::string_view text);

// The index of the only key that can equal `text`, or none when the set is empty. The caller still
// compares the keys: a text outside the set lands on some key's slot too.
[[nodiscard]] std::optional<std::size_t> perfect_hash_candidate(perfect_hash_parameters const&,
                                                                std::string_view text);

// Fails on a repeated key; the search itself is deterministic, so a build is reproducible.
[[nodiscard]] result<perfect_hash_layout>
build_perfect_hash(std::span<std::string_view const> keys);

} // namespace shell
