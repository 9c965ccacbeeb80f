/*
 * Parses JSON while recording every key that repeats within a single object. A key_tracker follows
 * the parser's callback events with a stack of frames, one for each open object or array. Each
 * duplicate key is stored together with the chain of keys that leads to its object. is_repeated
 * then lets a reader ask whether a given key at a given path was repeated.
 */
#include "json_document.hpp"

#include <algorithm>
#include <set>

namespace solvane::update {

namespace {

// Follows the parser's events through the nested objects and arrays and notes every key that an
// object has already named.
class key_tracker {
  public:
    void on_event(nlohmann::json::parse_event_t event, nlohmann::json const& parsed) {
        using event_kind = nlohmann::json::parse_event_t;
        switch (event) {
        case event_kind::object_start:
            // A frame keeps the keys seen so far and the key whose value is being read. That key
            // becomes a path step if a duplicate turns up deeper inside.
            m_frames.push_back(frame{true, {}, {}});
            break;
        case event_kind::array_start:
            m_frames.push_back(frame{false, {}, {}});
            break;
        case event_kind::object_end:
        case event_kind::array_end:
            // The guard keeps a stray end event from popping an empty stack.
            if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case event_kind::key:
            note_key(parsed.get<std::string>());
            break;
        case event_kind::value:
            break;
        }
    }

    std::vector<repeated_key> take_repeated_keys() { return std::move(m_repeated); }

  private:
    struct frame {
        bool is_object;
        std::set<std::string> keys;
        std::string current_key;
    };

    void note_key(std::string key) {
        if (m_frames.empty())
            return;
        auto& object = m_frames.back();
        object.current_key = key;
        // insert reports false for a key that is already present, and that marks the duplicate.
        if (object.keys.insert(key).second)
            return;
        std::vector<std::string> path;
        // The path walks every frame below the current one. A duplicate inside any array is not
        // recorded, because an array has no key to put in the path. For example,
        // {"a":{"b":1,"b":2}} records path ["a"] with key "b".
        for (auto frame = m_frames.begin(); frame + 1 != m_frames.end(); ++frame) {
            if (!frame->is_object)
                return;
            path.push_back(frame->current_key);
        }
        m_repeated.push_back(repeated_key{std::move(path), std::move(key)});
    }

    std::vector<frame> m_frames;
    std::vector<repeated_key> m_repeated;
};

} // namespace

std::optional<json_document> parse_json_document(std::string_view text) {
    key_tracker tracker;
    // The callback returns true, so it only watches and every value is kept. The trailing false
    // turns off exceptions, so malformed text gives a discarded value, which is returned as
    // nullopt.
    auto value = nlohmann::json::parse(
        text,
        [&tracker](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            tracker.on_event(event, parsed);
            return true;
        },
        false);
    if (value.is_discarded())
        return std::nullopt;
    return json_document{std::move(value), tracker.take_repeated_keys()};
}

bool is_repeated(std::span<repeated_key const> repeated_keys,
                 std::span<std::string const> object_path, std::string_view key) {
    // The path must match in full length and order. For example, the path ["a"] does not match an
    // entry recorded at the top level.
    return std::any_of(repeated_keys.begin(), repeated_keys.end(), [&](repeated_key const& entry) {
        return entry.key == key && std::equal(entry.object_path.begin(), entry.object_path.end(),
                                              object_path.begin(), object_path.end());
    });
}

} // namespace solvane::update
