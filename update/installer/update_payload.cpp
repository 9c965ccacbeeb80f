/*
 * Tells the update payload's kind from its leading bytes alone. It checks the four signatures
 * named for zip archives first, then the two-byte executable one, then the eight-byte compound
 * document one. Bytes that match none of them are an error.
 */
#include "update/installer/update_payload.hpp"

#include <algorithm>
#include <array>

namespace solvane::update {

namespace {

template <std::size_t length>
bool starts_with(std::span<std::uint8_t const> bytes,
                 std::array<std::uint8_t, length> const& head) {
    // The length test comes first, so a payload shorter than the signature is a mismatch and is
    // never read past its end.
    return bytes.size() >= length && std::equal(head.begin(), head.end(), bytes.begin());
}

} // namespace

shell::result<update_payload_kind> classify_update_payload(std::span<std::uint8_t const> bytes) {
    constexpr std::array<std::uint8_t, 4> local_file_header{'P', 'K', 0x03, 0x04};
    constexpr std::array<std::uint8_t, 4> empty_archive{'P', 'K', 0x05, 0x06};
    constexpr std::array<std::uint8_t, 4> spanned_archive{'P', 'K', 0x07, 0x08};
    constexpr std::array<std::uint8_t, 8> spanned_single_segment{'P', 'K', '0',  '0',
                                                                 'P', 'K', 0x03, 0x04};
    constexpr std::array<std::uint8_t, 2> executable{'M', 'Z'};
    constexpr std::array<std::uint8_t, 8> compound_document{0xd0, 0xcf, 0x11, 0xe0,
                                                            0xa1, 0xb1, 0x1a, 0xe1};
    if (starts_with(bytes, local_file_header) || starts_with(bytes, empty_archive) ||
        starts_with(bytes, spanned_archive) || starts_with(bytes, spanned_single_segment))
        return update_payload_kind::zip_archive;
    if (starts_with(bytes, executable))
        return update_payload_kind::nsis_installer;
    if (starts_with(bytes, compound_document))
        return update_payload_kind::msi_package;
    return shell::error("invalid updater binary format");
}

} // namespace solvane::update
