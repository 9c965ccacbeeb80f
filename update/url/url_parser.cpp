/*
 * A state machine that parses URL text into a url_record. parse_url trims and strips the input.
 * url_reader then feeds it one code point at a time, followed by an end-of-input marker, to the
 * handler of the current state. Handlers fill the record, collect text in m_buffer or m_segment,
 * and switch states. reread_in and direct changes to m_pointer hand the same code point to another
 * state or rewind over text already buffered. Hosts go to parse_host, and relative input draws its
 * scheme, authority, path and query from the base record.
 */
#include "update/url/url_parser.hpp"

#include "update/text/utf8.hpp"
#include "update/url/percent_encoding.hpp"
#include "update/url/url_code_points.hpp"
#include "update/url/url_errors.hpp"
#include "update/url/url_host.hpp"

#include <algorithm>

namespace solvane::update {

namespace {

using namespace url_code_points;

// One past the last Unicode code point. at() returns it outside the input, so every state also
// sees an end marker.
constexpr char32_t end_of_input = 0x110000;

enum class parser_state {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// Leading and trailing C0 controls and spaces are trimmed, and every tab and newline inside is
// removed. Input made only of such code points gives an empty result.
std::u32string prepared_input(std::string_view text) {
    auto input = decode_utf8(text);
    auto first = std::find_if_not(input.begin(), input.end(), is_c0_control_or_space);
    auto last = std::find_if_not(input.rbegin(), input.rend(), is_c0_control_or_space).base();
    std::u32string prepared;
    if (first < last)
        std::copy_if(first, last, std::back_inserter(prepared),
                     [](char32_t code_point) { return !is_tab_or_newline(code_point); });
    return prepared;
}

// "c:" or "c|": a drive of a Windows path, which a file URL keeps as its first segment.
template <typename Text> bool is_windows_drive_letter(Text const& text) {
    return text.size() == 2 && is_ascii_alpha(static_cast<char32_t>(text[0])) &&
           (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// The drive letter must end the text or be followed by '/', '\', '?' or '#', so "c:x" does not
// count.
bool starts_with_windows_drive_letter(std::u32string_view text) {
    return text.size() >= 2 && is_windows_drive_letter(text.substr(0, 2)) &&
           (text.size() == 2 ||
            std::u32string_view(U"/\\?#").find(text[2]) != std::u32string_view::npos);
}

// Only text is folded to lower case, so lower must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char one, char other) {
               return ascii_lowercase(static_cast<unsigned char>(one)) ==
                      static_cast<unsigned char>(other);
           });
}

// A percent-encoded dot counts in either case of its hex digit.
bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_case(segment, "%2e");
}

// "%2E%2e" counts as a double-dot segment, just as ".." does.
bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
           equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Narrows each code point to a char. It is called only on buffers the states have limited to ASCII
// letters, digits and a few signs.
std::string ascii_text(std::u32string_view code_points) {
    return std::string(code_points.begin(), code_points.end());
}

// A file path holding only a normalised drive letter such as "c:" keeps it, so ".." cannot climb
// above the drive. Otherwise the last segment is dropped, and an empty path stays empty.
void shorten_path(url_record& url) {
    if (url.scheme == "file" && url.path.size() == 1 &&
        is_normalized_windows_drive_letter(url.path.front()))
        return;
    if (!url.path.empty())
        url.path.pop_back();
}

// One run of the basic URL parser's state machine over prepared input.
class url_reader {
  public:
    url_reader(std::u32string input, url_record const* base)
        : m_input(std::move(input)), m_base(base) {}

    shell::result<url_record> read();

