#include "update/text/json_document.hpp"

#include <shell/json_text.hpp>

#include <algorithm>

namespace solvane::update {

namespace {

// Follows the parser's events through the nested objects and arrays and notes every key that an
// object has already named. Only the objects of the first levels have a frame, with the keys
// they named so far; below them, and inside arrays, only the depth is counted, so a text nested
// however deep costs no more than its own size.
class key_tracker {
  public:
    key_tracker(repeated_keys& repeats, std::size_t object_depth)
        : m_repeats(repeats), m_object_depth(object_depth) {}

    void on_event(nlohmann::json::parse_event_t event, nlohmann::json const& parsed) {
        using event_kind = nlohmann::json::parse_event_t;
        switch (event) {
        case event_kind::object_start:
            if (m_untracked_depth == 0 && m_frames.size() < m_object_depth)
                m_frames.emplace_back();
            else
                ++m_untracked_depth;
            break;
        case event_kind::array_start:
            ++m_untracked_depth;
            break;
        case event_kind::object_end:
        case event_kind::array_end:
            if (m_untracked_depth > 0)
                --m_untracked_depth;
            else if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case event_kind::key:
            if (m_untracked_depth == 0 && !m_frames.empty())
                note_key(parsed.get<std::string>());
            break;
        case event_kind::value:
            break;
        }
    }

  private:
    struct frame {
        std::set<std::string> keys;
        // The key whose value is being read, which names the next frame.
        std::string current_key;
        std::optional<std::size_t> object;
    };

    // The objects of the open frames get their entries the first time one of them holds a
    // repeat, each once.
    std::size_t object_of_innermost_frame() {
        for (std::size_t index = 0; index < m_frames.size(); ++index) {
            auto& open = m_frames[index];
            if (open.object)
                continue;
            open.object = index == 0 ? repeated_keys::document_object
                                     : m_repeats.child_object(*m_frames[index - 1].object,
                                                              m_frames[index - 1].current_key);
        }
        return *m_frames.back().object;
    }

    void note_key(std::string key) {
        auto& object = m_frames.back();
        object.current_key = key;
        if (object.keys.insert(key).second)
            return;
        m_repeats.add(object_of_innermost_frame(), std::move(key));
    }

    repeated_keys& m_repeats;
    std::size_t m_object_depth;
    std::vector<frame> m_frames;
    std::size_t m_untracked_depth = 0;
};

} // namespace

std::size_t repeated_keys::child_object(std::size_t parent, std::string const& key) {
    auto next = m_children.size() + 1;
    return m_children.try_emplace({parent, key}, next).first->second;
}

void repeated_keys::add(std::size_t object, std::string key) {
    m_repeats.emplace(object, std::move(key));
}

bool repeated_keys::contains(std::span<std::string const> object_path, std::string_view key) const {
    auto object = document_object;
    for (auto const& step : object_path) {
        auto found = m_children.find({object, step});
        if (found == m_children.end())
            return false;
        object = found->second;
    }
    return m_repeats.contains({object, std::string(key)});
}

std::vector<repeated_key> repeated_keys::list() const {
    // Each object's path, found from the entries that name it.
    std::map<std::size_t, std::pair<std::size_t, std::string const*>> parents;
    for (auto const& [named, object] : m_children)
        parents.emplace(object, std::pair{named.first, &named.second});
    std::vector<repeated_key> listed;
    for (auto const& [object, key] : m_repeats) {
        repeated_key entry{{}, key};
        for (auto at = object; at != document_object;) {
            auto const& [parent, name] = parents.at(at);
            entry.object_path.push_back(*name);
            at = parent;
        }
        std::reverse(entry.object_path.begin(), entry.object_path.end());
        listed.push_back(std::move(entry));
    }
    std::sort(listed.begin(), listed.end());
    return listed;
}

std::optional<json_document> parse_json_document(std::string_view text, std::size_t object_depth) {
    if (shell::refuse_nul_bytes(text).is_error())
        return std::nullopt;
    json_document document;
    key_tracker tracker(document.repeats, object_depth);
    document.value = nlohmann::json::parse(
        text,
        [&tracker](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            tracker.on_event(event, parsed);
            return true;
        },
        false);
    if (document.value.is_discarded())
        return std::nullopt;
    return std::optional<json_document>(std::move(document));
}

} // namespace solvane::update
