#pragma once

#include <shell/result.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace solvane::update {

using minisign_key_id = std::array<std::uint8_t, 8>;

struct minisign_public_key {
    minisign_key_id key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class minisign_signed_message { raw_bytes, blake2b_digest };

struct minisign_signature {
    minisign_signed_message signed_message = minisign_signed_message::blake2b_digest;
    minisign_key_id key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The error for minisign data whose base64 decodes to bytes that are not UTF-8 text.
[[nodiscard]] shell::error signature_decode_error(std::string_view base64_text);

// Both take the base64 form in which the settings and the release manifest carry the texts.
[[nodiscard]] shell::result<minisign_public_key>
read_minisign_public_key(std::string_view base64_text);
[[nodiscard]] shell::result<minisign_signature>
read_minisign_signature(std::string_view base64_text);

// Proves that the bytes were signed with the key; the trusted comment is covered too.
[[nodiscard]] shell::result<void> verify_update_signature(std::span<std::uint8_t const> bytes,
                                                          std::string_view signature_text,
                                                          std::string_view public_key_text);

} // namespace solvane::update