  private:
    // Out-of-range indices read as end_of_input, so lookahead past the end needs no bounds checks.
    [[nodiscard]] char32_t at(std::ptrdiff_t index) const {
        return index >= 0 && index < size() ? m_input[static_cast<std::size_t>(index)]
                                            : end_of_input;
    }
    [[nodiscard]] std::ptrdiff_t size() const {
        return static_cast<std::ptrdiff_t>(m_input.size());
    }
    // An index at or past the end gives an empty view, so substr is never asked to start past the
    // end.
    [[nodiscard]] std::u32string_view from(std::ptrdiff_t index) const {
        return index >= size()
                   ? std::u32string_view()
                   : std::u32string_view(m_input).substr(static_cast<std::size_t>(index));
    }
    // Looks at what follows the current code point, not at the code point itself.
    [[nodiscard]] bool remaining_starts_with(std::u32string_view prefix) const {
        return from(m_pointer + 1).starts_with(prefix);
    }
    // A "/", or in a special URL a "\", which ends a path segment or an authority.
    [[nodiscard]] bool is_slash(char32_t c) const {
        return c == '/' || (m_url.is_special() && c == '\\');
    }
    [[nodiscard]] bool ends_authority(char32_t c) const {
        return c == end_of_input || c == '?' || c == '#' || is_slash(c);
    }

    shell::result<void> step(char32_t c);
    shell::result<void> step_scheme(char32_t c);
    shell::result<void> step_no_scheme(char32_t c);
    void step_relative(char32_t c);
    void step_relative_slash(char32_t c);
    shell::result<void> step_authority(char32_t c);
    shell::result<void> step_host(char32_t c);
    shell::result<void> take_host(parser_state next);
    shell::result<void> step_port(char32_t c);
    void step_file(char32_t c);
    void step_file_slash(char32_t c);
    shell::result<void> step_file_host(char32_t c);
    void step_path_start(char32_t c);
    void step_path(char32_t c);
    void step_opaque_path(char32_t c);

    // Reads the current code point again, in another state.
    void reread_in(parser_state state) {
        m_state = state;
        --m_pointer;
    }
    // "//" leads to the authority; anything else is read again in the state given.
    void after_two_slashes_or(char32_t c, parser_state otherwise) {
        if (c == '/' && remaining_starts_with(U"/")) {
            m_state = parser_state::special_authority_ignore_slashes;
            ++m_pointer;
        } else {
            reread_in(otherwise);
        }
    }
    // An empty query differs from an absent one, so "?" alone leaves an empty query.
    void start_query() {
        m_url.query.emplace();
        m_state = parser_state::query;
    }
    void start_fragment() {
        m_url.fragment.emplace();
        m_state = parser_state::fragment;
    }
    void take_authority_from_base() {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
    }

