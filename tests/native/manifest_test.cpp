/*
 * Checks read_update_manifest, which turns an updater manifest into a release with a version,
 * optional notes and publish date, and downloads. The downloads are either a platform_map or one
 * platform_entry built from a top-level url and signature. Failures come back as error results
 * whose text is compared exactly. Texts with repeated keys go first through parse_json_document or
 * parse_manifest_document, and the repeats record they give lets the reader refuse a field given
 * twice. Two tests bound the reader's peak memory against a plain nlohmann parse using helpers
 * from update_test_tools.
 */
#include <update/manifest.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using solvane::update::platform_entry;
using solvane::update::platform_map;
using solvane::update::read_update_manifest;
using update_test_tools::deeply_repeating_manifest;

// Builds one platform entry with an absolute URL by default.
json entry(char const* url = "https://u.example/Solvane_1.0.1_x64-setup.exe") {
    return json{{"url", url}, {"signature", "c2lnbmF0dXJl"}};
}

// The top-level "url" of 5 raises no type error, so a top-level url is not read while platforms
// are given.
TEST(manifest, reads_a_release_with_platforms) {
    auto manifest = json{{"version", "v1.0.1"},
                         {"notes", "Fixes"},
                         {"pub_date", "2024-05-01T10:00:00Z"},
                         {"platforms", {{"windows-x86_64", entry("https://U.example/a b.exe")}}},
                         {"url", 5}};
    auto release = read_update_manifest(manifest);
    ASSERT_FALSE(release.is_error()) << release.get_error().text();
    // The leading v is dropped from the version.
    EXPECT_EQ(release->version.to_string(), "1.0.1");
    EXPECT_EQ(release->notes, "Fixes");
    EXPECT_EQ(release->pub_date, "2024-05-01T10:00:00Z");
    auto const& platforms = std::get<platform_map>(release->downloads);
    ASSERT_EQ(platforms.size(), 1u);
    // The host is lowercased and the space in the path is percent-encoded.
    EXPECT_EQ(platforms.at("windows-x86_64").url.text, "https://u.example/a%20b.exe");
    EXPECT_EQ(platforms.at("windows-x86_64").signature, "c2lnbmF0dXJl");

    // A NUL in the path is kept, encoded, rather than the end of the URL.
    manifest["platforms"]["windows-x86_64"]["url"] = std::string("https://u.example/a\0b.exe", 25);
    auto with_nul = read_update_manifest(manifest);
    ASSERT_FALSE(with_nul.is_error()) << with_nul.get_error().text();
    EXPECT_EQ(std::get<platform_map>(with_nul->downloads).at("windows-x86_64").url.text,
              "https://u.example/a%00b.exe");
}

// "name" stands for "version", and null notes, pub_date and platforms read as absent. With
// platforms null, the top-level url and signature make one platform_entry.
TEST(manifest, reads_one_download_for_every_platform_and_the_name_alias) {
    auto manifest = json{{"name", "vvv2.0.0-rc.1+7"},
                         {"notes", nullptr},
                         {"pub_date", nullptr},
                         {"platforms", nullptr},
                         {"url", "https://u.example/setup.exe"},
                         {"signature", "c2ln"}};
    auto release = read_update_manifest(manifest);
    ASSERT_FALSE(release.is_error()) << release.get_error().text();
    // Every leading v goes, while the pre-release and build parts stay.
    EXPECT_EQ(release->version.to_string(), "2.0.0-rc.1+7");
    EXPECT_FALSE(release->notes);
    EXPECT_FALSE(release->pub_date);
    auto const& download = std::get<platform_entry>(release->downloads);
    EXPECT_EQ(download.url.text, "https://u.example/setup.exe");
    EXPECT_EQ(download.signature, "c2ln");
}

