#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvane::update {

// A key that one JSON object names more than once, with the keys that lead from the document to
// that object, outermost first.
struct repeated_key {
    std::vector<std::string> object_path;
    std::string key;

    friend auto operator<=>(repeated_key const&, repeated_key const&) = default;
};

// The keys that objects name more than once. The JSON value keeps only the last of them, so a
// reader that must refuse the repeat learns of it here. Each object is stored once, by its key
// and the object that holds it, so no repeat copies the path above it and the whole stays in
// proportion to the text.
class repeated_keys {
  public:
    // The document's outermost object.
    static constexpr std::size_t document_object = 0;

    // The object that the key names inside the parent object, added when it is new.
    std::size_t child_object(std::size_t parent, std::string const& key);
    void add(std::size_t object, std::string key);

    // Whether the object at the path names the key more than once.
    [[nodiscard]] bool contains(std::span<std::string const> object_path,
                                std::string_view key) const;
    // Every repeat, each once, in order of path and key.
    [[nodiscard]] std::vector<repeated_key> list() const;

  private:
    std::map<std::pair<std::size_t, std::string>, std::size_t> m_children;
    std::set<std::pair<std::size_t, std::string>> m_repeats;
};

struct json_document {
    nlohmann::json value;
    repeated_keys repeats;
};

// None when the text is not JSON to its last byte. Repeats are noted in the objects of the
// first object_depth levels (the outermost object is level 1) that only objects lead to; a
// deeper object, or one inside an array, is read without a note, however it is made.
[[nodiscard]] std::optional<json_document> parse_json_document(std::string_view text,
                                                               std::size_t object_depth);

} // namespace solvane::update
