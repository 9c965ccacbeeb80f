#include <update/updater_settings.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using namespace solvane::update;

json const shipped = {{"endpoints", {"https://updates.kestrovin.example/latest.json"}},
                      {"pubkey", "dW50cnVzdGVkIGNvbW1lbnQ="}};

TEST(updater_settings, reads_the_shipped_form_with_its_defaults) {
    auto settings = read_updater_settings(shipped);
    ASSERT_FALSE(settings.is_error()) << settings.get_error().text();
    ASSERT_EQ(settings->endpoints.size(), 1u);
    EXPECT_EQ(settings->endpoints[0].text, "https://updates.kestrovin.example/latest.json");
    EXPECT_EQ(settings->pubkey, "dW50cnVzdGVkIGNvbW1lbnQ=");
    EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
    EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_EQ(settings->mode, install_mode::passive);
    EXPECT_TRUE(settings->installer_arguments.empty());
    EXPECT_FALSE(check_updater_settings(settings.value()).is_error());
}

TEST(updater_settings, reads_the_optional_keys) {
    auto with_all = shipped;
    with_all["dangerousInsecureTransportProtocol"] = true;
    with_all["dangerousAcceptInvalidCerts"] = true;
    with_all["dangerousAcceptInvalidHostnames"] = true;
    with_all["windows"] = {{"installMode", "quiet"}, {"installerArgs", {"/D=C:\\x", "/NCRC"}}};
    auto settings = read_updater_settings(with_all);
    ASSERT_FALSE(settings.is_error()) << settings.get_error().text();
    EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
    EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
    EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_EQ(settings->mode, install_mode::quiet);
    EXPECT_EQ(settings->installer_arguments, (std::vector<std::string>{"/D=C:\\x", "/NCRC"}));
    with_all["windows"]["installMode"] = "basicUi";
    EXPECT_EQ(read_updater_settings(with_all)->mode, install_mode::basic_ui);
}

TEST(updater_settings, refuses_settings_of_the_wrong_form) {
    struct row {
        char const* name;
        json change;
        char const* error;
    };
    row const rows[] = {
        {"endpoint relative",
         {{"endpoints", {"latest.json"}}},
         "invalid value for `endpoints`: relative URL without a base"},
        {"endpoints a text",
         {{"endpoints", "https://u.example"}},
         "invalid type: string \"https://u.example\", expected a sequence"},
        {"pubkey a number", {{"pubkey", 7}}, "invalid type: integer `7`, expected a string"},
        {"switch a text",
         {{"dangerousAcceptInvalidCerts", "yes"}},
         "invalid type: string \"yes\", expected a boolean"},
        {"unknown install mode",
         {{"windows", {{"installMode", "loud"}}}},
         "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
        {"installer arguments not texts",
         {{"windows", {{"installerArgs", {1}}}}},
         "invalid type: integer `1`, expected a string"},
    };
    for (auto const& [name, change, error] : rows) {
        SCOPED_TRACE(name);
        auto settings = shipped;
        settings.update(change);
        auto read = read_updater_settings(settings);
        ASSERT_TRUE(read.is_error());
        EXPECT_EQ(read.get_error().text(), error);
    }
}

TEST(updater_settings, the_start_up_check_wants_a_key_and_https) {
    auto plain = shipped;
    plain["endpoints"] = {"https://a.example/latest.json", "HTTP://b.example/latest.json"};
    auto settings = read_updater_settings(plain).release_value();
    EXPECT_EQ(check_updater_settings(settings).get_error().text(),
              "The configured updater endpoint must use a secure protocol like `https`.");
    settings.dangerous_insecure_transport_protocol = true;
    EXPECT_FALSE(check_updater_settings(settings).is_error());

    for (auto const& pubkey : {json(nullptr), json("")}) {
        auto keyless = shipped;
        keyless["pubkey"] = pubkey;
        EXPECT_EQ(check_updater_settings(read_updater_settings(keyless).release_value())
                      .get_error()
                      .text(),
                  "The updater configuration has no public key: `pubkey` must be set.");
    }
}

} // namespace
