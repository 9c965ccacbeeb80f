/*
 * Parses minisign keys and signatures, each given as base64 of UTF-8 text, and verifies downloaded
 * bytes with libsodium's Ed25519. verify_update_signature reads both texts and requires their
 * eight-byte key ids to match. It then checks the signature over the raw bytes or over their
 * 64-byte BLAKE2b digest. Finally it checks the global signature over the signature bytes followed
 * by the trusted comment. Each step returns its error at once, so a failure skips every later
 * check.
 */
#include "update/install/minisign.hpp"

#include "update/text/base64.hpp"
#include "update/text/text_lines.hpp"
#include "update/text/utf8.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <vector>

namespace solvane::update {

namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported_algorithm =
    "This signature algorithm is not supported by this implementation";
constexpr std::string_view verification_failed = "The signature verification failed";
constexpr std::string_view trusted_comment_prefix = "trusted comment: ";

// Base64 errors come through from decode_base64 unchanged. Bytes that decode but are not UTF-8 get
// an error that quotes the base64 input.
shell::result<std::string> decode_minisign_text(std::string_view base64_text) {
    auto bytes = TRY(decode_base64(base64_text));
    std::string text(bytes.begin(), bytes.end());
    if (!is_valid_utf8(text))
        return signature_decode_error(base64_text);
    return text;
}

// A base64 line inside the minisign text that must hold exactly `length` bytes.
template <std::size_t length>
shell::result<std::array<std::uint8_t, length>> decode_fixed_line(std::string_view line) {
    // A bad base64 line and a wrong decoded length give the same invalid_encoding text. For
    // example, a 41-byte key line fails. On success the copy fills every byte of the array.
    auto bytes = decode_base64(line);
    if (bytes.is_error() || bytes.value().size() != length)
        return shell::error(std::string(invalid_encoding));
    std::array<std::uint8_t, length> fixed;
    std::copy(bytes.value().begin(), bytes.value().end(), fixed.begin());
    return fixed;
}

shell::result<void> initialise_sodium() {
    // sodium_init is negative only on failure; a repeated call still succeeds, so initialising on
    // every verification is allowed.
    if (sodium_init() < 0)
        return shell::error("the signature library could not be initialised");
    return shell::ok();
}

bool verify_ed25519(std::array<std::uint8_t, 64> const& signature,
                    std::span<std::uint8_t const> message,
                    std::array<std::uint8_t, 32> const& key) {
    // The library refuses small-order keys, which include this one, but the all-zero key is the
    // classic way a broken configuration slips through, so it never gets that far.
    if (std::all_of(key.begin(), key.end(), [](std::uint8_t byte) { return byte == 0; }))
        return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.data()) == 0;
}

} // namespace

shell::error signature_decode_error(std::string_view base64_text) {
    return shell::error(
        fmt::format("The minisign data `{}` does not decode to UTF-8 text", base64_text));
}

shell::result<minisign_public_key> read_minisign_public_key(std::string_view base64_text) {
    auto text = TRY(decode_minisign_text(base64_text));
    auto lines = split_text_lines(text);
    if (lines.size() < 2)
        return shell::error(std::string(invalid_encoding));
    auto bytes = TRY(decode_fixed_line<42>(lines[1]));
    // ORing 0x20 lowers an ASCII letter, so a key marked "Ed" or "ED" is accepted; only the
    // signature decides which message was signed.
    if (bytes[0] != 'E' || (bytes[1] | 0x20) != 'd')
        return shell::error(std::string(unsupported_algorithm));
    minisign_public_key key;
    // The 42 bytes are laid out as 2 for the algorithm, 8 for the key id, then the 32-byte key
    // from byte 10.
    std::copy(bytes.begin() + 2, bytes.begin() + 10, key.key_id.begin());
    std::copy(bytes.begin() + 10, bytes.end(), key.key.begin());
    return key;
}

shell::result<minisign_signature> read_minisign_signature(std::string_view base64_text) {
    auto text = TRY(decode_minisign_text(base64_text));
    auto lines = split_text_lines(text);
    if (lines.size() < 2)
        return shell::error(std::string(invalid_encoding));
    // The 74 bytes are laid out as 2 for the algorithm, 8 for the key id and 64 for the signature.
    auto signature_bytes = TRY(decode_fixed_line<74>(lines[1]));
    if (lines.size() < 4)
        return shell::error(std::string(invalid_encoding));
    auto global_signature = TRY(decode_fixed_line<64>(lines[3]));
    if (!lines[2].starts_with(trusted_comment_prefix))
        return shell::error(std::string(invalid_encoding));

    minisign_signature signature;
    // "Ed" means the file itself was signed and "ED" means its BLAKE2b digest; any other pair,
    // "ed" included, is rejected.
    if (signature_bytes[0] == 'E' && signature_bytes[1] == 'd')
        signature.signed_message = minisign_signed_message::raw_bytes;
    else if (signature_bytes[0] == 'E' && signature_bytes[1] == 'D')
        signature.signed_message = minisign_signed_message::blake2b_digest;
    else
        return shell::error(std::string(unsupported_algorithm));
    std::copy(signature_bytes.begin() + 2, signature_bytes.begin() + 10, signature.key_id.begin());
    std::copy(signature_bytes.begin() + 10, signature_bytes.end(), signature.signature.begin());
    // Only the text after the prefix is kept, and that text is what the global signature covers.
    signature.trusted_comment = std::string(lines[2].substr(trusted_comment_prefix.size()));
    signature.global_signature = global_signature;
    return signature;
}

shell::result<void> verify_update_signature(std::span<std::uint8_t const> bytes,
                                            std::string_view signature_text,
                                            std::string_view public_key_text) {
    auto public_key = TRY(read_minisign_public_key(public_key_text));
    auto signature = TRY(read_minisign_signature(signature_text));
    // Mismatched key ids fail before libsodium is touched.
    if (signature.key_id != public_key.key_id)
        return shell::error("The signature was created with a different key than the one provided");
    TRY(initialise_sodium());

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    static_assert(digest.size() == 64);
    std::span<std::uint8_t const> message = bytes;
    if (signature.signed_message == minisign_signed_message::blake2b_digest) {
        // This is an unkeyed hash (null key, length 0) with 64 bytes of output, the size asserted
        // above.
        crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
        message = digest;
    }
    if (!verify_ed25519(signature.signature, message, public_key.key))
        return shell::error(std::string(verification_failed));

    // The global message is the 64 signature bytes followed by the comment; a 10-character
    // comment, for example, gives 74 bytes.
    std::vector<std::uint8_t> global_message(signature.signature.begin(),
                                             signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (!verify_ed25519(signature.global_signature, global_message, public_key.key))
        return shell::error(std::string(verification_failed));
    return shell::ok();
}

} // namespace solvane::update
