/*
 * Tests verify_update_signature. It takes installer bytes, a signature setting and a public key
 * setting, where each setting is base64 of a minisign text, and it returns a shell::result<void>
 * whose error text the tests compare. Two independent key pairs are made once per suite. Tests
 * sign the fixture installer, then alter the signed text through edited and edited_line: decode
 * the setting, split it into lines, optionally decode one line's base64, change bytes and
 * re-encode it all. The cases cover tool-made signatures in both modes, tampered data, key id,
 * tag, trusted comment and scalar, tolerated line endings, and the exact error for each malformed
 * input.
 */
#include <update/install/minisign.hpp>

#include "update_test_tools.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using solvane::update::verify_update_signature;
using update_test_tools::decode_base64;
using update_test_tools::encode_base64;
using update_test_tools::minisign_key_pair;
using update_test_tools::to_bytes;

// These are the exact error texts the verifier must produce, because error_of compares whole
// strings and not prefixes.
constexpr auto verification_failed = "The signature verification failed";
constexpr auto invalid_encoding = "Invalid encoding in minisign data";
constexpr auto unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";

// getline splits only on '\n', so a final line without an ending is still kept, a trailing '\n'
// adds no empty line, and a '\r' before '\n' stays part of the line.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The ending is appended after every line including the last, so joined(lines_of(t)) gives back t
// whenever t ended in '\n'.
std::string joined(std::vector<std::string> const& lines, std::string const& ending = "\n") {
    std::string text;
    for (auto const& line : lines)
        text += line + ending;
    return text;
}

// Rewrites a minisign text (given and returned in its base64 setting form) line by line.
std::string edited(std::string const& setting,
                   std::function<void(std::vector<std::string>&)> const& edit) {
    // The setting is base64 of the whole text, so it is decoded before splitting into lines; after
    // the edit, joined always ends the last line with '\n' before re-encoding.
    auto bytes = decode_base64(setting);
    auto lines = lines_of(std::string(bytes.begin(), bytes.end()));
    edit(lines);
    return encode_base64(joined(lines));
}

// Rewrites the bytes that one base64 line of a minisign text holds.
std::string edited_line(std::string const& setting, std::size_t line,
                        std::function<void(std::vector<std::uint8_t>&)> const& edit) {
    // lines.at throws std::out_of_range when the text has too few lines, so an edit aimed at a
    // missing line fails loudly instead of reading past the end.
    return edited(setting, [&](std::vector<std::string>& lines) {
        auto bytes = decode_base64(lines.at(line));
        edit(bytes);
        lines.at(line) = encode_base64(bytes);
    });
}

// Collapses a result into one comparable string, the error text or "(success)", so a failed
// EXPECT_EQ prints the verifier's actual message.
std::string error_of(shell::result<void> const& result) {
    return result.is_error() ? result.get_error().text() : "(success)";
}

class minisign_signatures : public testing::Test {
  protected:
    // Key generation runs once for the whole suite and both pointers stay set until
    // TearDownTestSuite; every test dereferences them. s_other_keys supplies a second, unrelated
    // pair for the wrong-key cases.
    static void SetUpTestSuite() {
        s_keys = std::make_unique<minisign_key_pair>();
        s_other_keys = std::make_unique<minisign_key_pair>();
    }
    static void TearDownTestSuite() {
        s_keys.reset();
        s_other_keys.reset();
    }

    static inline std::unique_ptr<minisign_key_pair> s_keys;
    static inline std::unique_ptr<minisign_key_pair> s_other_keys;
    // Arbitrary bytes stand in for an installer; each test gets a fresh copy with the same
    // content.
    std::vector<std::uint8_t> const m_installer = to_bytes("MZ pretend installer\x01\x02\x03");
};

TEST_F(minisign_signatures, accepts_the_tools_prehashed_and_legacy_signatures) {
    // The bool is passed as sign's legacy flag, so both signing modes of the tool must verify.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        auto signature = s_keys->sign(m_installer, legacy);
        EXPECT_EQ(
            error_of(verify_update_signature(m_installer, signature, s_keys->public_key_setting())),
            "(success)");
    }
}

TEST_F(minisign_signatures, refuses_changed_bytes) {
    auto changed = m_installer;
    // Flipping the lowest bit of the final byte changes the data by a single bit; the shortened
    // span then checks that dropping a byte is caught as well.
    changed.back() ^= 1;
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        auto signature = s_keys->sign(m_installer, legacy);
        EXPECT_EQ(
            error_of(verify_update_signature(changed, signature, s_keys->public_key_setting())),
            verification_failed);
        // first(size - 1) views the original bytes without the last one, without copying them.
        auto shorter = std::span(m_installer).first(m_installer.size() - 1);
        EXPECT_EQ(
            error_of(verify_update_signature(shorter, signature, s_keys->public_key_setting())),
            verification_failed);
    }
}

