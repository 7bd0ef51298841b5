/*
 * Finds an embedded frontend file by binary search in the compiled-in index and unpacks its brotli
 * bytes on request. asset_get chains the two steps, so an absent key and a body that does not
 * decode both come back as an empty optional. Nothing is cached here: each call decodes into a new
 * string.
 */
#include "manifest/assets.hpp"

#include "common/owned.hpp"
#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace manifest {

std::optional<std::string_view> asset_compressed(std::string_view key) {
    const auto index = asset_index();
    auto it = std::lower_bound(index.begin(), index.end(), key,
                               [](const AssetIndexEntry& e, std::string_view k) { return e.key < k; });
    // lower_bound stops at the first key not less than the wanted one, which may be a different
    // key or the end.
    if (it == index.end() || it->key != key) return std::nullopt;
    return std::string_view(asset_blob() + it->offset, it->size);
}

std::optional<std::string> brotli_decode(std::string_view compressed) {
    Owned<BrotliDecoderState, BrotliDecoderDestroyInstance> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::string out;
    size_t avail_in = compressed.size();
    auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
    uint8_t buf[65536];
    for (;;) {
        size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
        // Input left over after the end of the stream counts as failure too.
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return avail_in == 0 ? std::optional(out) : std::nullopt;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // an error, or input that ends mid-stream
    }
}

std::optional<std::string> asset_get(std::string_view key) {
    auto compressed = asset_compressed(key);
    if (!compressed) return std::nullopt;
    return brotli_decode(*compressed);
}

}  // namespace manifest