    std::u32string m_input;
    url_record const* m_base;
    url_record m_url;
    parser_state m_state = parser_state::scheme_start;
    std::ptrdiff_t m_pointer = 0;
    std::u32string m_buffer;
    // The path segment being read, already percent-encoded.
    std::string m_segment;
    // Tells an earlier '@' in the authority apart from the last one.
    bool m_at_sign_seen = false;
    // Keeps a ':' inside an IPv6 literal from being taken as the port separator.
    bool m_inside_brackets = false;
    // Set at the first ':' of the user information, after which code points go to the password.
    bool m_password_token_seen = false;
};

// Each pass steps the code point at m_pointer and then advances. The end marker at index size() is
// stepped so that states can finish. If a state rewinds below the end, the loop goes on and the
// end marker is stepped again later.
shell::result<url_record> url_reader::read() {
    for (;; ++m_pointer) {
        TRY(step(at(m_pointer)));
        if (m_pointer >= size())
            break;
    }
    return std::move(m_url);
}

shell::result<void> url_reader::step(char32_t c) {
    switch (m_state) {
    // The first letter starts a scheme. Anything else means the input has no scheme and is read
    // again as relative.
    case parser_state::scheme_start:
        if (is_ascii_alpha(c)) {
            m_buffer.push_back(ascii_lowercase(c));
            m_state = parser_state::scheme;
        } else {
            reread_in(parser_state::no_scheme);
        }
        break;
    case parser_state::scheme:
        return step_scheme(c);
    case parser_state::no_scheme:
        return step_no_scheme(c);
    case parser_state::special_relative_or_authority:
        after_two_slashes_or(c, parser_state::relative);
        break;
    case parser_state::path_or_authority:
        if (c == '/') {
            m_state = parser_state::authority;
        } else {
            reread_in(parser_state::path);
        }
        break;
    case parser_state::relative:
        step_relative(c);
        break;
    case parser_state::relative_slash:
        step_relative_slash(c);
        break;
    case parser_state::special_authority_slashes:
        after_two_slashes_or(c, parser_state::special_authority_ignore_slashes);
        break;
    case parser_state::special_authority_ignore_slashes:
        // Any number of '/' and '\' before the authority are skipped, whatever the scheme.
        if (c != '/' && c != '\\')
            reread_in(parser_state::authority);
        break;
    case parser_state::authority:
        return step_authority(c);
    case parser_state::host:
        return step_host(c);
    case parser_state::port:
        return step_port(c);
    case parser_state::file:
        step_file(c);
        break;
    case parser_state::file_slash:
        step_file_slash(c);
        break;
    case parser_state::file_host:
        return step_file_host(c);
    case parser_state::path_start:
        step_path_start(c);
        break;
    case parser_state::path:
        step_path(c);
        break;
    case parser_state::opaque_path:
        step_opaque_path(c);
        break;
    case parser_state::query:
        // The query ends only at '#', and the fragment only at end of input. Special schemes
        // escape the query with their own set.
        if (c == '#')
            start_fragment();
        else if (c != end_of_input)
            append_percent_encoded(*m_url.query, c,
                                   m_url.is_special() ? percent_encode_set::special_query
                                                      : percent_encode_set::query);
        break;
    case parser_state::fragment:
        if (c != end_of_input)
            append_percent_encoded(*m_url.fragment, c, percent_encode_set::fragment);
        break;
    }
    return shell::ok();
}

shell::result<void> url_reader::step_scheme(char32_t c) {
    // Letters are lower-cased as they are collected, so "HTTP:" gives "http".
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        m_buffer.push_back(ascii_lowercase(c));
        return shell::ok();
    }
    if (c != ':') {
        // Not a scheme after all: the whole input is read again as a relative reference.
        m_buffer.clear();
        m_state = parser_state::no_scheme;
        // The value -1 is used because read() increments before the next step, so the input is
        // read again from index 0.
        m_pointer = -1;
        return shell::ok();
    }
    m_url.scheme = ascii_text(m_buffer);
    m_buffer.clear();
    // File URLs have their own states. A special scheme equal to the base's may be relative, as
    // "http:x" against an http base. Other special schemes require an authority. A non-special
    // scheme followed by '/' may have one, and otherwise the rest is an opaque path.
    if (m_url.scheme == "file") {
        m_state = parser_state::file;
    } else if (m_url.is_special() && m_base && m_base->scheme == m_url.scheme) {
        m_state = parser_state::special_relative_or_authority;
    } else if (m_url.is_special()) {
        m_state = parser_state::special_authority_slashes;
    } else if (remaining_starts_with(U"/")) {
        m_state = parser_state::path_or_authority;
        // Skips the '/' just checked, so path_or_authority sees the code point after it.
        ++m_pointer;
    } else {
        m_url.opaque_path.emplace();
        m_state = parser_state::opaque_path;
    }
    return shell::ok();
}

shell::result<void> url_reader::step_no_scheme(char32_t c) {
    if (!m_base)
        return shell::error(url_errors::relative_without_base);
    // A base with an opaque path only accepts a reference that is a fragment alone. The base's
    // path and query are copied unchanged.
    if (m_base->opaque_path) {
        if (c != '#')
            return shell::error(url_errors::relative_with_opaque_base);
        m_url.scheme = m_base->scheme;
        m_url.opaque_path = m_base->opaque_path;
        m_url.query = m_base->query;
        start_fragment();
        return shell::ok();
    }
    reread_in(m_base->scheme == "file" ? parser_state::file : parser_state::relative);
    return shell::ok();
}

void url_reader::step_relative(char32_t c) {
    m_url.scheme = m_base->scheme;
    if (is_slash(c)) {
        m_state = parser_state::relative_slash;
        return;
    }
    take_authority_from_base();
    m_url.path = m_base->path;
    m_url.query = m_base->query;
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        m_url.query.reset();
        shorten_path(m_url);
        reread_in(parser_state::path);
    }
}

