#include <update/url/absolute_url.hpp>

#include <test_servers.hpp>
#include <test_support.hpp>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using solvane::update::absolute_url;
using solvane::update::parse_absolute_url;
using solvane::update::resolve_url;

// What one reader made of one case, in the terms both readers share.
struct reading {
    bool refused = false;
    std::string scheme;
    std::string host;
    std::string port;
    std::string text;
};

std::string describe(reading const& read) {
    if (read.refused)
        return "refused";
    return read.text + " (scheme " + read.scheme + ", host " + read.host + ", port " +
           (read.port.empty() ? "none" : read.port) + ")";
}

reading read_here(nlohmann::json const& row) {
    auto input = row.at("input").get<std::string>();
    auto url = [&]() -> shell::result<absolute_url> {
        if (!row.contains("base"))
            return parse_absolute_url(input);
        auto base = parse_absolute_url(row.at("base").get<std::string>());
        if (base.is_error())
            return base;
        return resolve_url(input, base.value());
    }();
    if (url.is_error())
        return {true, {}, {}, {}, {}};
    return {false, url->scheme, url->host, url->port ? std::to_string(*url->port) : "", url->text};
}

reading read_by_node(nlohmann::json const& answer) {
    if (answer.value("refused", false))
        return {true, {}, {}, {}, {}};
    return {false, answer.at("scheme"), answer.at("host"), answer.at("port"), answer.at("text")};
}

// Node's URL class follows the WHATWG URL Standard; every case of the table must be read the
// same here: refused by both, or the same scheme, host, port and text.
TEST(url_standard, every_case_reads_as_nodes_url_class_reads_it) {
    auto folder = test_support::source_dir() / "tests" / "native";
    auto cases_path = (folder / "url_standard_cases.json").string();
    update_test::child_process node(
        {SOLVANE_TEST_NODE, (folder / "url_reading.mjs").string(), cases_path});
    auto line = node.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(line.has_value()) << "node gave no answer";
    auto answers = nlohmann::json::parse(*line);
    auto cases = nlohmann::json::parse(test_support::read_file(cases_path));
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto const& row = cases[index];
        SCOPED_TRACE(row.dump());
        auto here = read_here(row);
        auto there = read_by_node(answers[index]);
        EXPECT_EQ(describe(here), describe(there));
    }
}

} // namespace
