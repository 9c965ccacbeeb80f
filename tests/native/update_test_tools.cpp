/*
 * Supports the update tests. It makes throwaway folders with mkdtemp, runs programs through
 * posix_spawnp without a shell, and encodes base64 with libsodium. It also reads and writes files
 * and fields of /proc/self/status. peak_memory_growth measures memory in a forked child, so only
 * that child's work counts. limit_address_space caps the process's address space.
 * minisign_key_pair keeps a key pair in its own folder and signs by writing the message there and
 * running minisign on it.
 */
#include "update_test_tools.hpp"

#include <sodium.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>

// The current environment, passed on to every program that run_program starts.
extern char** environ;

namespace update_test_tools {

std::vector<std::uint8_t> to_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::filesystem::path make_temporary_folder(std::string const& prefix) {
    // mkdtemp replaces the trailing XXXXXX in place and makes the folder with mode 0700, so the
    // edited pattern is the new folder's path.
    auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

// Collects every entry in the temporary folder, file or folder, whose name starts with "Solvane-".
std::set<std::filesystem::path> update_folders() {
    std::set<std::filesystem::path> folders;
    for (auto const& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().starts_with("Solvane-"))
            folders.insert(entry.path());
    return folders;
}

// The first argument names the program, looked up on PATH. The exit status comes back as it is, or
// 128 when the child did not exit normally.
int run_program(std::vector<std::string> const& arguments) {
    // The copies give posix_spawnp the char* array it needs, ending in a null pointer.
    std::vector<std::string> copies = arguments;
    std::vector<char*> pointers;
    for (auto& argument : copies)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and standard output go to /dev/null, while standard error stays the caller's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int failure = ::posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        throw std::runtime_error("could not start " + arguments.front());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string encode_base64(std::span<std::uint8_t const> bytes) {
    // The encoded length counts a terminating NUL, which sodium_bin2base64 writes and which is
    // then cut off.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string encode_base64(std::string_view text) {
    return encode_base64(to_bytes(text));
}

std::vector<std::uint8_t> decode_base64(std::string_view text) {
    // Decoded bytes never outnumber the text's characters, so the buffer is large enough, and
    // length gives the real size.
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("not base64: " + std::string(text));
    bytes.resize(length);
    return bytes;
}

// trunc replaces any earlier contents, and the stream state after the write shows whether the
// write failed.
void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<char const*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw std::runtime_error("could not write " + path.string());
}

// Matches "Field:" at the start of a line. std::stol skips the leading blanks and stops at " kB",
// so "VmHWM:   1234 kB" gives 1234. A missing field or file gives -1.
long status_kilobytes(std::string const& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// If the pipe or the fork fails, or the child cannot measure, the parent gets no value or -1 and
// returns nullopt.
std::optional<long> peak_memory_growth(std::function<void()> const& warm_up,
                                       std::function<void()> const& work) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    auto child = ::fork();
    // Only the child runs the warm-up and the work, so their memory never shows in the test
    // program.
    if (child == 0) {
        ::close(channel[0]);
        long growth = -1;
        warm_up();
        ::malloc_trim(0);
        // Writing 5 sets the peak resident size back to the present one.
        int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        // If clear_refs cannot be opened or written, growth stays -1.
        if (clear >= 0 && ::write(clear, "5", 1) == 1) {
            auto before = status_kilobytes("VmHWM");
            work();
            auto after = status_kilobytes("VmHWM");
            if (before >= 0 && after >= 0)
                growth = after - before;
        }
        (void)!::write(channel[1], &growth, sizeof growth);
        // _Exit skips atexit handlers and static destructors, so the child ends without running
        // the test program's teardown.
        std::_Exit(0);
    }
    ::close(channel[1]);
    long growth = -1;
    // Reads only after a successful fork; a short read counts as no answer.
    bool read = child > 0 && ::read(channel[0], &growth, sizeof growth) == sizeof growth;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    if (!read || growth < 0)
        return std::nullopt;
    return growth;
}

// With depth 3 and repeats 2, the field reads "deep":{"a":{"a":{"kk":0,"kk":0}}}, and the last
// brace closes the whole manifest.
std::string deeply_repeating_manifest(std::size_t depth, std::size_t repeats) {
    std::string text = R"({"version":"1.0.1","platforms":{"windows-x86_64":)"
                       R"({"url":"https://downloads.example/Solvane_1.0.1_x64-setup.exe",)"
                       R"("signature":"c2lnbmF0dXJl"}},"deep":)";
    for (std::size_t level = 1; level < depth; ++level)
        text += R"({"a":)";
    text += "{";
    for (std::size_t repeat = 0; repeat < repeats; ++repeat)
        text += repeat == 0 ? R"("kk":0)" : R"(,"kk":0)";
    // depth closing braces: one for each "a" level and one for the innermost object.
    text.append(depth, '}');
    return text + "}";
}

// VmSize is given in kilobytes. For example, 50,000 kB and 1,048,576 bytes of headroom give a
// limit of 51,200,000 + 1,048,576 bytes.
bool limit_address_space(std::size_t headroom_bytes) {
    auto mapped = status_kilobytes("VmSize");
    if (mapped < 0)
        return false;
    rlimit limit{};
    // Soft and hard limits are set alike; a process without privilege cannot raise a hard limit
    // again.
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(mapped) * 1024 + headroom_bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

std::string read_text_file(std::filesystem::path const& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("could not read " + path.string());
    // Binary mode and stream-buffer iterators read every byte unchanged.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// -G makes a key pair and -W skips the password; the public and secret keys land in the pair's
// folder.
minisign_key_pair::minisign_key_pair() : m_folder(make_temporary_folder("minisign-keys")) {
    if (run_program({"minisign", "-G", "-W", "-p", (m_folder / "key.pub").string(), "-s",
                     (m_folder / "key.sec").string()}) != 0)
        throw std::runtime_error("minisign could not make a key pair");
}

minisign_key_pair::~minisign_key_pair() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(m_folder, ignored);
}

std::string minisign_key_pair::public_key_file_text() const {
    return read_text_file(m_folder / "key.pub");
}

std::string minisign_key_pair::public_key_setting() const {
    return encode_base64(public_key_file_text());
}

std::string minisign_key_pair::sign_file(std::filesystem::path const& file, bool legacy,
                                         std::string const& trusted_comment) const {
    // Each call writes the same signature file in the pair's folder, replacing the last one. -t
    // sets the trusted comment, and -l asks for the legacy form.
    auto signature = m_folder / "signature.minisig";
    std::vector<std::string> arguments{
        "minisign", "-S",           "-s", (m_folder / "key.sec").string(),
        "-m",       file.string(),  "-x", signature.string(),
        "-t",       trusted_comment};
    if (legacy)
        arguments.emplace_back("-l");
    if (run_program(arguments) != 0)
        throw std::runtime_error("minisign could not sign " + file.string());
    // The whole signature file's text is encoded, not just the signature line.
    return encode_base64(read_text_file(signature));
}

std::string minisign_key_pair::sign(std::span<std::uint8_t const> bytes, bool legacy,
                                    std::string const& trusted_comment) const {
    // Each call overwrites the same message file before signing it.
    auto file = m_folder / "message";
    write_file(file, bytes);
    return sign_file(file, legacy, trusted_comment);
}

} // namespace update_test_tools
