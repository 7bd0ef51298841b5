#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The real location of a local-file URL's path when it lies inside `scope`
// (both resolved through symbolic links and ".."); nothing otherwise.
std::optional<std::string> resolve_local_file(std::string_view url_path, std::string_view scope);

struct ByteRange {
    std::uint64_t first = 0, last = 0;  // inclusive
};
// Parses a single "bytes=a-b" / "bytes=a-" / "bytes=-n" range against a size.
std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size);

}  // namespace fw
