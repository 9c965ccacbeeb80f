#pragma once

#include <string>
#include <string_view>

namespace solvane::update {

// The sets of code points that a URL part keeps as escapes. From the query set on, each holds the
// one before it; the fragment set is the C0 control set and a few of its own.
enum class percent_encode_set {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
};

[[nodiscard]] bool is_in_percent_encode_set(char32_t code_point, percent_encode_set set);

// Appends the code point, each byte of its UTF-8 form that the set holds as "%" and two upper-case
// hexadecimal digits.
void append_percent_encoded(std::string& output, char32_t code_point, percent_encode_set set);

} // namespace solvane::update
