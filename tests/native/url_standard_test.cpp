#include <update/url/absolute_url.hpp>

#include <test_servers.hpp>
#include <test_support.hpp>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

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

struct compared_case {
    nlohmann::json row;
    reading here;
    reading there;
};

// Every case of the table, read here and by Node's URL class; none when Node gave no answer.
std::vector<compared_case> read_table_both_ways(char const* name) {
    auto folder = test_support::source_dir() / "tests" / "native";
    auto cases_path = (folder / name).string();
    update_test::child_process node(
        {SOLVANE_TEST_NODE, (folder / "url_reading.mjs").string(), cases_path});
    auto line = node.read_line(std::chrono::seconds(60));
    if (!line) {
        ADD_FAILURE() << "node gave no answer";
        return {};
    }
    auto answers = nlohmann::json::parse(*line);
    auto cases = nlohmann::json::parse(test_support::read_file(cases_path));
    EXPECT_EQ(answers.size(), cases.size());
    std::vector<compared_case> compared;
    for (std::size_t index = 0; index < cases.size() && index < answers.size(); ++index)
        compared.push_back({cases[index], read_here(cases[index]), read_by_node(answers[index])});
    return compared;
}

// Node's URL class follows the WHATWG URL Standard; every case of the table must be read the
// same here: refused by both, or the same scheme, host, port and text.
TEST(url_standard, every_case_reads_as_nodes_url_class_reads_it) {
    auto compared = read_table_both_ways("url_standard_cases.json");
    for (auto const& [row, here, there] : compared) {
        SCOPED_TRACE(row.dump());
        EXPECT_EQ(describe(here), describe(there));
    }
    RecordProperty("cases", static_cast<int>(compared.size()));
}

// Domains outside ASCII, read by UTS #46 with the options of the URL Standard: each row names
// the host it gives, or that it is refused, and Node's URL class reads it so too.
TEST(url_standard, every_domain_case_gives_its_host_here_and_in_nodes_url_class) {
    auto compared = read_table_both_ways("url_domain_cases.json");
    for (auto const& [row, here, there] : compared) {
        SCOPED_TRACE(row.dump());
        EXPECT_EQ(describe(here), describe(there));
        auto expected = row.value("refused", false) ? "refused" : row.at("host").get<std::string>();
        EXPECT_EQ(here.refused ? "refused" : here.host, expected);
    }
    RecordProperty("cases", static_cast<int>(compared.size()));
}

} // namespace
