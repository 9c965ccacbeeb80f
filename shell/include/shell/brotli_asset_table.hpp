#pragma once

#include <shell/assets.hpp>
#include <shell/perfect_hash.hpp>

#include <span>
#include <string_view>

namespace shell {

struct policy_hash_view {
    policy_hash_kind kind;
    std::string_view text;
};

struct page_policy_hashes {
    std::string_view path;
    std::span<policy_hash_view const> hashes;
};

// Everything a table refers to, normally generated at build time into constant data: the entries
// in stored order (each body one complete Brotli stream), the perfect hash over their paths, and
// the script hashes for every page and per page.
struct brotli_asset_data {
    std::span<asset_entry const> entries;
    perfect_hash_parameters path_hash;
    std::span<policy_hash_view const> global_script_hashes;
    std::span<page_policy_hashes const> page_script_hashes;
};

// An asset table over borrowed data that decompresses a file afresh on every lookup: nothing is
// cached, so the table never changes and needs no lock. Copying it copies a few views.
class brotli_asset_table final : public asset_table {
  public:
    // The data must outlive the table. A perfect hash that does not lead every path back to its
    // own entry is a broken invariant.
    explicit brotli_asset_table(brotli_asset_data data);

    void prepare_assets() override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>>
    lookup_asset(std::string_view path) const override;
    [[nodiscard]] std::span<asset_entry const> list_assets() const override;
    [[nodiscard]] std::vector<policy_hash> script_hashes(std::string_view path) const override;

  private:
    [[nodiscard]] asset_entry const* find_entry(std::string_view path) const;

    brotli_asset_data m_data;
};

} // namespace shell