TEST_F(minisign_signatures, accepts_an_empty_installer_signed_as_such) {
    std::vector<std::uint8_t> empty;
    // Zero-length data is signed and verified exactly like any other input.
    auto signature = s_keys->sign(empty);
    EXPECT_EQ(error_of(verify_update_signature(empty, signature, s_keys->public_key_setting())),
              "(success)");
}

TEST_F(minisign_signatures, a_signature_of_another_key_names_the_key_mismatch) {
    auto signature = s_other_keys->sign(m_installer);
    EXPECT_EQ(
        error_of(verify_update_signature(m_installer, signature, s_keys->public_key_setting())),
        "The signature was created with a different key than the one provided");
}

TEST_F(minisign_signatures, another_key_under_the_same_key_id_fails_verification) {
    auto signature = s_other_keys->sign(m_installer);
    // The key id is only a label; taking it over must not make the signature pass.
    auto key_id = decode_base64(lines_of(std::string([&] {
        auto bytes = decode_base64(s_keys->public_key_setting());
        return std::string(bytes.begin(), bytes.end());
    }()))[1]);
    auto relabelled = edited_line(signature, 1, [&](std::vector<std::uint8_t>& bytes) {
        std::copy(key_id.begin() + 2, key_id.begin() + 10, bytes.begin() + 2);
    });
    EXPECT_EQ(
        error_of(verify_update_signature(m_installer, relabelled, s_keys->public_key_setting())),
        verification_failed);
}

TEST_F(minisign_signatures, a_changed_trusted_comment_fails_verification) {
    auto signature = s_keys->sign(m_installer, false, "timestamp:1 file:installer.exe");
    auto changed = edited(signature, [](std::vector<std::string>& lines) {
        lines.at(2) = "trusted comment: timestamp:2 file:installer.exe";
    });
    EXPECT_EQ(error_of(verify_update_signature(m_installer, changed, s_keys->public_key_setting())),
              verification_failed);
}

TEST_F(minisign_signatures, the_tag_decides_what_was_signed) {
    auto prehashed = s_keys->sign(m_installer, false);
    // Only the second tag byte is swapped: 'D' claims a signature over a digest and 'd' a
    // signature over the raw bytes.
    auto legacy = s_keys->sign(m_installer, true);
    // A raw signature claimed as a digest one is checked against the digest, and the other way
    // round; neither passes.
    auto legacy_as_digest =
        edited_line(legacy, 1, [](std::vector<std::uint8_t>& bytes) { bytes[1] = 'D'; });
    auto digest_as_raw =
        edited_line(prehashed, 1, [](std::vector<std::uint8_t>& bytes) { bytes[1] = 'd'; });
    EXPECT_EQ(error_of(verify_update_signature(m_installer, legacy_as_digest,
                                               s_keys->public_key_setting())),
              verification_failed);
    EXPECT_EQ(
        error_of(verify_update_signature(m_installer, digest_as_raw, s_keys->public_key_setting())),
        verification_failed);
}

TEST_F(minisign_signatures, unknown_signature_tags_are_not_supported) {
    auto signature = s_keys->sign(m_installer);
    // Every altered tag must be rejected as unsupported and not as a failed verification, which
    // shows the tag is checked before any signature arithmetic.
    for (std::string tag : {"ed", "eD", "EE", "Fd", "\0d"}) {
        SCOPED_TRACE(tag);
        auto changed = edited_line(signature, 1, [&](std::vector<std::uint8_t>& bytes) {
            bytes[0] = static_cast<std::uint8_t>(tag[0]);
            bytes[1] = static_cast<std::uint8_t>(tag[1]);
        });
        EXPECT_EQ(
            error_of(verify_update_signature(m_installer, changed, s_keys->public_key_setting())),
            unsupported_algorithm);
    }
}

TEST_F(minisign_signatures, the_keys_second_tag_letter_may_be_either_case) {
    auto signature = s_keys->sign(m_installer);
    struct tag_row {
        std::string tag;
        std::string expected;
    };
    // For the key's tag the first letter must be an uppercase 'E', while the second may be 'd' or
    // 'D'; a lowercase first letter or any other second letter is unsupported.
    tag_row const rows[] = {
        {"Ed", "(success)"},           {"ED", "(success)"},           {"eD", unsupported_algorithm},
        {"ed", unsupported_algorithm}, {"EF", unsupported_algorithm},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.tag);
        auto key =
            edited_line(s_keys->public_key_setting(), 1, [&](std::vector<std::uint8_t>& bytes) {
                bytes[0] = static_cast<std::uint8_t>(row.tag[0]);
                bytes[1] = static_cast<std::uint8_t>(row.tag[1]);
            });
        EXPECT_EQ(error_of(verify_update_signature(m_installer, signature, key)), row.expected);
    }
}

