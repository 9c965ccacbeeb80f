/*
 * Checks shell::brotli_asset_table, both as built for the app and as built here from made bodies.
 * Lookups return the decoded bytes of the source files, only for the exact stored path, in a fresh
 * buffer each time and from several threads at once. list_assets exposes the stored Brotli streams
 * in stored order, and script_hashes gives the global policy hashes followed by any page ones. A
 * damaged or truncated stream makes lookup give none. The file also checks the app icon pixels and
 * that the kept font licence matches the package copy.
 */
#include "app_icon.hpp"
#include "page_assets.hpp"
#include "sha256_source.hpp"

#include <shell/brotli_asset_table.hpp>
#include <test_support.hpp>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stored path and the file on disk that its decoded bytes must equal.
struct embedded_file {
    std::string_view path;
    std::filesystem::path source;
};

// The table's stored order: the page's own files, then the header's font.
std::vector<embedded_file> embedded_files() {
    auto const app = test_support::source_dir() / "app";
    auto const fonts = test_support::page_font_dir();
    return {
        {"/renderer.js", app / "renderer.js"},
        {"/assets/trayIconTemplate@3x.png", app / "assets/trayIconTemplate@3x.png"},
        {"/assets/trayIconTemplate.png", app / "assets/trayIconTemplate.png"},
        {"/assets/trayIconTemplate@2x.png", app / "assets/trayIconTemplate@2x.png"},
        {"/index.html", app / "index.html"},
        {"/styles.css", app / "styles.css"},
        {"/fonts/crimson-pro-latin-wght-normal.woff2",
         fonts / "crimson-pro-latin-wght-normal.woff2"},
        {"/fonts/crimson-pro-latin-wght-italic.woff2",
         fonts / "crimson-pro-latin-wght-italic.woff2"},
    };
}

// Reads a file through test_support and turns its characters into bytes for comparison.
std::vector<std::uint8_t> source_bytes(std::filesystem::path const& file) {
    auto text = test_support::read_file(file);
    return {text.begin(), text.end()};
}

// Decodes a stored stream in one call, given the size of its source file.
std::vector<std::uint8_t> one_shot_decode(std::span<std::uint8_t const> body, std::size_t size) {
    // One spare byte past the expected size means a stream that decodes to more than the source
    // shows up as a failure rather than being cut to the expected length.
    std::vector<std::uint8_t> file(size + 1);
    auto decoded = file.size();
    EXPECT_EQ(BrotliDecoderDecompress(body.size(), body.data(), &decoded, file.data()),
              BROTLI_DECODER_RESULT_SUCCESS);
    file.resize(decoded);
    return file;
}

TEST(asset_table, every_embedded_file_decodes_to_its_source_file) {
    auto table = solvane::build_asset_table();
    for (auto const& file : embedded_files()) {
        SCOPED_TRACE(file.path);
        auto bytes = table.lookup_asset(file.path);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, source_bytes(file.source));
    }
}

