/*
 * Builds and queries a minimal perfect hash over distinct strings by hash and displace. The high
 * 32 bits of a key's keyed hash pick its bucket. Each bucket gets a displacement that, mixed with
 * the hash, sends all its keys to distinct free slots, one slot per key. A lookup returns the
 * index stored at the computed slot. Every text lands on some slot, so that result is only a
 * candidate to compare against the key it names. Building retries with new hash keys, up to 256
 * times.
 */
#include <shell/perfect_hash.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace shell {

namespace {

// The finaliser of MurmurHash3: every input bit reaches every output bit.
constexpr std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb93fe53fd7ebULL;
    value ^= value >> 33;
    return value;
}

std::size_t bucket_of(std::uint64_t hash, std::size_t bucket_count) {
    return static_cast<std::size_t>((hash >> 32) % bucket_count);
}

// Multiplying the displacement by a large odd constant before the mix gives each successive
// displacement an unrelated slot.
std::size_t slot_of(std::uint64_t hash, std::uint32_t displacement, std::size_t slot_count) {
    return static_cast<std::size_t>(mix(hash ^ (displacement * 0x9e3779b97f4a7c15ULL)) %
                                    slot_count);
}

// Two buckets for every three keys keeps the displacement search short for any small set.
std::size_t bucket_count_for(std::size_t key_count) {
    // For example, 1 key gives 1 bucket, 4 keys give (8+2)/3 = 3, and 10 keys give 22/3 = 7.
    return std::max<std::size_t>(1, (key_count * 2 + 2) / 3);
}

constexpr std::uint32_t displacement_limit = 1U << 16;
// A fixed starting key means the same key set builds the same layout on every run.
constexpr std::uint64_t first_key = 0x536f6c76616e6521ULL;
constexpr int key_attempts = 256;

// Places the largest buckets first, while free slots are most plentiful. The stable sort keeps
// buckets of equal size in index order, so the result is reproducible. A bucket that fits no
// displacement below 65536 makes this key fail.
std::optional<perfect_hash_layout> try_key(std::uint64_t key,
                                           std::span<std::string_view const> keys) {
    auto const slot_count = keys.size();
    auto const bucket_count = bucket_count_for(slot_count);
    std::vector<std::uint64_t> hashes;
    hashes.reserve(keys.size());
    for (auto text : keys)
        hashes.push_back(keyed_hash(key, text));

    std::vector<std::vector<std::uint16_t>> buckets(bucket_count);
    for (std::size_t index = 0; index < keys.size(); ++index)
        buckets[bucket_of(hashes[index], bucket_count)].push_back(
            static_cast<std::uint16_t>(index));
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return buckets[left].size() > buckets[right].size();
    });

    // 0xffff marks a free slot, which is why key indices are kept below it and stored as 16 bits.
    constexpr std::uint16_t empty = 0xffff;
    perfect_hash_layout layout{key, std::vector<std::uint32_t>(bucket_count, 0),
                               std::vector<std::uint16_t>(slot_count, empty)};
    std::vector<std::size_t> chosen;
    for (auto bucket : order) {
        auto const& members = buckets[bucket];
        // Buckets are sorted by size, largest first, so the first empty one means all the rest are
        // empty too; their displacement stays 0.
        if (members.empty())
            break;
        bool placed = false;
        for (std::uint32_t displacement = 0; displacement < displacement_limit && !placed;
             ++displacement) {
            chosen.clear();
            placed = true;
            for (auto member : members) {
                auto slot = slot_of(hashes[member], displacement, slot_count);
                // Checking chosen also catches two members of the same bucket landing on the same
                // slot in this attempt.
                if (layout.slot_entries[slot] != empty ||
                    std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
                    placed = false;
                    break;
                }
                chosen.push_back(slot);
            }
            if (placed) {
                layout.displacements[bucket] = displacement;
                for (std::size_t index = 0; index < members.size(); ++index)
                    layout.slot_entries[chosen[index]] = members[index];
            }
        }
        if (!placed)
            return std::nullopt;
    }
    return layout;
}

} // namespace

std::uint64_t keyed_hash(std::uint64_t key, std::string_view text) {
    // FNV-1a over the bytes, seeded with the key, then mixed so that the high and low halves are
    // both usable.
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ mix(key);
    for (auto character : text) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 0x100000001b3ULL;
    }
    return mix(hash ^ text.size());
}

std::optional<std::size_t> perfect_hash_candidate(perfect_hash_parameters const& parameters,
                                                  std::string_view text) {
    // An empty layout has no slots, so nothing matches. The check also avoids taking a remainder
    // by zero.
    if (parameters.slot_entries.empty() || parameters.displacements.empty())
        return std::nullopt;
    auto hash = keyed_hash(parameters.key, text);
    auto displacement = parameters.displacements[bucket_of(hash, parameters.displacements.size())];
    return parameters.slot_entries[slot_of(hash, displacement, parameters.slot_entries.size())];
}

result<perfect_hash_layout> build_perfect_hash(std::span<std::string_view const> keys) {
    // Indices must stay below the 0xffff free-slot marker.
    if (keys.size() >= 0xffff)
        return error(fmt::format("too many keys for a perfect hash: {}", keys.size()));
    std::set<std::string_view> seen;
    for (auto text : keys) {
        // Equal keys would have equal hashes, and no displacement could then put them in different
        // slots.
        if (!seen.insert(text).second)
            return error(fmt::format("repeated key: {}", text));
    }
    if (keys.empty())
        return perfect_hash_layout{first_key, {}, {}};
    auto key = first_key;
    for (int attempt = 0; attempt < key_attempts; ++attempt) {
        if (auto layout = try_key(key, keys))
            return std::move(*layout);
        // Each failed key derives the next by mixing, so the sequence of tried keys is fixed.
        key = mix(key + 1);
    }
    return error("no perfect hash found for these keys");
}

} // namespace shell
