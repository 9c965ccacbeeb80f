#include <shell/gtk/web_origin.hpp>

#include <gtest/gtest.h>

namespace {

struct origin_row {
    char const* uri;
    char const* origin;
};

TEST(web_origin, origin_is_scheme_host_and_port_of_the_document) {
    origin_row const rows[] = {
        {"solvane://localhost/index.html", "solvane://localhost"},
        {"solvane://localhost", "solvane://localhost"},
        {"solvane://localhost?x=1#top", "solvane://localhost"},
        {"SOLVANE://LocalHost/index.html", "solvane://localhost"},
        {"https://example.com:8443/path", "https://example.com:8443"},
        {"https://user:secret@example.com/", "https://example.com"},
        {"http://solvane.localhost.example.com/", "http://solvane.localhost.example.com"},
        {"about:blank", "null"},
        {"data:text/html,<p>hi</p>", "null"},
        {"file:///home/user/page.html", "null"},
        {"", "null"},
        {"://localhost/", "null"},
        {"1http://localhost/", "null"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(shell::gtk::origin_of_uri(row.uri), row.origin);
    }
}

TEST(web_origin, request_path_keeps_its_encoding_and_drops_query_and_fragment) {
    origin_row const rows[] = {
        {"solvane://localhost/index.html", "/index.html"},
        {"solvane://localhost/styles.css/", "/styles.css/"},
        {"solvane://localhost/a%20b.js?v=2", "/a%20b.js"},
        {"solvane://localhost/..%2F..%2Fetc%2Fpasswd", "/..%2F..%2Fetc%2Fpasswd"},
        {"solvane://localhost", "/"},
        {"solvane://localhost?x", "/"},
        {"solvane://localhost/#top", "/"},
        {"not a uri", "/"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(shell::gtk::request_path_of_uri(row.uri), row.origin);
    }
}

TEST(web_origin, frames_may_only_go_to_the_start_page_origin) {
    struct row {
        std::string_view uri;
        std::string_view page_origin;
        bool allowed;
    };
    row const rows[] = {
        {"solvane://localhost/index.html", "solvane://localhost", true},
        {"solvane://localhost/index.html#top", "solvane://localhost", true},
        {"SOLVANE://LOCALHOST/other.html", "solvane://localhost", true},
        {"http://solvane.localhost/", "solvane://localhost", false},
        {"https://example.com/", "solvane://localhost", false},
        {"solvane://localhost.example.com/", "solvane://localhost", false},
        {"solvane://localhost:1/", "solvane://localhost", false},
        {"about:blank", "solvane://localhost", false},
        {"data:text/html,<p>hi</p>", "solvane://localhost", false},
        {"javascript:alert(1)", "solvane://localhost", false},
        {"", "solvane://localhost", false},
        // A window started on an external page stays on that page's origin.
        {"https://example.com/next", "https://example.com", true},
        {"https://example.org/", "https://example.com", false},
        // A start page without an origin admits nothing.
        {"about:blank", "null", false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(shell::gtk::is_navigation_allowed(row.uri, row.page_origin), row.allowed);
    }
}

} // namespace
