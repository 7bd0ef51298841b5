#pragma once
// Serving the embedded frontend: which entry a request path names, and with
// which content type it goes out.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct ServedAsset {
    int status = 404;  // 200 or 404
    std::string content_type;
    std::string body;
    // Files under unhashed names (the page, the service worker) must be asked
    // for again each time; hashed bundles under /assets/ never change.
    std::string cache_control;
};

using AssetLookup = std::function<std::optional<std::string>(std::string_view key)>;

// `path` is the request URL without the origin ("/assets/a.js?v=1").
ServedAsset serve_asset(std::string_view path, const AssetLookup& lookup);

// Content type from the leading bytes, else from the extension.
std::string asset_content_type(std::string_view path, std::string_view content);

}  // namespace fw
