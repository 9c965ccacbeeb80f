/*
 * Checks how an update endpoint URL is filled from the current version, target, arch and bundle
 * type. Each name is replaced in both its plain {{name}} form and its percent-encoded form. The
 * replacement steps run one after another, so a value that holds a placeholder for a later step is
 * expanded and one for an earlier step is not. The version is percent-encoded before it goes into
 * the URL.
 */
#include <update/endpoint_template.hpp>

#include <gtest/gtest.h>

namespace {

using solvane::update::encode_version_for_url;
using solvane::update::endpoint_values;
using solvane::update::fill_endpoint_template;

TEST(endpoint_template, replaces_the_eight_placeholders_in_order) {
    // Values in the order current version, target, arch, bundle type.
    endpoint_values const values{"1.0.0", "windows", "x86_64", "nsis"};
    struct row {
        char const* endpoint;
        char const* filled;
    };
    // Only the exact double-brace spelling counts: "{{ arch }}" and "{arch}" stay as written. In
    // "{{{{target}}}}" only the inner placeholder is replaced.
    row const rows[] = {
        {"https://u.example/latest.json", "https://u.example/latest.json"},
        {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
         "https://u.example/windows/x86_64/1.0.0"},
        {"https://u.example/{{target}}-{{arch}}/{{current_version}}?kind={{bundle_type}}",
         "https://u.example/windows-x86_64/1.0.0?kind=nsis"},
        {"https://u.example/%7B%7Bbundle_type%7D%7D/{{bundle_type}}",
         "https://u.example/nsis/nsis"},
        {"https://u.example/{{arch}}{{arch}}/{{ arch }}/{arch}",
         "https://u.example/x86_64x86_64/{{ arch }}/{arch}"},
        {"https://u.example/{{{{target}}}}", "https://u.example/{{windows}}"},
    };
    for (auto const& [endpoint, filled] : rows) {
        SCOPED_TRACE(endpoint);
        EXPECT_EQ(fill_endpoint_template(endpoint, values), filled);
    }
}

TEST(endpoint_template, a_value_holding_a_later_placeholder_is_expanded_by_that_step) {
    // Target holds "{{arch}}"; the arch step runs after the target step, so it expands what target
    // inserted.
    endpoint_values const values{"1.0.0", "{{arch}}", "x86_64", "msi"};
    EXPECT_EQ(fill_endpoint_template("https://u.example/{{target}}", values),
              "https://u.example/x86_64");
    // The encoded steps come first, so a plain placeholder they insert is still replaced.
    EXPECT_EQ(fill_endpoint_template("https://u.example/%7B%7Btarget%7D%7D", values),
              "https://u.example/x86_64");
    // Arch holds "{{target}}"; the target step has already run, so the text is left as inserted.
    endpoint_values const late{"1.0.0", "windows", "{{target}}", "msi"};
    EXPECT_EQ(fill_endpoint_template("https://u.example/{{arch}}", late),
              "https://u.example/{{target}}");
}

TEST(endpoint_template, percent_encodes_the_version) {
    // "+" becomes %2B, and control bytes and bytes from 0x7F up become upper-case %XX. Letters,
    // digits, dots, hyphens and the space are left as they are.
    EXPECT_EQ(encode_version_for_url("1.0.0"), "1.0.0");
    EXPECT_EQ(encode_version_for_url("1.0.0-rc.1+build.7"), "1.0.0-rc.1%2Bbuild.7");
    EXPECT_EQ(encode_version_for_url(std::string("a\x01\x1f\x7f\x80\xff b", 8)),
              "a%01%1F%7F%80%FF b");
    endpoint_values const values{"1.0.0+1", "windows", "x86_64", "unknown"};
    EXPECT_EQ(fill_endpoint_template("https://u.example/v/{{current_version}}", values),
              "https://u.example/v/1.0.0%2B1");
}

} // namespace
