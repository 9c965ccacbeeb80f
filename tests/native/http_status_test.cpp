/*
 * Checks the text helpers for HTTP results. A status code becomes "code reason", with a
 * placeholder reason for codes that have no phrase. Each failure kind gets a fixed phrase, which
 * names the URL in parentheses when one is passed.
 */
#include <update/http/http_error.hpp>
#include <update/http/http_status.hpp>

#include <gtest/gtest.h>

namespace {

using namespace solvane::update;

TEST(http_status, writes_the_code_and_its_reason_phrase) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(200), "200 OK");
    EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
    EXPECT_EQ(http_status_text(418), "418 I'm a teapot");
    // Codes with no known phrase keep their number and get the placeholder, even inside ranges
    // that also hold known codes such as 500 and 200.
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
    EXPECT_EQ(http_status_text(306), "306 <unknown status code>");
    EXPECT_EQ(http_reason_phrase(451), "Unavailable For Legal Reasons");
}

TEST(http_status, error_texts_name_the_url_when_they_have_one) {
    // With no URL argument the phrase ends without the parenthesised part.
    EXPECT_EQ(http_error_text(http_failure_kind::builder), "builder error");
    EXPECT_EQ(http_error_text(http_failure_kind::request, "https://u.example/latest.json"),
              "error sending request for url (https://u.example/latest.json)");
    EXPECT_EQ(http_error_text(http_failure_kind::redirect, "https://u.example/"),
              "error following redirect for url (https://u.example/)");
    EXPECT_EQ(http_error_text(http_failure_kind::body, "https://u.example/"),
              "request or response body error for url (https://u.example/)");
    EXPECT_EQ(http_error_text(http_failure_kind::decode), "error decoding response body");
}

} // namespace
