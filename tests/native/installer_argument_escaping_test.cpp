/*
 * Table tests for two argument escapers. The first quotes NSIS installer arguments by the Windows
 * command-line rules and also quotes any argument that holds a slash. The second wraps MSI
 * property values in doubled quotes. Each row pairs an input with its exact output, and in both
 * escapers a byte that is not valid UTF-8 becomes the replacement character.
 */
#include <update/installer/installer_argument_escaping.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using solvane::update::escape_msi_property_argument;
using solvane::update::escape_nsis_argument;

struct escaping_row {
    std::string argument;
    std::string expected;
};

TEST(installer_argument_escaping, nsis_arguments_follow_windows_quoting_with_the_slash) {
    escaping_row const rows[] = {
        {"", R"("")"},
        {"a b", R"("a b")"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {"plain", "plain"},
        {"--flag", "--flag"},
        {"/S", R"("/S")"},
        {"a/b", R"("a/b")"},
        {"tab\there", "\"tab\there\""},
        {R"(C:\path\)", R"(C:\path\)"},
        {R"(say"hi")", R"(say\"hi\")"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"("quoted" and blank)", R"("\"quoted\" and blank")"},
        {R"(ends\\ )", R"("ends\\ ")"},
        {R"(x \\)", R"("x \\\\")"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(escape_nsis_argument(row.argument), row.expected);
    }
}

// Inner quotes are doubled, and an empty value or one with a blank is wrapped in doubled quotes. A
// leading -name= prefix stays outside the wrap, name=a b without the dash is wrapped whole, and a
// tab alone triggers no wrapping.
TEST(installer_argument_escaping, msi_property_arguments_double_their_quotes) {
    escaping_row const rows[] = {
        {"", R"("""")"},
        {"hello", "hello"},
        {"hello world", R"(""hello world"")"},
        {"--name=a b", R"(--name=""a b"")"},
        {"-x", "-x"},
        {"--name=value", "--name=value"},
        {R"(say"hi)", R"(""say""""hi"")"},
        {R"(--name="a")", R"(--name=""""""a"""""")"},
        {"-a=b=c d", R"(-a=""b=c d"")"},
        {"name=a b", R"(""name=a b"")"},
        {"- =", R"(- ="""")"},
        {"tab\there", "tab\there"},
        {R"(C:\my dir\)", R"(""C:\my dir\"")"},
        {"bad\xff blank", "\"\"bad\xef\xbf\xbd blank\"\""},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(escape_msi_property_argument(row.argument), row.expected);
    }
}

} // namespace
