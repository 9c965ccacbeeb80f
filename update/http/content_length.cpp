#include "update/http/content_length.hpp"

#include <charconv>

namespace solvane::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (value.starts_with('+'))
        value.remove_prefix(1);
    // from_chars takes no sign of its own, so a second "+" or a "-" is refused here.
    if (value.empty() || value.front() < '0' || value.front() > '9')
        return std::nullopt;
    std::uint64_t length = 0;
    auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (failure != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return length;
}

} // namespace solvane::update
