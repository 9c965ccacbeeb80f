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

// The record's name for one object: none when the record holds nothing about it.
using recorded_object = std::optional<std::size_t>;

// A value that a later one under the same key replaced in the JSON value, kept for a reader that
// reads every member of its object as it came.
struct replaced_value {
    nlohmann::json value;
    // The object that the value is, for the repeats inside it.
    recorded_object object;
};

// The keys that objects name more than once. The JSON value keeps only the last of them, so a
// reader that must refuse the repeat learns of it here. Each object is stored once, by its key
// and the object that holds it, so no repeat copies the path above it and the whole stays in
// proportion to the text. A path names the object that the JSON value holds; an object that a
// repeat replaced keeps its own record, reached through its replaced_value.
class repeated_keys {
  public:
    // The document's outermost object.
    static constexpr std::size_t document_object = 0;

    // The object that the key names inside the parent object, added when it is new.
    std::size_t child_object(std::size_t parent, std::string const& key);
    void add(std::size_t object, std::string key);
    // A repeat of the key replaces the value it named: the object that value was, if recorded,
    // is no longer found by its path, and goes with the value when it is kept.
    recorded_object detach_child(std::size_t parent, std::string const& key);
    void keep_replaced(std::size_t parent, std::string const& key, replaced_value replaced);

    [[nodiscard]] recorded_object object_at(std::span<std::string const> object_path) const;
    // Whether the object names the key more than once.
    [[nodiscard]] bool contains(recorded_object object, std::string_view key) const;
    [[nodiscard]] bool contains(std::span<std::string const> object_path,
                                std::string_view key) const;
    // The values, in the order of the text, that the key named before its last value, in an
    // object whose replaced values are kept (parse_json_document).
    [[nodiscard]] std::span<replaced_value const> replaced(std::span<std::string const> object_path,
                                                           std::string const& key) const;
    // Every repeat, each once, in order of path and key; repeats inside replaced values too.
    [[nodiscard]] std::vector<repeated_key> list() const;

  private:
    std::size_t m_next_object = document_object + 1;
    // The objects that the JSON value holds, by the object that holds them and their key.
    std::map<std::pair<std::size_t, std::string>, std::size_t> m_children;
    // Every recorded object's parent and key, replaced ones included.
    std::map<std::size_t, std::pair<std::size_t, std::string>> m_parents;
    std::set<std::pair<std::size_t, std::string>> m_repeats;
    std::map<std::pair<std::size_t, std::string>, std::vector<replaced_value>> m_replaced;
};

struct json_document {
    nlohmann::json value;
    repeated_keys repeats;
};

// None when the text is not JSON to its last byte. Repeats are noted in the objects of the
// first object_depth levels (the outermost object is level 1) that only objects lead to; a
// deeper object, or one inside an array, is read without a note, however it is made. The
// objects at the paths of kept_objects, among those levels, keep the values that a repeat
// replaced; elsewhere a replaced value is dropped, as the JSON value drops it.
[[nodiscard]] std::optional<json_document>
parse_json_document(std::string_view text, std::size_t object_depth,
                    std::span<std::vector<std::string> const> kept_objects = {});

} // namespace solvane::update