TEST(manifest, gives_the_readers_text_for_a_bad_manifest) {
    struct row {
        char const* name;
        json manifest;
        char const* error;
    };
    auto good = entry();
    // Giving name and version together is reported as a duplicate version, since name is the same
    // field. Every platform entry is checked, not only the current platform's. A NUL in the host
    // is refused, where one in the path is encoded. A top-level url is looked for before a
    // top-level signature.
    row const rows[] = {
        {"both name and version",
         {{"name", "1.0.1"}, {"version", "1.0.1"}, {"platforms", {{"windows-x86_64", good}}}},
         "duplicate field `version`"},
        {"no version", {{"platforms", {{"windows-x86_64", good}}}}, "missing field `version`"},
        {"version a number", {{"version", 5}}, "invalid type: integer `5`, expected a string"},
        {"version a boolean",
         {{"version", true}},
         "invalid type: boolean `true`, expected a string"},
        {"version a float",
         {{"version", 1.5}},
         "invalid type: floating point `1.5`, expected a string"},
        {"version null", {{"version", nullptr}}, "invalid type: null, expected a string"},
        {"version a list",
         {{"version", json::array({1})}},
         "invalid type: sequence, expected a string"},
        {"version not semver",
         {{"version", "1.0"}},
         "unexpected end of input while parsing minor version number"},
        {"notes a map",
         {{"version", "1.0.1"}, {"notes", json::object()}},
         "invalid type: map, expected a string"},
        {"pub_date not RFC 3339",
         {{"version", "1.0.1"},
          {"pub_date", "2024-13-01T00:00:00Z"},
          {"platforms", {{"windows-x86_64", good}}}},
         "invalid value for `pub_date`: the 'month' component is out of range"},
        {"pub_date a number",
         {{"version", "1.0.1"}, {"pub_date", 20240101}},
         "invalid type: integer `20240101`, expected a string"},
        {"no url and no platforms",
         {{"version", "1.0.1"}, {"signature", "c2ln"}},
         "the `url` field was not set on the updater response"},
        {"no signature and no platforms",
         {{"version", "1.0.1"}, {"url", "https://u.example/s.exe"}},
         "the `signature` field was not set on the updater response"},
        {"top-level url relative",
         {{"version", "1.0.1"}, {"url", "s.exe"}, {"signature", "c2ln"}},
         "invalid value for `url`: relative URL without a base"},
        {"platforms a list",
         {{"version", "1.0.1"}, {"platforms", json::array()}},
         "invalid type: sequence, expected a map"},
        {"entry for another platform lacks its signature",
         {{"version", "1.0.1"},
          {"platforms",
           {{"windows-x86_64", good}, {"linux-x86_64", {{"url", "https://u.example/a"}}}}}},
         "missing field `signature`"},
        {"entry lacks its url",
         {{"version", "1.0.1"}, {"platforms", {{"windows-x86_64", {{"signature", "c2ln"}}}}}},
         "missing field `url`"},
        {"entry url not absolute",
         {{"version", "1.0.1"}, {"platforms", {{"windows-x86_64", entry("/setup.exe")}}}},
         "invalid value for `url`: relative URL without a base"},
        {"entry url with a NUL in its host",
         {{"version", "1.0.1"},
          {"platforms",
           {{"windows-x86_64",
             {{"url", std::string("https://dl.exa\0mple/x.exe", 25)}, {"signature", "c2ln"}}}}}},
         "invalid value for `url`: invalid domain character"},
        {"entry signature a number",
         {{"version", "1.0.1"},
          {"platforms", {{"windows-x86_64", {{"url", "https://u.example/a"}, {"signature", 5}}}}}},
         "invalid type: integer `5`, expected a string"},
        {"entry a string",
         {{"version", "1.0.1"}, {"platforms", {{"windows-x86_64", "https://u.example/a"}}}},
         "invalid type: string \"https://u.example/a\", expected a map"},
        {"manifest a list", json::array(), "invalid type: sequence, expected a map"},
    };
    for (auto const& [name, manifest, error] : rows) {
        SCOPED_TRACE(name);
        auto release = read_update_manifest(manifest);
        // Each row must fail; its message is then compared.
        ASSERT_TRUE(release.is_error());
        EXPECT_EQ(release.get_error().text(), error);
    }
}

