#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Helpers for the update road's tests: throwaway folders, programs run without a shell, and
// signatures made by the minisign tool itself.
namespace update_test_tools {

[[nodiscard]] std::vector<std::uint8_t> to_bytes(std::string_view text);

// A new folder under the test's temporary folder.
[[nodiscard]] std::filesystem::path make_temporary_folder(std::string const& prefix);

// Runs the program with the arguments and returns its exit status; standard input is empty.
// The update folders ("Solvane-" ...) in the test's temporary folder.
[[nodiscard]] std::set<std::filesystem::path> update_folders();

[[nodiscard]] int run_program(std::vector<std::string> const& arguments);

[[nodiscard]] std::string encode_base64(std::span<std::uint8_t const> bytes);
[[nodiscard]] std::string encode_base64(std::string_view text);
[[nodiscard]] std::vector<std::uint8_t> decode_base64(std::string_view text);

void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes);

// Kilobytes of one field of /proc/self/status, such as "VmSize", "VmRSS" or "VmHWM".
[[nodiscard]] long status_kilobytes(std::string const& field);

// How far the peak resident memory grows while the work runs, in kilobytes. Both run in a
// child process: first the warm-up (the same work on a small input, so that the code it runs is
// paged in), then the free heap goes back to the system and the peak is set to what the child
// then holds, so nothing else this test program did counts. None when the system cannot tell.
[[nodiscard]] std::optional<long> peak_memory_growth(std::function<void()> const& warm_up,
                                                     std::function<void()> const& work);

// A release manifest with an entry "windows-x86_64" for version 1.0.1 and an unknown field
// nested depth objects deep, whose innermost object gives one key repeats times: about 72 KB for
// 6,000 of each.
[[nodiscard]] std::string deeply_repeating_manifest(std::size_t depth, std::size_t repeats);

// Limits the process's address space to what it has mapped now and the headroom; false when the
// limit could not be set. Only for a test's child process: a test goes on without the limit.
[[nodiscard]] bool limit_address_space(std::size_t headroom_bytes);
[[nodiscard]] std::string read_text_file(std::filesystem::path const& path);

// A key pair without a password, made by `minisign -G -W` in a folder of its own. The secret key
// never leaves that folder.
class minisign_key_pair {
  public:
    minisign_key_pair();
    // The folder goes with the pair, secret key and all.
    ~minisign_key_pair();
    minisign_key_pair(minisign_key_pair const&) = delete;
    minisign_key_pair& operator=(minisign_key_pair const&) = delete;

    // The public-key file's text, base64-encoded as the settings carry it.
    [[nodiscard]] std::string public_key_setting() const;
    [[nodiscard]] std::string public_key_file_text() const;

    // The signature file's text for the file, base64-encoded as a release manifest carries it.
    // The legacy form signs the bytes themselves instead of their digest.
    [[nodiscard]] std::string sign_file(std::filesystem::path const& file, bool legacy = false,
                                        std::string const& trusted_comment = "release") const;
    [[nodiscard]] std::string sign(std::span<std::uint8_t const> bytes, bool legacy = false,
                                   std::string const& trusted_comment = "release") const;

    [[nodiscard]] std::filesystem::path const& folder() const { return m_folder; }

  private:
    std::filesystem::path m_folder;
};

} // namespace update_test_tools
