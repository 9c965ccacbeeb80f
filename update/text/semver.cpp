/*
 * Parses semantic version strings and defines their order. A reader walks the text with a position
 * cursor and takes three dot-separated numbers, which may not have leading zeros and must not
 * overflow. Optional pre-release identifiers may follow a '-' and build identifiers a '+'.
 * Anything left over fails with a message naming the offending character. Versions are compared by
 * major, minor and patch, then by pre-release and finally by build identifiers. Because equality
 * is taken from that ordering, versions that differ only in build metadata are not equal.
 * to_string writes the parts back with the same separators.
 */
#include "update/text/semver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace solvane::update {

namespace {

bool is_digit(char character) {
    return character >= '0' && character <= '9';
}

bool is_identifier_character(char character) {
    return is_digit(character) || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z') || character == '-';
}

bool is_numeric(std::string_view identifier) {
    return !identifier.empty() && std::all_of(identifier.begin(), identifier.end(), is_digit);
}

std::string describe_character(char character) {
    auto byte = static_cast<unsigned char>(character);
    // Printable ASCII is quoted as itself, and any other byte is shown in hex, so a tab appears as
    // "byte 0x09" instead of breaking the message.
    if (byte >= 0x20 && byte < 0x7f)
        return fmt::format("'{}'", character);
    return fmt::format("byte 0x{:02X}", byte);
}

class semver_reader {
  public:
    explicit semver_reader(std::string_view text) : m_text(text) {}

    shell::result<semver> read() {
        // Empty text gets its own message instead of the end-of-input error that the major number
        // would otherwise raise.
        if (m_text.empty())
            return shell::error("empty string, expected a semver version");
        semver version;
        version.major = TRY(read_number("major"));
        TRY(expect_dot("major"));
        version.minor = TRY(read_number("minor"));
        TRY(expect_dot("minor"));
        version.patch = TRY(read_number("patch"));
        if (at('-')) {
            ++m_position;
            version.pre_release = TRY(read_identifiers("pre-release", true));
        }
        if (at('+')) {
            ++m_position;
            version.build = TRY(read_identifiers("build metadata", false));
        }
        if (m_position < m_text.size())
            return shell::error(fmt::format("unexpected character {} after patch version number",
                                            describe_character(m_text[m_position])));
        return version;
    }

  private:
    bool at(char character) const {
        return m_position < m_text.size() && m_text[m_position] == character;
    }

    shell::result<std::uint64_t> read_number(std::string_view part) {
        auto start = m_position;
        while (m_position < m_text.size() && is_digit(m_text[m_position]))
            ++m_position;
        if (m_position == start) {
            if (m_position == m_text.size())
                return shell::error(
                    fmt::format("unexpected end of input while parsing {} version number", part));
            return shell::error(
                fmt::format("unexpected character {} while parsing {} version number",
                            describe_character(m_text[m_position]), part));
        }
        auto digits = m_text.substr(start, m_position - start);
        // A lone "0" is accepted, but "01" is refused.
        if (digits.size() > 1 && digits.front() == '0')
            return shell::error(fmt::format("invalid leading zero in {} version number", part));
        std::uint64_t value = 0;
        for (char digit : digits) {
            auto next = static_cast<std::uint64_t>(digit - '0');
            // The test value > (max - next) / 10 is true exactly when value * 10 + next would pass
            // the largest uint64 value, so the check runs before the multiplication can wrap.
            if (value > (std::numeric_limits<std::uint64_t>::max() - next) / 10)
                return shell::error(fmt::format("value of {} version number is too large", part));
            value = value * 10 + next;
        }
        return value;
    }

    shell::result<void> expect_dot(std::string_view part) {
        if (at('.')) {
            ++m_position;
            return shell::ok();
        }
        if (m_position == m_text.size())
            return shell::error(
                fmt::format("unexpected end of input while parsing {} version number", part));
        return shell::error(fmt::format("unexpected character {} after {} version number",
                                        describe_character(m_text[m_position]), part));
    }