TEST_F(minisign_signatures, degenerate_keys_never_verify) {
    auto signature = s_keys->sign(m_installer);
    // The 32 bytes after the 2-byte tag and 8-byte key id are overwritten, so tag and id still
    // match and only the key material changes.
    auto keys_of = [&](std::vector<std::uint8_t> key) {
        return edited_line(s_keys->public_key_setting(), 1, [&](std::vector<std::uint8_t>& bytes) {
            std::copy(key.begin(), key.end(), bytes.begin() + 10);
        });
    };
    // The test uses two key contents, all zero bytes and a 1 followed by zeros, and expects both
    // to fail verification rather than be accepted.
    std::vector<std::uint8_t> zero(32, 0);
    std::vector<std::uint8_t> neutral(32, 0);
    neutral[0] = 1;
    for (auto const& key : {zero, neutral}) {
        // The trace uses the first byte, 0 or 1, to tell the two cases apart.
        SCOPED_TRACE(key[0]);
        EXPECT_EQ(error_of(verify_update_signature(m_installer, signature, keys_of(key))),
                  verification_failed);
    }
}

TEST_F(minisign_signatures, a_signature_with_its_scalar_raised_by_the_group_order_fails) {
    // s + L verifies under a lax reading of Ed25519; only s below L is the signature.
    std::uint8_t const group_order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                          0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                          0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0x10};
    // A legacy signature is used here; its scalar starts at line offset 10 + 32, after the tag,
    // the key id and the first 32 signature bytes.
    auto signature = s_keys->sign(m_installer, true);
    auto raised = edited_line(signature, 1, [&](std::vector<std::uint8_t>& bytes) {
        // This is little-endian byte-wise addition with carry, so those 32 bytes end up holding
        // the old value plus group_order modulo 2^256; any final carry is dropped.
        unsigned carry = 0;
        for (std::size_t index = 0; index < 32; ++index) {
            unsigned sum = bytes[10 + 32 + index] + group_order[index] + carry;
            bytes[10 + 32 + index] = static_cast<std::uint8_t>(sum);
            carry = sum >> 8;
        }
    });
    EXPECT_EQ(error_of(verify_update_signature(m_installer, raised, s_keys->public_key_setting())),
              verification_failed);
}

TEST_F(minisign_signatures, line_endings_may_carry_a_carriage_return_and_the_last_may_be_missing) {
    auto signature = s_keys->sign(m_installer);
    auto as_text = [](std::string const& setting) {
        auto bytes = decode_base64(setting);
        return lines_of(std::string(bytes.begin(), bytes.end()));
    };
    // Both texts are rewritten with "\r\n" endings, so the verifier must strip the '\r' from every
    // line of key and signature.
    auto crlf_signature = encode_base64(joined(as_text(signature), "\r\n"));
    auto crlf_key = encode_base64(joined(as_text(s_keys->public_key_setting()), "\r\n"));
    EXPECT_EQ(error_of(verify_update_signature(m_installer, crlf_signature, crlf_key)),
              "(success)");

    auto unended = joined(as_text(signature));
    // Removing the final '\n' leaves the last line without an ending.
    unended.pop_back();
    EXPECT_EQ(error_of(verify_update_signature(m_installer, encode_base64(unended),
                                               s_keys->public_key_setting())),
              "(success)");

    // Lines after the fourth are ignored, so extra text after the global signature still verifies.
    auto with_more_lines = joined(as_text(signature)) + "anything\nat all\n";
    EXPECT_EQ(error_of(verify_update_signature(m_installer, encode_base64(with_more_lines),
                                               s_keys->public_key_setting())),
              "(success)");
}

