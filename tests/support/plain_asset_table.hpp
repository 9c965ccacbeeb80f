#pragma once

#include <shell/assets.hpp>

#include <map>
#include <string>
#include <vector>

namespace test_support {

// An in-memory table that hands out its bytes as they are, for tests of the serving rules and
// of the shell rather than of the compressed table.
class plain_asset_table final : public shell::asset_table {
  public:
    using files = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

    explicit plain_asset_table(files contents) : m_files(std::move(contents)) {}

    void prepare_assets() override {}
    std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view path) const override {
        auto found = m_files.find(path);
        if (found == m_files.end())
            return std::nullopt;
        return found->second;
    }
    std::span<shell::asset_entry const> list_assets() const override { return {}; }
    std::vector<shell::policy_hash> script_hashes(std::string_view) const override { return {}; }

  private:
    files m_files;
};

} // namespace test_support
