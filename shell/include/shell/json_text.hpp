#pragma once

#include <shell/result.hpp>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace shell {

// How the JSON reader names a value it did not expect: `string "true"`, `null`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `map`, `sequence`.
[[nodiscard]] std::string describe_json_value(nlohmann::json const& value);

// "invalid type: <found>, expected <expected>"
[[nodiscard]] std::string json_type_mismatch(nlohmann::json const& found,
                                             std::string_view expected);

// The JSON text with every \u escape of a lone UTF-16 surrogate (one that is not half of a pair)
// replaced by \ufffd. A page's JSON.stringify writes such escapes for strings that JavaScript
// allows and UTF-8 cannot hold; the strict reader would refuse the whole text for one of them.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view json_text);

// nlohmann's reader takes a NUL byte for the end of its input and leaves whatever follows it
// unread. JSON text can hold no raw NUL anywhere, so a text with one is refused before it is
// read: "a NUL byte at offset 12".
[[nodiscard]] result<void> refuse_nul_bytes(std::string_view json_text);

} // namespace shell
