// Build-time generator of the program's embedded data, written as C++ sources into the build
// folder:
//   generate_assets page --header H --source S [--script-hash FILE]... [--asset KEY FILE]...
//     Brotli-compresses each file under its request path (in the order given), lays out the
//     perfect hash over the paths and records the content-security hash of each script.
//   generate_assets icon --header H --source S PNG
//     Decodes the PNG into 8-bit RGBA rows from top to bottom.
#include <shell/perfect_hash.hpp>
#include <shell/result.hpp>

#include <brotli/encode.h>
#include <fmt/format.h>
#include <png.h>
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shell::error;
using shell::result;

struct page_asset {
    std::string path;
    std::filesystem::path file;
};

struct options {
    std::string mode;
    std::filesystem::path header;
    std::filesystem::path source;
    std::vector<std::filesystem::path> script_hash_files;
    std::vector<page_asset> assets;
    std::filesystem::path icon;
};

result<options> parse_options(std::span<char* const> arguments) {
    if (arguments.size() < 2)
        return error("usage: generate_assets page|icon --header FILE --source FILE ...");
    options parsed;
    parsed.mode = arguments[1];
    if (parsed.mode != "page" && parsed.mode != "icon")
        return error(fmt::format("unknown mode: {}", parsed.mode));
    for (std::size_t index = 2; index < arguments.size(); ++index) {
        std::string_view argument = arguments[index];
        auto remaining = arguments.size() - index - 1;
        if ((argument == "--header" || argument == "--source" || argument == "--script-hash") &&
            remaining >= 1) {
            std::filesystem::path value = arguments[++index];
            if (argument == "--header")
                parsed.header = value;
            else if (argument == "--source")
                parsed.source = value;
            else
                parsed.script_hash_files.push_back(value);
        } else if (argument == "--asset" && remaining >= 2) {
            std::string path = arguments[index + 1];
            parsed.assets.push_back({path, arguments[index + 2]});
            index += 2;
        } else if (parsed.mode == "icon" && !argument.starts_with("--") && parsed.icon.empty()) {
            parsed.icon = argument;
        } else {
            return error(fmt::format("unexpected argument: {}", argument));
        }
    }
    if (parsed.header.empty() || parsed.source.empty())
        return error("both --header and --source are needed");
    if (parsed.mode == "icon" && parsed.icon.empty())
        return error("no icon file given");
    return parsed;
}

result<std::vector<std::uint8_t>> read_file(std::filesystem::path const& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return error(fmt::format("cannot open {}", path.string()));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                    std::istreambuf_iterator<char>());
    if (stream.bad())
        return error(fmt::format("cannot read {}", path.string()));
    return bytes;
}

// Written beside the target and renamed, so that a failed run never leaves a half file that the
// build would take as up to date.
result<void> write_file(std::filesystem::path const& path, std::string const& contents) {
    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << contents;
        stream.close();
        if (!stream)
            return error(fmt::format("cannot write {}", temporary.string()));
    }
    std::error_code failure;
    std::filesystem::rename(temporary, path, failure);
    if (failure)
        return error(fmt::format("cannot write {}: {}", path.string(), failure.message()));
    return shell::ok();
}

result<std::vector<std::uint8_t>> compress(std::vector<std::uint8_t> const& bytes,
                                           std::string const& name) {
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(bytes.size()));
    auto size = compressed.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), bytes.data(), &size, compressed.data()))
        return error(fmt::format("cannot compress {}", name));
    compressed.resize(size);
    return compressed;
}

// "'sha256-<base64>'" of the script as a page sees it: every CR LF read as LF.
std::string script_hash(std::vector<std::uint8_t> const& script) {
    std::vector<std::uint8_t> normalised;
    normalised.reserve(script.size());
    for (std::size_t index = 0; index < script.size(); ++index) {
        if (script[index] == '\r' && index + 1 < script.size() && script[index + 1] == '\n')
            continue;
        normalised.push_back(script[index]);
    }
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), normalised.data(), normalised.size());
    std::array<char,
               sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
        encoded;
    sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return fmt::format("'sha256-{}'", encoded.data());
}

std::string byte_array(std::string_view declaration, std::span<std::uint8_t const> bytes) {
    std::string text = fmt::format("{}{{{{\n", declaration);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        text += fmt::format("0x{:02x},", bytes[index]);
        text += (index % 20 == 19 || index + 1 == bytes.size()) ? "\n" : "";
    }
    text += "}};\n";
    return text;
}

std::string cpp_string(std::string_view text) {
    std::string quoted = "\"";
    for (auto character : text) {
        auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\')
            quoted += fmt::format("\\{}", character);
        else if (byte < 0x20 || byte >= 0x7f)
            quoted += fmt::format("\\{:03o}", byte);
        else
            quoted += character;
    }
    return quoted + "\"";
}