// Texts, since a JSON value cannot hold a key twice: the parser tells the reader of the repeats.
TEST(manifest, refuses_a_field_given_twice_and_lets_other_keys_repeat) {
    // An empty error means that reading must succeed.
    struct row {
        char const* name;
        std::string text;
        std::optional<std::string> error;
    };
    // The entry and platforms fragments are reused across rows so that each row differs only in
    // its repeat.
    std::string const entry_text = R"({"url":"https://u.example/a.exe","signature":"c2ln"})";
    std::string const platforms = R"("platforms":{"windows-x86_64":)" + entry_text + "}";
    // Only fields the reader reads are refused when repeated, at the top or inside any platform's
    // entry. Unknown keys and a nested object that merely holds field names may repeat.
    row const rows[] = {
        {"version twice", R"({"version":"1.0.0","version":"9.9.9",)" + platforms + "}",
         "duplicate field `version`"},
        {"name twice", R"({"name":"1.0.0","name":"9.9.9",)" + platforms + "}",
         "duplicate field `version`"},
        {"notes twice", R"({"version":"1.0.1","notes":"a","notes":"b",)" + platforms + "}",
         "duplicate field `notes`"},
        {"pub_date twice",
         R"({"version":"1.0.1","pub_date":null,"pub_date":"2024-05-01T10:00:00Z",)" + platforms +
             "}",
         "duplicate field `pub_date`"},
        {"platforms twice", R"({"version":"1.0.1",)" + platforms + "," + platforms + "}",
         "duplicate field `platforms`"},
        {"top-level url twice",
         R"({"version":"1.0.1","url":"https://u.example/a","url":"https://u.example/b",)"
         R"("signature":"c2ln"})",
         "duplicate field `url`"},
        {"top-level signature twice",
         R"({"version":"1.0.1","url":"https://u.example/a","signature":"c2ln","signature":"eA=="})",
         "duplicate field `signature`"},
        {"url twice in an entry",
         R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://u.example/a",)"
         R"("signature":"c2ln","url":"https://elsewhere.example/b"}}})",
         "duplicate field `url`"},
        {"signature twice in another platform's entry",
         R"({"version":"1.0.1","platforms":{"windows-x86_64":)" + entry_text +
             R"(,"linux-x86_64":{"url":"https://u.example/a","signature":"c2ln","signature":"c2ln"}}})",
         "duplicate field `signature`"},
        {"an ignored key twice", R"({"version":"1.0.1","x":1,"x":2,)" + platforms + "}", {}},
        {"an ignored key twice in an entry",
         R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://u.example/a",)"
         R"("signature":"c2ln","x":1,"x":2}}})",
         {}},
        {"a field's name twice in an object the reader does not read",
         R"({"version":"1.0.1","extra":{"version":"1","version":"2"},)" + platforms + "}",
         {}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // manifest_object_depth sets how many object levels record their repeats for the reader.
        auto document =
            solvane::update::parse_json_document(row.text, solvane::update::manifest_object_depth);
        ASSERT_TRUE(document.has_value());
        // The repeats record lets the reader see what the parsed value lost, namely a key given
        // twice.
        auto release = read_update_manifest(document->value, document->repeats);
        if (row.error) {
            ASSERT_TRUE(release.is_error());
            EXPECT_EQ(release.get_error().text(), *row.error);
        } else {
            // On an unexpected failure, the reader's error text is printed.
            EXPECT_FALSE(release.is_error()) << release.get_error().text();
        }
    }
}

// The platforms object is a map, which keeps the last entry of a key given twice; every entry is
// still read as it came, so a bad one fails the manifest with its own error.
TEST(manifest, reads_every_entry_of_a_platform_key_given_twice_and_the_last_serves) {
    // url is the address the serving entry must hold when the row succeeds.
    struct row {
        char const* name;
        std::string entries;
        std::optional<std::string> error;
        char const* url = nullptr;
    };
    // Builds a well-formed entry whose URL differs only in its host.
    auto const good = [](char const* host) {
        return std::string(R"({"url":"https://)") + host + R"(/a.exe","signature":"c2ln"})";
    };
    std::string const key = R"("windows-x86_64":)";
    // The error reported is the first bad entry in text order, even when a later good entry
    // replaces it under the same key. A replaced entry for another platform fails the manifest
    // too. When every entry is good, the last one under the key is the one kept.
    row const rows[] = {
        {"a url that does not parse, then a good entry",
         key + R"({"url":"not a url","signature":"c2ln"},)" + key + good("u.example"),
         "invalid value for `url`: relative URL without a base"},
        {"an entry without its signature, then a good one",
         key + R"({"url":"https://u.example/a.exe"},)" + key + good("u.example"),
         "missing field `signature`"},
        {"an entry that is no map, then a good one",
         key + R"("https://u.example/a.exe",)" + key + good("u.example"),
         "invalid type: string \"https://u.example/a.exe\", expected a map"},
        {"an entry with its url twice, then a good one",
         key + R"({"url":"https://a.example/","url":"https://b.example/","signature":"c2ln"},)" +
             key + good("u.example"),
         "duplicate field `url`"},
        // Each entry has its own repeats: the later one's are not the earlier one's error.
        {"a bad url, then an entry with its signature twice",
         key + R"({"url":"not a url","signature":"c2ln"},)" + key +
             R"({"url":"https://u.example/a.exe","signature":"c2ln","signature":"c2ln"})",
         "invalid value for `url`: relative URL without a base"},
        {"a good entry, then one with its signature twice",
         key + good("u.example") + "," + key +
             R"({"url":"https://u.example/a.exe","signature":"c2ln","signature":"c2ln"})",
         "duplicate field `signature`"},
        {"a good entry, then a bad one",
         key + good("u.example") + "," + key + R"({"url":"/a.exe","signature":"c2ln"})",
         "invalid value for `url`: relative URL without a base"},
        {"good, bad and good again",
         key + good("a.example") + "," + key + R"({"signature":"c2ln"},)" + key + good("c.example"),
         "missing field `url`"},
        {"a bad entry for another platform that a good one replaced",
         R"("linux-x86_64":{"url":"https://u.example/a"},"linux-x86_64":)" + good("u.example") +
             "," + key + good("u.example"),
         "missing field `signature`"},
        {"two good entries", key + good("first.example") + "," + key + good("last.example"),
         std::nullopt, "https://last.example/a.exe"},
        {"three good entries",
         key + good("a.example") + "," + key + good("b.example") + "," + key + good("c.example"),
         std::nullopt, "https://c.example/a.exe"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Wraps the row's entries in a manifest that has a valid version.
        auto text = R"({"version":"1.0.1","platforms":{)" + row.entries + "}}";
        // Parses without a depth argument, and the rows show that the entries a repeated platform
        // key replaced still reach the reader.
        auto document = solvane::update::parse_manifest_document(text);
        ASSERT_TRUE(document.has_value()) << text;
        auto release = read_update_manifest(document->value, document->repeats);
        if (row.error) {
            ASSERT_TRUE(release.is_error());
            EXPECT_EQ(release.get_error().text(), *row.error);
            // An error row has no URL to check.
            continue;
        }
        ASSERT_FALSE(release.is_error()) << release.get_error().text();
        auto const& platforms = std::get<platform_map>(release->downloads);
        EXPECT_EQ(platforms.at("windows-x86_64").url.text, row.url);
    }
}

TEST(manifest, a_deep_manifest_that_repeats_a_key_reads_as_usual) {
    // The helper's text exceeds 70 000 bytes. Its deep repeats must neither fail the parse nor
    // surface as a reader error.
    auto const text = deeply_repeating_manifest(6000, 6000);
    EXPECT_GT(text.size(), 70'000u);
    auto document =
        solvane::update::parse_json_document(text, solvane::update::manifest_object_depth);
    ASSERT_TRUE(document.has_value());
    auto release = read_update_manifest(document->value, document->repeats);
    ASSERT_FALSE(release.is_error()) << release.get_error().text();
    EXPECT_EQ(release->version.to_string(), "1.0.1");
}

TEST(manifest, reading_a_deep_manifest_takes_less_than_twice_the_memory_of_a_plain_parse) {
#if defined(__SANITIZE_ADDRESS__)
    // Without this skip, peaks under the sanitizer would not reflect the memory the reader frees.
    GTEST_SKIP() << "the address sanitizer keeps freed memory, so peaks say nothing here";
#endif
    auto const text = deeply_repeating_manifest(6000, 6000);
    auto const small = deeply_repeating_manifest(2, 2);
    auto plain_parse = [](std::string const& body) {
        [[maybe_unused]] auto value = json::parse(body);
    };
    auto read = [](std::string const& body) {
        auto document =
            solvane::update::parse_json_document(body, solvane::update::manifest_object_depth);
        if (document)
            (void)read_update_manifest(document->value, document->repeats);
    };
    // Each measure compares a run on the small text with one on the large text. An empty result
    // means peaks are not reported here.
    auto plain = update_test_tools::peak_memory_growth([&] { plain_parse(small); },
                                                       [&] { plain_parse(text); });
    auto reader = update_test_tools::peak_memory_growth([&] { read(small); }, [&] { read(text); });
    if (!plain || !reader)
        GTEST_SKIP() << "this system does not report peak memory";
    // Records both measures in the test output, in kilobytes, so they can be compared across runs.
    RecordProperty("plain_parse_kilobytes", static_cast<int>(*plain));
    RecordProperty("reader_kilobytes", static_cast<int>(*reader));
    // The max keeps the bound above zero: if the plain growth measured 0, the bound would be 0 and
    // no reader result could pass.
    EXPECT_LT(*reader, 2 * std::max(*plain, 1L)) << "plain parse " << *plain << " kB";
}

// The entries that a repeated platform key replaced are kept until they are read, so such a
// manifest costs what the same entries under keys of their own cost a plain parse, not more.
TEST(manifest, a_platform_key_given_many_times_takes_no_more_memory_than_as_many_keys) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory, so peaks say nothing here";
#endif
    // Builds a manifest of count entries, either all under windows-x86_64 or each under its own
    // key.
    auto platforms = [](std::size_t count, bool distinct) {
        std::string text = R"({"version":"1.0.1","platforms":{)";
        for (std::size_t index = 0; index < count; ++index) {
            // Keys of one length, so that both texts are of one size.
            auto key = distinct ? std::to_string(1'000'000 + index) + "-x86_64" : "windows-x86_64";
            text +=
                (index == 0 ? "\"" : ",\"") + key +
                R"(":{"url":"https://u.example/Solvane_1.0.1_x64-setup.exe","signature":"c2ln"})";
        }
        return text + "}}";
    };
    auto const repeated = platforms(50'000, false);
    auto const distinct = platforms(50'000, true);
    // Equal sizes make the two measures comparable byte for byte.
    ASSERT_EQ(repeated.size(), distinct.size());
    auto const small = platforms(2, false);
    auto read = [](std::string const& body) {
        auto document = solvane::update::parse_manifest_document(body);
        if (document)
            (void)read_update_manifest(document->value, document->repeats);
    };
    auto plain_parse = [](std::string const& body) {
        [[maybe_unused]] auto value = json::parse(body);
    };
    // The reader runs on the repeated keys and the plain parse on the distinct ones, so the reader
    // may keep every replaced entry but at no more cost.
    auto reader =
        update_test_tools::peak_memory_growth([&] { read(small); }, [&] { read(repeated); });
    auto plain = update_test_tools::peak_memory_growth([&] { plain_parse(small); },
                                                       [&] { plain_parse(distinct); });
    if (!plain || !reader)
        GTEST_SKIP() << "this system does not report peak memory";
    RecordProperty("reader_kilobytes", static_cast<int>(*reader));
    RecordProperty("plain_parse_of_distinct_keys_kilobytes", static_cast<int>(*plain));
    EXPECT_LE(*reader, *plain) << "reader " << *reader << " kB";
}

TEST(manifest, release_version_skips_every_leading_v) {
    // Only lowercase v is stripped, as often as it leads.
    EXPECT_EQ(solvane::update::parse_release_version(json("v1.0.1"))->to_string(), "1.0.1");
    EXPECT_EQ(solvane::update::parse_release_version(json("vv1.0.1"))->to_string(), "1.0.1");
    // An uppercase V reaches the version parser, which refuses it.
    EXPECT_EQ(solvane::update::parse_release_version(json("V1.0.1")).get_error().text(),
              "unexpected character 'V' while parsing major version number");
}

} // namespace