    shell::result<std::vector<std::string>> read_identifiers(std::string_view part,
                                                             bool numeric_without_leading_zero) {
        std::vector<std::string> identifiers;
        while (true) {
            auto start = m_position;
            while (m_position < m_text.size() && is_identifier_character(m_text[m_position]))
                ++m_position;
            auto identifier = m_text.substr(start, m_position - start);
            // An empty segment before the end, a '.' or a '+' is reported as empty, as in
            // "1.0.0-a..b" or "1.0.0-+b". Any other character outside letters, digits and '-' is
            // reported by name, as in "1.0.0-_a".
            if (identifier.empty()) {
                bool at_separator = m_position == m_text.size() || m_text[m_position] == '.' ||
                                    m_text[m_position] == '+';
                if (at_separator)
                    return shell::error(fmt::format("empty identifier segment in {}", part));
                return shell::error(fmt::format("unexpected character {} while parsing {}",
                                                describe_character(m_text[m_position]), part));
            }
            if (numeric_without_leading_zero && is_numeric(identifier) && identifier.size() > 1 &&
                identifier.front() == '0')
                return shell::error(fmt::format("invalid leading zero in {} identifier", part));
            identifiers.emplace_back(identifier);
            // The list stops at the first character that is not a dot. read then looks for '+' or
            // reports whatever is left.
            if (!at('.'))
                break;
            ++m_position;
        }
        return identifiers;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

std::string_view without_leading_zeros(std::string_view digits) {
    auto first = digits.find_first_not_of('0');
    // An all-zero string such as "000" becomes empty, so zero ranks below every other value in
    // compare_digits.
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Two digit strings without leading zeros: the longer is larger, else the text decides.
std::strong_ordering compare_digits(std::string_view left, std::string_view right) {
    if (left.size() != right.size())
        return left.size() <=> right.size();
    // Equal-length digit strings order like their numbers, so "19" < "20".
    return left.compare(right) <=> 0;
}

std::strong_ordering compare_bytes(std::string_view left, std::string_view right) {
    // std::string_view::compare goes through char_traits<char>, which compares as unsigned
    // char, so this is a plain byte order where a prefix ranks lower.
    return left.compare(right) <=> 0;
}

std::strong_ordering compare_pre_release_identifier(std::string_view left, std::string_view right) {
    bool left_numeric = is_numeric(left);
    bool right_numeric = is_numeric(right);
    if (left_numeric && right_numeric)
        return compare_digits(left, right);
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_bytes(left, right);
}

template <typename Compare>
std::strong_ordering compare_identifier_lists(std::vector<std::string> const& left,
                                              std::vector<std::string> const& right,
                                              Compare compare) {
    auto shared = std::min(left.size(), right.size());
    for (std::size_t index = 0; index < shared; ++index) {
        auto order = compare(left[index], right[index]);
        if (order != 0)
            return order;
    }
    // When the shared identifiers tie, the longer list ranks higher, so "alpha" < "alpha.1".
    return left.size() <=> right.size();
}

} // namespace

std::string semver::to_string() const {
    auto text = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre_release.empty())
        text += "-" + fmt::format("{}", fmt::join(pre_release, "."));
    if (!build.empty())
        text += "+" + fmt::format("{}", fmt::join(build, "."));
    return text;
}

std::strong_ordering compare_build_identifier(std::string_view left, std::string_view right) {
    bool left_numeric = is_numeric(left);
    bool right_numeric = is_numeric(right);
    if (left_numeric && right_numeric) {
        // Build identifiers may carry leading zeros, so values are compared without them. "007"
        // and "7" have the same value and are then told apart by length, which puts "007" above
        // "7".
        auto order = compare_digits(without_leading_zeros(left), without_leading_zeros(right));
        if (order != 0)
            return order;
        // Equal value: the one written with more leading zeros ranks higher.
        return left.size() <=> right.size();
    }
    if (left_numeric != right_numeric)
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_bytes(left, right);
}

std::strong_ordering operator<=>(semver const& left, semver const& right) {
    if (auto order = left.major <=> right.major; order != 0)
        return order;
    if (auto order = left.minor <=> right.minor; order != 0)
        return order;
    if (auto order = left.patch <=> right.patch; order != 0)
        return order;
    // A release ranks above its own pre-releases.
    if (left.pre_release.empty() != right.pre_release.empty())
        return left.pre_release.empty() ? std::strong_ordering::greater
                                        : std::strong_ordering::less;
    // This is reached only when both versions have pre-releases or both have none; two empty lists
    // compare equal here.
    if (auto order = compare_identifier_lists(left.pre_release, right.pre_release,
                                              compare_pre_release_identifier);
        order != 0)
        return order;
    // Two build identifiers compare equal only when their texts are identical, so this step makes
    // versions equal only when their build lists match exactly.
    return compare_identifier_lists(left.build, right.build, compare_build_identifier);
}

bool operator==(semver const& left, semver const& right) {
    // Equality includes build metadata, so "1.0.0+a" != "1.0.0+b", although the two have the same
    // precedence up to their builds.
    return (left <=> right) == 0;
}

shell::result<semver> parse_semver(std::string_view text) {
    // Each call uses a fresh reader whose cursor starts at the first character.
    return semver_reader(text).read();
}

} // namespace solvane::update
