/*
 * Serves assets stored as Brotli streams and located by a perfect hash over their paths. The
 * constructor checks that the hash has one slot per entry and sends every entry's path to its own
 * index, stopping on a broken invariant otherwise. A lookup hashes the path, confirms that the
 * slot's path matches, and decompresses the body anew on each call. script_hashes gathers the
 * policy hashes shared by all pages, followed by those listed for the given path.
 */
#include <shell/brotli_asset_table.hpp>

#include <shell/fatal.hpp>

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace shell {

namespace {

constexpr std::size_t buffer_size = 4096;

struct decoder_deleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes one complete stream; a damaged or truncated stream, or stray bytes after its end, give
// none rather than a partial file.
std::optional<std::vector<std::uint8_t>> decompress(std::span<std::uint8_t const> body) {
    // A failure to create the decoder is reported as an allocation failure rather than as a
    // missing asset.
    std::unique_ptr<BrotliDecoderState, decoder_deleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        throw std::bad_alloc();

    std::array<std::uint8_t, buffer_size> input;
    std::array<std::uint8_t, buffer_size> output;
    std::vector<std::uint8_t> file;
    // The compressed size is only a starting capacity, and the file grows past it as output
    // arrives.
    file.reserve(body.size());

    std::size_t consumed = 0;
    std::size_t available_in = 0;
    std::uint8_t const* next_in = input.data();
    for (;;) {
        // Input is fed in chunks of at most 4096 bytes, and a new chunk is copied only once the
        // decoder has taken the previous one.
        if (available_in == 0 && consumed < body.size()) {
            available_in = std::min(buffer_size, body.size() - consumed);
            std::memcpy(input.data(), body.data() + consumed, available_in);
            consumed += available_in;
            next_in = input.data();
        }
        std::size_t available_out = output.size();
        std::uint8_t* next_out = output.data();
        auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
        // Whatever the decoder wrote this round is kept before the status is examined, so no
        // output is lost when it asks for more room.
        file.insert(file.end(), output.data(), next_out);
        switch (status) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Success with bytes left in the chunk, or with bytes not yet copied, means there are
            // stray bytes after the stream.
            if (available_in != 0 || consumed != body.size())
                return std::nullopt;
            return file;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // A request for more input after the whole body has been fed means the stream is
            // truncated.
            if (consumed == body.size())
                return std::nullopt;
            break;
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return std::nullopt;
        }
    }
}

} // namespace

brotli_asset_table::brotli_asset_table(brotli_asset_data data) : m_data(data) {
    auto const& entries = m_data.entries;
    if (m_data.path_hash.slot_entries.size() != entries.size())
        broken_invariant("the asset path hash does not cover every entry");
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Each entry must hash to its own index, so find_entry never needs to probe further.
        if (perfect_hash_candidate(m_data.path_hash, entries[index].path) != index)
            broken_invariant(fmt::format("the asset path hash misses {}", entries[index].path));
    }
}

// There is nothing to prepare, because bodies are decompressed on each lookup.
void brotli_asset_table::prepare_assets() {}

asset_entry const* brotli_asset_table::find_entry(std::string_view path) const {
    auto candidate = perfect_hash_candidate(m_data.path_hash, path);
    if (!candidate)
        return nullptr;
    auto const& entry = m_data.entries[*candidate];
    // The hash yields some slot for any string, so the stored path must be compared to reject a
    // path the table lacks.
    return entry.path == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>>
brotli_asset_table::lookup_asset(std::string_view path) const {
    auto const* entry = find_entry(path);
    if (!entry)
        return std::nullopt;
    return decompress(entry->body);
}

std::span<asset_entry const> brotli_asset_table::list_assets() const {
    return m_data.entries;
}

std::vector<policy_hash> brotli_asset_table::script_hashes(std::string_view path) const {
    std::vector<policy_hash> hashes;
    for (auto const& hash : m_data.global_script_hashes)
        hashes.push_back({hash.kind, std::string(hash.text)});
    // The per-page list is empty or a handful of pages long; a scan is cheaper than a second map.
    for (auto const& page : m_data.page_script_hashes) {
        if (page.path != path)
            continue;
        for (auto const& hash : page.hashes)
            hashes.push_back({hash.kind, std::string(hash.text)});
    }
    return hashes;
}

} // namespace shell
