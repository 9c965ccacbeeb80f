#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace solvane::update {

// How the reader names a JSON value it did not expect: "integer `5`", "string \"x\"", "null".
[[nodiscard]] std::string describe_json_value(nlohmann::json const& value);

// "invalid type: " + the found value + ", expected " + what was expected.
[[nodiscard]] std::string invalid_type_text(nlohmann::json const& found, std::string_view expected);

} // namespace solvane::update