// Each row breaks one rule of the signature text: four lines, a "trusted comment: " prefix
// including its space, base64 lines of exact decoded length, and no trailing blank. All of these
// report invalid_encoding, unlike errors in the outer base64 of a setting.
TEST_F(minisign_signatures, malformed_minisign_texts_are_invalid_encoding) {
    auto signature = s_keys->sign(m_installer);
    auto key = s_keys->public_key_setting();
    using edit = std::function<void(std::vector<std::string>&)>;
    struct text_row {
        std::string name;
        edit change;
    };
    text_row const signature_rows[] = {
        {"three lines", [](auto& lines) { lines.resize(3); }},
        {"two lines", [](auto& lines) { lines.resize(2); }},
        {"one line", [](auto& lines) { lines.resize(1); }},
        {"no trusted comment prefix",
         [](auto& lines) { lines[2] = lines[2].substr(std::string("trusted comment: ").size()); }},
        {"prefix without its blank", [](auto& lines) { lines[2] = "trusted comment:x"; }},
        {"signature line not base64", [](auto& lines) { lines[1] += "!"; }},
        {"signature line too short",
         [](auto& lines) {
             // Dropping one decoded byte keeps the line valid base64 but gives it the wrong
             // length.
             auto bytes = decode_base64(lines[1]);
             bytes.pop_back();
             lines[1] = encode_base64(bytes);
         }},
        {"global signature too long",
         [](auto& lines) {
             auto bytes = decode_base64(lines[3]);
             bytes.push_back(0);
             lines[3] = encode_base64(bytes);
         }},
        {"signature line with a trailing blank", [](auto& lines) { lines[1] += " "; }},
    };
    for (auto const& row : signature_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            error_of(verify_update_signature(m_installer, edited(signature, row.change), key)),
            invalid_encoding);
    }
    // An empty setting counts as malformed minisign text rather than as a base64 error.
    EXPECT_EQ(error_of(verify_update_signature(m_installer, "", key)), invalid_encoding);

    // The key text needs its second line, with base64 of exact length and proper padding; breaking
    // any of these is also invalid encoding.
    text_row const key_rows[] = {
        {"one line", [](auto& lines) { lines.resize(1); }},
        {"key line too long",
         [](auto& lines) {
             auto bytes = decode_base64(lines[1]);
             bytes.push_back(0);
             lines[1] = encode_base64(bytes);
         }},
        {"key line without padding", [](auto& lines) { lines[1] = encode_base64("abcd") + "QQ"; }},
    };
    for (auto const& row : key_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            error_of(verify_update_signature(m_installer, signature, edited(key, row.change))),
            invalid_encoding);
    }
    EXPECT_EQ(error_of(verify_update_signature(m_installer, signature, "")), invalid_encoding);
}

// Errors in the outer base64 of either setting pass the decoder's own message through, naming the
// offending byte value and its offset. A key shortened by three symbols is reported by its length,
// while the three-symbol "QUI" is reported as missing padding.
TEST_F(minisign_signatures, bad_base64_outside_gives_the_decoders_text) {
    auto signature = s_keys->sign(m_installer);
    auto key = s_keys->public_key_setting();
    struct base64_row {
        std::string name;
        std::string signature;
        std::string key;
        std::string expected;
    };
    base64_row const rows[] = {
        {"key symbol", signature, "@" + key.substr(1), "Invalid symbol 64, offset 0."},
        {"key with a line feed", signature, key + "\n",
         "Invalid symbol 10, offset " + std::to_string(key.size()) + "."},
        {"key length", signature, key.substr(0, key.size() - 3),
         "Invalid input length: " + std::to_string(key.size() - 3)},
        {"key padding", signature, "QUI", "Invalid padding"},
        {"key last symbol", signature, "QR==", "Invalid last symbol 82, offset 1."},
        {"signature symbol", signature.substr(0, 4) + "*" + signature.substr(5), key,
         "Invalid symbol 42, offset 4."},
        {"signature padding", signature + "=", key, "Invalid padding"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(error_of(verify_update_signature(m_installer, row.signature, row.key)),
                  row.expected);
    }
}

// Decoded bytes that are not valid UTF-8 are refused before any line parsing, with the setting
// quoted as given; key and signature get the same message.
TEST_F(minisign_signatures, base64_of_something_other_than_text_is_a_decode_error) {
    auto not_text = encode_base64(std::string("\xff\xfe\n", 3));
    EXPECT_EQ(error_of(verify_update_signature(m_installer, s_keys->sign(m_installer), not_text)),
              "The minisign data `//4K` does not decode to UTF-8 text");
    EXPECT_EQ(
        error_of(verify_update_signature(m_installer, not_text, s_keys->public_key_setting())),
        "The minisign data `//4K` does not decode to UTF-8 text");
}

TEST_F(minisign_signatures, the_key_is_read_before_the_signature) {
    // Both settings are bad, but the key's padding error is the one reported, which shows the key
    // is decoded first.
    EXPECT_EQ(error_of(verify_update_signature(m_installer, "*", "QUI")), "Invalid padding");
}

} // namespace
