#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class policy_hash_kind { script, style };

// One hash source a content-security policy may name, e.g. "'sha256-...'" with the quotes.
struct policy_hash {
    policy_hash_kind kind;
    std::string text;

    friend bool operator==(policy_hash const&, policy_hash const&) = default;
};

// One embedded file as it is stored: its request path ("/index.html") and its compressed body.
struct asset_entry {
    std::string_view path;
    std::span<std::uint8_t const> body;
};

// The files of the page that the shell serves to its web views. The shell calls these operations;
// the program only builds the table and hands it over. Implementations are immutable, so every
// operation may run on any thread at once.
class asset_table {
  public:
    virtual ~asset_table() = default;

    // Called once after the configured windows exist and before the setup hook runs.
    virtual void prepare_assets() = 0;

    // The file's bytes in a buffer of the caller's own, or none when the path (with its leading
    // "/", compared exactly) names no file or its stored body cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>>
    lookup_asset(std::string_view path) const = 0;

    // Every entry with its body as stored, in stored order.
    [[nodiscard]] virtual std::span<asset_entry const> list_assets() const = 0;

    // The hashes that apply to every page, followed by those of the page at this path.
    [[nodiscard]] virtual std::vector<policy_hash> script_hashes(std::string_view path) const = 0;

  protected:
    asset_table() = default;
    asset_table(asset_table const&) = default;
    asset_table& operator=(asset_table const&) = default;
};

} // namespace shell