std::string number_list(auto const& numbers) {
    std::string text;
    for (auto number : numbers)
        text += fmt::format("{},", number);
    return text;
}

result<void> generate_page(options const& parsed) {
    std::string bodies;
    std::string entries;
    std::vector<std::string_view> paths;
    for (std::size_t index = 0; index < parsed.assets.size(); ++index) {
        auto const& asset = parsed.assets[index];
        if (!asset.path.starts_with('/'))
            return error(fmt::format("request path without a leading /: {}", asset.path));
        auto file = TRY(read_file(asset.file));
        auto body = TRY(compress(file, asset.file.string()));
        bodies += byte_array(
            fmt::format("constexpr std::array<std::uint8_t, {}> body_{}", body.size(), index),
            body);
        entries += fmt::format("    {{{}, body_{}}},\n", cpp_string(asset.path), index);
        paths.push_back(asset.path);
    }
    auto layout = TRY(shell::build_perfect_hash(paths));

    std::string hashes;
    for (auto const& file : parsed.script_hash_files) {
        auto script = TRY(read_file(file));
        hashes += fmt::format("    {{shell::policy_hash_kind::script, {}}},\n",
                              cpp_string(script_hash(script)));
    }

    auto header_name = parsed.header.filename().string();
    TRY(write_file(parsed.header, R"(// Generated by generate_assets; do not edit.
#pragma once

#include <shell/brotli_asset_table.hpp>

namespace solvane::generated {

extern shell::brotli_asset_data const page_asset_data;

} // namespace solvane::generated
)"));
    auto source = fmt::format(R"(// Generated by generate_assets; do not edit.
#include "{}"

#include <array>
#include <cstdint>

namespace solvane::generated {{

namespace {{

{}
constexpr std::array<shell::asset_entry, {}> entries{{{{
{}}}}};

constexpr std::array<std::uint32_t, {}> displacements{{{{{}}}}};
constexpr std::array<std::uint16_t, {}> slot_entries{{{{{}}}}};

constexpr std::array<shell::policy_hash_view, {}> global_script_hashes{{{{
{}}}}};

}} // namespace

constinit shell::brotli_asset_data const page_asset_data{{
    entries, {{0x{:016x}ULL, displacements, slot_entries}}, global_script_hashes, {{}}}};

}} // namespace solvane::generated
)",
                              header_name, bodies, parsed.assets.size(), entries,
                              layout.displacements.size(), number_list(layout.displacements),
                              layout.slot_entries.size(), number_list(layout.slot_entries),
                              parsed.script_hash_files.size(), hashes, layout.key);
    return write_file(parsed.source, source);
}

struct rgba_image {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width;
    std::uint32_t height;
};

result<rgba_image> decode_png(std::filesystem::path const& path) {
    auto file = TRY(read_file(path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return error(fmt::format("cannot read {}: {}", path.string(), image.message));
    // Eight-bit sRGB RGBA out of an eight-bit file without colour chunks is the file's own pixels.
    image.format = PNG_FORMAT_RGBA;
    rgba_image decoded{std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image)), image.width, image.height};
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
        auto message = fmt::format("cannot decode {}: {}", path.string(), image.message);
        png_image_free(&image);
        return error(message);
    }
    return decoded;
}

result<void> generate_icon(options const& parsed) {
    auto image = TRY(decode_png(parsed.icon));
    auto header_name = parsed.header.filename().string();
    TRY(write_file(parsed.header, fmt::format(R"(// Generated by generate_assets; do not edit.
#pragma once

#include <array>
#include <cstdint>

namespace solvane::generated {{

inline constexpr std::uint32_t app_icon_width = {};
inline constexpr std::uint32_t app_icon_height = {};
extern std::array<std::uint8_t, {}> const app_icon_rgba;

}} // namespace solvane::generated
)",
                                              image.width, image.height, image.pixels.size())));
    auto source =
        fmt::format(R"(// Generated by generate_assets; do not edit.
#include "{}"

namespace solvane::generated {{

constinit {}
}} // namespace solvane::generated
)",
                    header_name,
                    byte_array(fmt::format("std::array<std::uint8_t, {}> const app_icon_rgba",
                                           image.pixels.size()),
                               image.pixels));
    return write_file(parsed.source, source);
}

result<void> generate(std::span<char* const> arguments) {
    if (sodium_init() < 0)
        return error("cannot initialise libsodium");
    auto parsed = TRY(parse_options(arguments));
    if (parsed.mode == "page")
        return generate_page(parsed);
    return generate_icon(parsed);
}

} // namespace

int main(int argc, char** argv) {
    auto outcome = generate(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
    if (outcome.is_error()) {
        std::fprintf(stderr, "generate_assets: %s\n", outcome.get_error().text().c_str());
        return 1;
    }
    return 0;
}
