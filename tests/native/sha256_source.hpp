#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace test_support {

// A content-security-policy hash source, "'sha256-<base64 digest>'", worked out apart from the
// generator's own code.
inline std::string sha256_source(std::string_view text) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256(digest.data(), reinterpret_cast<unsigned char const*>(text.data()),
                       text.size());
    std::array<char, 64> encoded{};
    sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(encoded.data()) + "'";
}

} // namespace test_support
