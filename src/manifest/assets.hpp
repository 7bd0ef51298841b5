#pragma once
// The built frontend, compiled in: every file brotli-compressed, found by its
// path key ("/index.html", "/assets/index-abc.js").
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace manifest {

struct AssetIndexEntry {
    std::string_view key;
    std::size_t offset;  // into the blob
    std::size_t size;    // compressed bytes
};

// Sorted by key.
std::span<const AssetIndexEntry> asset_index();
// "'sha256-…'" for each script, in key order.
std::span<const std::string_view> script_hashes();
const char* asset_blob();

// The compressed body of a key, if the table has it.
std::optional<std::string_view> asset_compressed(std::string_view key);
// The decompressed bytes of a key; nothing when absent or undecodable.
std::optional<std::string> asset_get(std::string_view key);
std::optional<std::string> brotli_decode(std::string_view compressed);

}  // namespace manifest
