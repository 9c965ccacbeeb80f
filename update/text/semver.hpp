#pragma once

#include <shell/result.hpp>

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// A version in the syntax of Semantic Versioning 2.0.0. Identifiers are kept as text so that
// numeric identifiers of any length and the leading zeros of build identifiers survive.
struct semver {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // major.minor.patch, then "-" and the pre-release identifiers, then "+" and the build
    // identifiers, each part only when present.
    [[nodiscard]] std::string to_string() const;

    // Precedence of the standard for the core and the pre-release; build metadata, which the
    // standard leaves out, decides last so that a rebuilt release still counts as newer.
    friend std::strong_ordering operator<=>(semver const& left, semver const& right);
    friend bool operator==(semver const& left, semver const& right);
};

[[nodiscard]] shell::result<semver> parse_semver(std::string_view text);

// Orders two build identifiers by the rules of this program.
[[nodiscard]] std::strong_ordering compare_build_identifier(std::string_view left,
                                                            std::string_view right);

} // namespace solvane::update
