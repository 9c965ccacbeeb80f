/*
 * Tests build_update_client, which turns updater_inputs (settings JSON, product name, version
 * text, start arguments, executable path) into an update_client or an error text. shipped_inputs
 * gives one valid set of inputs. The first test checks each field derived from it, and the second
 * test changes one input per row and expects that row's error.
 */
#include <update/update_client.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using namespace solvane::update;

// A valid baseline; each error row changes exactly one part of a fresh copy.
updater_inputs shipped_inputs() {
    updater_inputs inputs;
    inputs.settings = {{"endpoints", {"https://updates.kestrovin.example/latest.json"}},
                       {"pubkey", "a2V5"}};
    inputs.product_name = "Solvane";
    inputs.current_version_text = "1.0.0";
    inputs.start_arguments = {"C:\\Program Files\\Solvane\\solvane.exe", "--flag"};
    inputs.executable_path = "/opt/solvane/solvane";
    inputs.cleanup_before_exit = [] {};
    return inputs;
}

TEST(update_client, is_built_from_the_running_application) {
    auto client = build_update_client(shipped_inputs());
    // ASSERT stops the test at once, printing the error text, so the field checks never touch a
    // failed result.
    ASSERT_FALSE(client.is_error()) << client.get_error().text();
    ASSERT_EQ(client->endpoints.size(), 1u);
    EXPECT_EQ(client->endpoints[0].text, "https://updates.kestrovin.example/latest.json");
    EXPECT_EQ(client->current_version.to_string(), "1.0.0");
    EXPECT_FALSE(client->target);
    EXPECT_EQ(client->arch, "x86_64");
    EXPECT_EQ(client->kind, installer_kind::unknown);
    EXPECT_TRUE(client->headers.empty());
    EXPECT_FALSE(client->proxy);
    EXPECT_FALSE(client->no_proxy);
    EXPECT_EQ(client->settings.pubkey, "a2V5");
    EXPECT_EQ(client->start_arguments.size(), 2u);
    EXPECT_EQ(client->executable_path, "/opt/solvane/solvane");
    // The extract path is the executable's folder: "/opt/solvane/solvane" gives "/opt/solvane".
    EXPECT_EQ(client->extract_path, "/opt/solvane");
    EXPECT_TRUE(client->cleanup_before_exit);
    EXPECT_EQ(client->product_name, "Solvane");
    EXPECT_FALSE(client->configure_http_client);
}

TEST(update_client, gives_the_errors_of_get_updater) {
    struct row {
        char const* name;
        void (*change)(updater_inputs&);
        char const* error;
    };
    // An absent key and an empty array for endpoints give the same error. A missing executable
    // path yields the executable_path_error text unchanged, and a path with no folder part fails.
    // The version text goes through a parser whose error text is passed on as it stands.
    row const rows[] = {
        {"no endpoints",
         [](updater_inputs& inputs) { inputs.settings["endpoints"] = json::array(); },
         "Updater does not have any endpoints set."},
        {"endpoints absent", [](updater_inputs& inputs) { inputs.settings.erase("endpoints"); },
         "Updater does not have any endpoints set."},
        {"executable path unknown",
         [](updater_inputs& inputs) {
             // Clearing the path alone is not enough; the error text that comes back is this
             // field's.
             inputs.executable_path.reset();
             inputs.executable_path_error = "No such file or directory (os error 2)";
         },
         "No such file or directory (os error 2)"},
        {"executable path without a folder",
         [](updater_inputs& inputs) { inputs.executable_path = "solvane"; },
         "Failed to determine updater package extract path."},
        {"no key", [](updater_inputs& inputs) { inputs.settings.erase("pubkey"); },
         "The updater configuration has no public key: `pubkey` must be set."},
        {"plain http endpoint",
         [](updater_inputs& inputs) {
             // Plain http is refused here, since these settings do not set
             // dangerousInsecureTransportProtocol.
             inputs.settings["endpoints"] = {"http://u.example/latest.json"};
         },
         "The configured updater endpoint must use a secure protocol like `https`."},
        {"bad version", [](updater_inputs& inputs) { inputs.current_version_text = "1.0"; },
         "unexpected end of input while parsing minor version number"},
    };
    for (auto const& [name, change, error] : rows) {
        SCOPED_TRACE(name);
        auto inputs = shipped_inputs();
        // Each change applies to its own copy, so no row affects another.
        change(inputs);
        auto client = build_update_client(inputs);
        ASSERT_TRUE(client.is_error());
        EXPECT_EQ(client.get_error().text(), error);
    }
}

} // namespace