// The font ships under its licence, kept beside its lock file; an upgraded package must bring
// its own text along.
TEST(asset_table, the_font_licence_in_the_tree_is_the_one_its_package_carries) {
    // The package's LICENSE is looked up in the parent of the font directory.
    auto const package_licence = test_support::page_font_dir().parent_path() / "LICENSE";
    auto const kept = test_support::read_file(test_support::source_dir() /
                                              "third_party/fonts/crimson-pro-OFL.txt");
    EXPECT_EQ(kept, test_support::read_file(package_licence));
    // The version check rules out a matching pair of files that is empty or holds some other text.
    EXPECT_NE(kept.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
}

// Lookup does no normalising: case, a trailing or doubled slash, a trailing blank and the empty
// path all miss. This is unlike serve_asset_request, which trims slashes before it looks up.
TEST(asset_table, only_the_exact_path_hits) {
    auto table = solvane::build_asset_table();
    EXPECT_TRUE(table.lookup_asset("/index.html").has_value());
    for (std::string_view miss :
         {"index.html", "/Index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/index.html ",
          "//index.html", "/", "", "/assets/trayicontemplate.png"}) {
        SCOPED_TRACE(std::string(miss));
        EXPECT_FALSE(table.lookup_asset(miss).has_value());
    }
    // The explicit length keeps the NUL inside the view, so a lookup that compared only up to the
    // NUL would wrongly hit.
    EXPECT_FALSE(table.lookup_asset(std::string_view("/styles.css\0", 12)).has_value());
}

TEST(asset_table, every_lookup_returns_a_buffer_of_its_own) {
    auto table = solvane::build_asset_table();
    auto first = table.lookup_asset("/styles.css");
    auto second = table.lookup_asset("/styles.css");
    ASSERT_TRUE(first && second);
    // Distinct data pointers show that each call decodes into a new vector.
    EXPECT_NE(first->data(), second->data());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(*first, source_bytes(test_support::source_dir() / "app/styles.css"));
}

// list_assets returns the compressed streams, not decoded files, in the order of embedded_files.
TEST(asset_table, lists_the_stored_streams_in_stored_order) {
    auto table = solvane::build_asset_table();
    auto entries = table.list_assets();
    auto const files = embedded_files();
    ASSERT_EQ(entries.size(), files.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        SCOPED_TRACE(files[index].path);
        EXPECT_EQ(entries[index].path, files[index].path);
        auto file = source_bytes(files[index].source);
        // A body equal to its source would mean the stream was stored uncompressed.
        EXPECT_FALSE(std::equal(entries[index].body.begin(), entries[index].body.end(),
                                file.begin(), file.end()));
        EXPECT_EQ(one_shot_decode(entries[index].body, file.size()), file);
    }
}

// Four threads share one const table, and any lookup that went wrong under concurrent use adds to
// the mismatch count.
TEST(asset_table, serves_many_threads_at_once) {
    auto const table = solvane::build_asset_table();
    auto const files = embedded_files();
    std::vector<std::vector<std::uint8_t>> expected;
    for (auto const& file : files)
        expected.push_back(source_bytes(file.source));
    // Atomic because all four threads increment it at once.
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 100; ++round) {
                // Adding the thread number offsets each thread, so in any round the four threads
                // ask for different files. Over 100 rounds each thread still covers all eight.
                auto index = static_cast<std::size_t>(thread + round) % files.size();
                if (table.lookup_asset(files[index].path) != expected[index])
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

// Hashes renderer.js with every CR that directly precedes an LF removed, so the expected value
// does not depend on the checkout's line endings.
std::string expected_script_hash() {
    auto script = test_support::read_file(test_support::source_dir() / "app/renderer.js");
    std::string normalised;
    for (std::size_t index = 0; index < script.size(); ++index) {
        if (!(script[index] == '\r' && index + 1 < script.size() && script[index + 1] == '\n'))
            normalised += script[index];
    }
    return test_support::sha256_source(normalised);
}

// Every path, even an unknown or empty one, gets exactly this one script hash.
TEST(asset_table, every_path_has_the_one_script_hash_of_renderer_js) {
    auto table = solvane::build_asset_table();
    auto expected = expected_script_hash();
    EXPECT_EQ(expected.size(), 53U);
    for (std::string_view path : {"/index.html", "/renderer.js", "/nothing", ""}) {
        SCOPED_TRACE(std::string(path));
        auto hashes = table.script_hashes(path);
        ASSERT_EQ(hashes.size(), 1U);
        EXPECT_EQ(hashes[0], (shell::policy_hash{shell::policy_hash_kind::script, expected}));
    }
}

// A table over bodies the test makes, through the same perfect hash the generator uses.
class made_table {
  public:
    // m_paths holds views into the strings of m_files, so m_files is filled first and left
    // unchanged afterwards. The perfect hash is then built over those paths.
    explicit made_table(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files)
        : m_files(std::move(files)) {
        for (auto const& [path, body] : m_files) {
            m_entries.push_back({path, body});
            m_paths.push_back(path);
        }
        m_layout = MUST(shell::build_perfect_hash(m_paths));
    }

    // Builds a fresh table on each call from the current m_global and m_pages, so those must be
    // set before calling, as the per-page test does.
    shell::brotli_asset_table table() const {
        return shell::brotli_asset_table({m_entries, m_layout.parameters(), m_global, m_pages});
    }

    // Public so that a test can set global and per-page policy hashes before calling table().
    std::vector<shell::policy_hash_view> m_global;
    std::vector<shell::page_policy_hashes> m_pages;

  private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_files;
    std::vector<shell::asset_entry> m_entries;
    std::vector<std::string_view> m_paths;
    shell::perfect_hash_layout m_layout;
};

// Compresses into a buffer of the encoder's worst-case size, then trims it to what the encoder
// wrote.
std::vector<std::uint8_t> compress(std::vector<std::uint8_t> const& file, int quality) {
    std::vector<std::uint8_t> body(BrotliEncoderMaxCompressedSize(file.size()));
    auto size = body.size();
    EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      file.size(), file.data(), &size, body.data()));
    body.resize(size);
    return body;
}

// Words in a fixed pseudo-random order: entropy-coded once compressed, so that a damaged byte
// breaks the stream, and larger than both buffers, so that decoding crosses many of their edges.
std::vector<std::uint8_t> large_file() {
    constexpr std::array<std::string_view, 8> words{"weeks ", "days ",    "left ",   "in ",
                                                    "the ",   "year\r\n", "season ", "card "};
    std::vector<std::uint8_t> file;
    // The fixed seed makes the file the same on every run.
    std::uint32_t state = 12345;
    while (file.size() < 200000) {
        // A linear congruential step in 32-bit unsigned arithmetic, which wraps by definition. The
        // bits from 16 up choose the word because the low bits of such a generator repeat quickly.
        state = state * 1103515245U + 12345U;
        auto word = words[(state >> 16) % words.size()];
        file.insert(file.end(), word.begin(), word.end());
    }
    return file;
}

