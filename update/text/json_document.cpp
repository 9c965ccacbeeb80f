#include "update/text/json_document.hpp"

#include <shell/json_text.hpp>

#include <algorithm>

namespace solvane::update {

namespace {

using nlohmann::json;

// Builds the JSON value from the parser's events, as the JSON reader's own builder does, and
// notes every key that an object has already named. Only the objects of the first levels have a
// frame; below them, and inside arrays, only the depth is counted, so a text nested however deep
// costs no more than its own size. A repeat is seen in the object itself, before its later value
// takes the place of the earlier one, so that the earlier one can be kept.
class document_builder {
  public:
    document_builder(json_document& document, std::size_t object_depth,
                     std::span<std::vector<std::string> const> kept_objects)
        : m_document(document), m_object_depth(object_depth), m_kept_objects(kept_objects) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool value) { return put(json(value)); }
    bool number_integer(json::number_integer_t value) { return put(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
    bool number_float(json::number_float_t value, json::string_t const&) {
        return put(json(value));
    }
    bool string(json::string_t& value) { return put(json(std::move(value))); }
    bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }

    bool start_object(std::size_t) {
        auto* object = open(json::object());
        if (m_untracked_depth == 0 && m_frames.size() < m_object_depth)
            m_frames.push_back(frame{object, {}, {}, is_kept_object()});
        else
            ++m_untracked_depth;
        return true;
    }

    bool key(json::string_t& key) {
        auto& object = *m_open.back();
        if (m_untracked_depth == 0 && !m_frames.empty())
            note_key(object, key);
        m_member = &object[std::move(key)];
        return true;
    }

    bool end_object() {
        m_open.pop_back();
        if (m_untracked_depth > 0)
            --m_untracked_depth;
        else
            m_frames.pop_back();
        return true;
    }

    bool start_array(std::size_t) {
        open(json::array());
        ++m_untracked_depth;
        return true;
    }

    bool end_array() {
        m_open.pop_back();
        --m_untracked_depth;
        return true;
    }

    bool parse_error(std::size_t, std::string const&, json::exception const&) { return false; }

  private:
    struct frame {
        json* object;
        // The key whose value is being read, which names the next frame.
        std::string current_key;
        recorded_object id;
        bool keeps_replaced;
    };

    json* place(json&& value) {
        if (m_open.empty()) {
            m_document.value = std::move(value);
            return &m_document.value;
        }
        auto& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *m_member = std::move(value);
        return m_member;
    }

    bool put(json&& value) {
        place(std::move(value));
        return true;
    }

    json* open(json&& container) {
        auto* placed = place(std::move(container));
        m_open.push_back(placed);
        return placed;
    }

    // Whether the object that opens now, under the keys of the open frames, is one of those
    // that keep their replaced values.
    bool is_kept_object() const {
        return std::any_of(m_kept_objects.begin(), m_kept_objects.end(), [this](auto const& path) {
            return path.size() == m_frames.size() &&
                   std::equal(path.begin(), path.end(), m_frames.begin(),
                              [](auto const& step, frame const& open) {
                                  return step == open.current_key;
                              });
        });
    }

    // The objects of the open frames get their entries the first time one of them holds a
    // repeat, each once.
    std::size_t id_of_innermost_frame() {
        for (std::size_t index = 0; index < m_frames.size(); ++index) {
            auto& open = m_frames[index];
            if (open.id)
                continue;
            open.id = index == 0 ? repeated_keys::document_object
                                 : m_document.repeats.child_object(*m_frames[index - 1].id,
                                                                   m_frames[index - 1].current_key);
        }
        return *m_frames.back().id;
    }

    void note_key(json& object, std::string const& key) {
        auto& innermost = m_frames.back();
        innermost.current_key = key;
        auto earlier = object.find(key);
        if (earlier == object.end())
            return;
        auto& repeats = m_document.repeats;
        auto id = id_of_innermost_frame();
        repeats.add(id, key);
        auto earlier_object = repeats.detach_child(id, key);
        if (innermost.keeps_replaced)
            repeats.keep_replaced(id, key, replaced_value{std::move(*earlier), earlier_object});
    }

    json_document& m_document;
    std::size_t m_object_depth;
    std::span<std::vector<std::string> const> m_kept_objects;
    // Every open object and array, outermost first.
    std::vector<json*> m_open;
    // The place of the object member whose value comes next.
    json* m_member = nullptr;
    std::vector<frame> m_frames;
    std::size_t m_untracked_depth = 0;
};

} // namespace

std::size_t repeated_keys::child_object(std::size_t parent, std::string const& key) {
    auto [found, added] = m_children.try_emplace({parent, key}, m_next_object);
    if (added) {
        m_parents.emplace(m_next_object, std::pair{parent, key});
        ++m_next_object;
    }
    return found->second;
}

void repeated_keys::add(std::size_t object, std::string key) {
    m_repeats.emplace(object, std::move(key));
}

recorded_object repeated_keys::detach_child(std::size_t parent, std::string const& key) {
    auto found = m_children.find({parent, key});
    if (found == m_children.end())
        return std::nullopt;
    auto object = found->second;
    m_children.erase(found);
    return object;
}

void repeated_keys::keep_replaced(std::size_t parent, std::string const& key,
                                  replaced_value replaced) {
    m_replaced[{parent, key}].push_back(std::move(replaced));
}

recorded_object repeated_keys::object_at(std::span<std::string const> object_path) const {
    auto object = document_object;
    for (auto const& step : object_path) {
        auto found = m_children.find({object, step});
        if (found == m_children.end())
            return std::nullopt;
        object = found->second;
    }
    return object;
}

bool repeated_keys::contains(recorded_object object, std::string_view key) const {
    return object && m_repeats.contains({*object, std::string(key)});
}

bool repeated_keys::contains(std::span<std::string const> object_path, std::string_view key) const {
    return contains(object_at(object_path), key);
}

std::span<replaced_value const> repeated_keys::replaced(std::span<std::string const> object_path,
                                                        std::string const& key) const {
    auto object = object_at(object_path);
    if (!object)
        return {};
    auto found = m_replaced.find({*object, key});
    if (found == m_replaced.end())
        return {};
    return found->second;
}

std::vector<repeated_key> repeated_keys::list() const {
    std::vector<repeated_key> listed;
    for (auto const& [object, key] : m_repeats) {
        repeated_key entry{{}, key};
        for (auto at = object; at != document_object;) {
            auto const& [parent, name] = m_parents.at(at);
            entry.object_path.push_back(name);
            at = parent;
        }
        std::reverse(entry.object_path.begin(), entry.object_path.end());
        listed.push_back(std::move(entry));
    }
    std::sort(listed.begin(), listed.end());
    // An object and one that replaced it may name the same key twice each.
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    return listed;
}

std::optional<json_document>
parse_json_document(std::string_view text, std::size_t object_depth,
                    std::span<std::vector<std::string> const> kept_objects) {
    if (shell::refuse_nul_bytes(text).is_error())
        return std::nullopt;
    json_document document;
    document_builder builder(document, object_depth, kept_objects);
    if (!json::sax_parse(text, &builder))
        return std::nullopt;
    return std::optional<json_document>(std::move(document));
}

} // namespace solvane::update
