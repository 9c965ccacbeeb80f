#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::update {

// A key that one JSON object names more than once. The JSON value keeps only the last of them,
// so a reader that must refuse the repeat learns of it here.
struct repeated_key {
    // The keys that lead from the document to the object, outermost first; objects inside
    // arrays are not looked at.
    std::vector<std::string> object_path;
    std::string key;

    friend bool operator==(repeated_key const&, repeated_key const&) = default;
};

struct json_document {
    nlohmann::json value;
    std::vector<repeated_key> repeated_keys;
};

// None when the text is not JSON.
[[nodiscard]] std::optional<json_document> parse_json_document(std::string_view text);

// Whether the object at the path names the key more than once.
[[nodiscard]] bool is_repeated(std::span<repeated_key const> repeated_keys,
                               std::span<std::string const> object_path, std::string_view key);

} // namespace solvane::update