// Every entry after the whole stream is broken in a different way, and each must give none rather
// than partial output.
TEST(asset_table, a_damaged_stream_gives_none) {
    auto file = large_file();
    auto body = compress(file, 1);
    // The stream must exceed two 4096-byte chunks, so that the first-buffer cut ends mid-stream.
    ASSERT_GT(body.size(), 2 * 4096U);
    auto corrupted = body;
    // XOR with 0xff flips every bit of the middle byte.
    corrupted.at(corrupted.size() / 2) ^= 0xff;
    auto trailing = body;
    // An extra byte after a complete stream must also fail, so a stream has to end exactly where
    // its body does.
    trailing.push_back(0);

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
        {"/whole.bin", body},
        {"/empty.bin", {}},
        {"/one-byte-short.bin", {body.begin(), body.end() - 1}},
        {"/first-buffer.bin", {body.begin(), body.begin() + 4096}},
        {"/half.bin", {body.begin(), body.begin() + static_cast<std::ptrdiff_t>(body.size() / 2)}},
        {"/corrupted.bin", corrupted},
        {"/trailing-byte.bin", trailing},
        {"/not-brotli.bin", {0xff, 0xff, 0xff, 0xff}},
    };
    made_table made(files);
    auto table = made.table();

    auto whole = table.lookup_asset("/whole.bin");
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, file);
    // Index 0 is the whole stream, and every later entry must miss, the empty body included.
    for (std::size_t index = 1; index < files.size(); ++index) {
        SCOPED_TRACE(files[index].first);
        EXPECT_FALSE(table.lookup_asset(files[index].first).has_value());
    }
}

// Global hashes come first, and the page's own are appended only for its path. /b.html has no page
// entry and gets only the global one.
TEST(asset_table, per_page_hashes_follow_the_global_ones) {
    made_table made({{"/a.html", compress({'a'}, 5)}, {"/b.html", compress({'b'}, 5)}});
    std::array<shell::policy_hash_view, 1> page{{{shell::policy_hash_kind::style, "'page'"}}};
    made.m_global = {{shell::policy_hash_kind::script, "'global'"}};
    made.m_pages = {{"/a.html", page}};
    auto table = made.table();
    EXPECT_EQ(table.script_hashes("/a.html"),
              (std::vector<shell::policy_hash>{{shell::policy_hash_kind::script, "'global'"},
                                               {shell::policy_hash_kind::style, "'page'"}}));
    EXPECT_EQ(table.script_hashes("/b.html"),
              (std::vector<shell::policy_hash>{{shell::policy_hash_kind::script, "'global'"}}));
}

// With no files the perfect hash is built over zero paths, and every query still answers empty.
TEST(asset_table, an_empty_table_finds_nothing) {
    made_table made({});
    auto table = made.table();
    EXPECT_FALSE(table.lookup_asset("/index.html").has_value());
    EXPECT_TRUE(table.list_assets().empty());
    EXPECT_TRUE(table.script_hashes("/index.html").empty());
}

TEST(app_icon, is_an_opaque_256_pixel_square_of_the_card_colours) {
    auto icon = solvane::app_icon();
    EXPECT_EQ(icon.width, 256U);
    EXPECT_EQ(icon.height, 256U);
    // 256 by 256 pixels of four RGBA bytes each gives 262144 bytes.
    ASSERT_EQ(icon.rgba.size(), 262144U);
    for (std::size_t pixel = 0; pixel < icon.rgba.size() / 4; ++pixel) {
        // Every fourth byte is alpha, and each one must be 255 for the icon to be opaque.
        ASSERT_EQ(icon.rgba[pixel * 4 + 3], 255) << "pixel " << pixel;
    }
    auto colour_at = [&](std::size_t x, std::size_t y) {
        auto offset = (y * 256 + x) * 4;
        return std::array<int, 3>{icon.rgba[offset], icon.rgba[offset + 1], icon.rgba[offset + 2]};
    };
    EXPECT_EQ(colour_at(0, 0), (std::array<int, 3>{0xf1, 0xea, 0xd9}));
    EXPECT_EQ(colour_at(128, 128), (std::array<int, 3>{0x1a, 0x16, 0x12}));
    auto corner = colour_at(255, 255);
    for (std::size_t channel = 0; channel < 3; ++channel) {
        // The far corner is compared within 6 per channel rather than exactly.
        EXPECT_NEAR(corner[channel], (std::array<int, 3>{0xe9, 0xe3, 0xd2})[channel], 6);
    }
}

} // namespace