void url_reader::step_relative_slash(char32_t c) {
    // In a special URL, "\\" counts as "//" here too.
    if (m_url.is_special() && (c == '/' || c == '\\')) {
        m_state = parser_state::special_authority_ignore_slashes;
    } else if (c == '/') {
        m_state = parser_state::authority;
    } else {
        // A single slash keeps the base's authority but starts a new path.
        take_authority_from_base();
        reread_in(parser_state::path);
    }
}

shell::result<void> url_reader::step_authority(char32_t c) {
    if (c == '@') {
        // Only the last "@" ends the user information; any before it belongs to it.
        if (m_at_sign_seen)
            m_buffer.insert(0, U"%40");
        m_at_sign_seen = true;
        for (auto code_point : m_buffer) {
            // Only the first ':' separates the username from the password. Later colons are
            // encoded into the password.
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            append_percent_encoded(m_password_token_seen ? m_url.password : m_url.username,
                                   code_point, percent_encode_set::userinfo);
        }
        m_buffer.clear();
    } else if (ends_authority(c)) {
        // User information but no host after it.
        if (m_at_sign_seen && m_buffer.empty())
            return shell::error(url_errors::empty_host);
        // Rewinds to the start of the buffered text so that the host state reads it again. For
        // "a@h/", at the '/' the buffer holds "h", the pointer moves back two, and the next step
        // reads 'h'.
        m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = parser_state::host;
    } else {
        m_buffer.push_back(c);
    }
    return shell::ok();
}

shell::result<void> url_reader::step_host(char32_t c) {
    // A ':' outside brackets ends the host and starts the port. Inside an IPv6 literal it is part
    // of the address.
    if (c == ':' && !m_inside_brackets) {
        if (m_buffer.empty())
            return shell::error(url_errors::empty_host);
        return take_host(parser_state::port);
    } else if (ends_authority(c)) {
        // The ending code point is left for path_start to read.
        --m_pointer;
        // Only the URL of another scheme may have an empty host, as in "foo:///x".
        if (m_url.is_special() && m_buffer.empty())
            return shell::error(url_errors::empty_host);
        return take_host(parser_state::path_start);
    } else {
        if (c == '[')
            m_inside_brackets = true;
        if (c == ']')
            m_inside_brackets = false;
        m_buffer.push_back(c);
    }
    return shell::ok();
}

shell::result<void> url_reader::take_host(parser_state next) {
    // Hosts of non-special schemes are parsed as opaque.
    m_url.host = TRY(parse_host(m_buffer, !m_url.is_special()));
    m_buffer.clear();
    m_state = next;
    return shell::ok();
}

shell::result<void> url_reader::step_port(char32_t c) {
    if (is_ascii_digit(c)) {
        m_buffer.push_back(c);
        return shell::ok();
    }
    // A port must run up to the end of the authority, so "h:8a" is refused.
    if (!ends_authority(c))
        return shell::error(url_errors::invalid_port);
    if (!m_buffer.empty()) {
        unsigned long port = 0;
        for (auto digit : m_buffer) {
            // Checked after each digit, so the value never gets past 0xffff*10+9.
            port = port * 10 + (digit - '0');
            if (port > 0xffff)
                return shell::error(url_errors::invalid_port);
        }
        if (default_port(m_url.scheme) == port)
            m_url.port.reset();
        else
            m_url.port = static_cast<std::uint16_t>(port);
        m_buffer.clear();
    }
    reread_in(parser_state::path_start);
    return shell::ok();
}

void url_reader::step_file(char32_t c) {
    m_url.scheme = "file";
    // The host is set to an empty string at first, not left absent.
    m_url.host.emplace();
    if (c == '/' || c == '\\') {
        m_state = parser_state::file_slash;
        return;
    }
    if (m_base && m_base->scheme == "file") {
        m_url.host = m_base->host;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        if (c == '?') {
            start_query();
        } else if (c == '#') {
            start_fragment();
        } else if (c != end_of_input) {
            m_url.query.reset();
            // If the rest starts with its own drive letter, such as "d:/x", the base path is
            // cleared instead of shortened.
            if (!starts_with_windows_drive_letter(from(m_pointer)))
                shorten_path(m_url);
            else
                m_url.path.clear();
            reread_in(parser_state::path);
        }
        return;
    }
    // Without a file base, the rest is read as a path under the empty host.
    reread_in(parser_state::path);
}

