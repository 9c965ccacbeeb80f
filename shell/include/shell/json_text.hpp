#pragma once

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

} // namespace shell