void url_reader::step_file_slash(char32_t c) {
    if (c == '/' || c == '\\') {
        m_state = parser_state::file_host;
        return;
    }
    if (m_base && m_base->scheme == "file") {
        m_url.host = m_base->host;
        if (!starts_with_windows_drive_letter(from(m_pointer)) && !m_base->path.empty() &&
            is_normalized_windows_drive_letter(m_base->path.front()))
            m_url.path.push_back(m_base->path.front());
    }
    reread_in(parser_state::path);
}

shell::result<void> url_reader::step_file_host(char32_t c) {
    if (c != end_of_input && c != '/' && c != '\\' && c != '?' && c != '#') {
        m_buffer.push_back(c);
        return shell::ok();
    }
    --m_pointer;
    if (is_windows_drive_letter(m_buffer)) {
        // "file://c:/x" names a drive, not a host: the letter becomes the first path segment.
        m_segment = ascii_text(m_buffer);
        m_buffer.clear();
        m_state = parser_state::path;
    } else if (m_buffer.empty()) {
        m_url.host.emplace();
        m_state = parser_state::path_start;
    } else {
        auto host = TRY(parse_host(m_buffer, false));
        // A host serialised as "localhost" is stored as the empty host.
        m_url.host = host == "localhost" ? std::string() : host;
        m_buffer.clear();
        m_state = parser_state::path_start;
    }
    return shell::ok();
}

void url_reader::step_path_start(char32_t c) {
    // In a special URL, a leading '/' or '\' is consumed and anything else is read again as the
    // path. Elsewhere '?' or '#' may come first, and at end of input the path stays empty.
    if (m_url.is_special()) {
        m_state = parser_state::path;
        if (c != '/' && c != '\\')
            --m_pointer;
    } else if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c != end_of_input) {
        m_state = parser_state::path;
        if (c != '/')
            --m_pointer;
    }
}

void url_reader::step_path(char32_t c) {
    // Code points are added to the segment until a slash, '?', '#' or end of input closes it.
    if (c != end_of_input && !is_slash(c) && c != '?' && c != '#') {
        append_percent_encoded(m_segment, c, percent_encode_set::path);
        return;
    }
    if (is_double_dot_segment(m_segment)) {
        shorten_path(m_url);
        // "/usr/.." leaves "/", not an empty path.
        if (!is_slash(c))
            m_url.path.emplace_back();
    } else if (is_single_dot_segment(m_segment)) {
        // A "." segment is dropped, but at the end it leaves an empty last segment, so "/a/."
        // gives path a followed by an empty segment.
        if (!is_slash(c))
            m_url.path.emplace_back();
    } else {
        // A drive letter as the first segment of a file path is normalised, so "c|" becomes "c:".
        if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_segment))
            m_segment[1] = ':';
        m_url.path.push_back(m_segment);
    }
    m_segment.clear();
    // At a slash the state stays on path and the next segment begins.
    if (c == '?')
        start_query();
    if (c == '#')
        start_fragment();
}

void url_reader::step_opaque_path(char32_t c) {
    if (c == '?') {
        start_query();
    } else if (c == '#') {
        start_fragment();
    } else if (c == ' ') {
        // A blank just before the query or fragment is escaped, so that it is not trimmed away
        // when the text is read again.
        if (remaining_starts_with(U"?") || remaining_starts_with(U"#"))
            *m_url.opaque_path += "%20";
        else
            m_url.opaque_path->push_back(' ');
    } else if (c != end_of_input) {
        // Other code points are escaped with the C0 control set. End of input adds nothing.
        append_percent_encoded(*m_url.opaque_path, c, percent_encode_set::c0_control);
    }
}

} // namespace

// base may be null, in which case only input with its own scheme is accepted.
shell::result<url_record> parse_url(std::string_view input, url_record const* base) {
    return url_reader(prepared_input(input), base).read();
}

} // namespace solvane::update
