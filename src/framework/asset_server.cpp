/*
 * Answers page requests on the app's own URI scheme. WebKit calls on_app_scheme for each request:
 * paths under /__ipc/ go to the command channel, the rest to serve_asset, which turns the URL into
 * a lookup key, tries page fallbacks and has asset_content_type choose the type. The contents come
 * from the lookup function in the app's context; nothing is kept here between requests.
 */
#include "framework/asset_server.hpp"
#include "framework/app_impl.hpp"
#include "common/url.hpp"
#include "common/utf8.hpp"

#include <array>
#include <cstring>

namespace fw {

namespace {


// Only the last path segment counts, so "v1.2/readme" has no extension, while "a/b.tar.gz" gives
// "gz". A name whose only dot comes first, such as ".env", has none either. The result is a view
// into `path`.
std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::optional<std::string_view> sniff(std::string_view c) {
    auto starts = [&](std::string_view magic) { return c.substr(0, magic.size()) == magic; };
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL bytes in the magic. Without it the literal would end at its
    // first byte, and the empty prefix left over would match any content.
    if (starts("\x00\x01\x00\x00"sv) || starts("true") || starts("OTTO") || starts("ttcf")) return "application/font-sfnt";
    if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts("wOF2")) return "font/woff2";
    if (starts("wOFF")) return "font/woff";
    // Split in two because `a` is a hex digit and would otherwise be read as part of the escape.
    if (starts("\x00" "asm"sv)) return "application/wasm";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (c.size() >= 12 && starts("RIFF") && c.substr(8, 4) == "WEBP") return "image/webp";
    if (starts("%PDF-")) return "application/pdf";
    return std::nullopt;
}

std::string by_extension(std::string_view ext) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> TYPES{{
        {"css", "text/css"}, {"less", "text/css"}, {"sass", "text/css"}, {"styl", "text/css"},
        {"csv", "text/csv"}, {"html", "text/html"}, {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
        {"jsonld", "application/ld+json"}, {"mp4", "video/mp4"}, {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"}, {"svg", "image/svg+xml"}, {"txt", "text/plain"},
        {"wasm", "application/wasm"}, {"woff2", "font/woff2"}, {"woff", "font/woff"}, {"webp", "image/webp"},
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"ttf", "application/font-sfnt"}, {"webmanifest", "application/manifest+json"},
        {"map", "application/json"}, {"pdf", "application/pdf"},
    }};
    std::string lower(ext);
    for (auto& ch : lower) ch = static_cast<char>(g_ascii_tolower(ch));
    for (const auto& [e, type] : TYPES)
        if (e == lower) return std::string(type);
    return "application/octet-stream";
}

}  // namespace

// The order matters: the name wins for svg, then the leading bytes win over the extension, so a
// PNG stored as "a.jpg" goes out as image/png. Unknown bytes under a name without an extension are
// taken for a page.
std::string asset_content_type(std::string_view path, std::string_view content) {
    const std::string_view ext = extension_of(path);
    if (g_ascii_strcasecmp(std::string(ext).c_str(), "svg") == 0) return "image/svg+xml";
    if (auto sniffed = sniff(content)) return std::string(*sniffed);
    if (ext.empty()) return "text/html";
    return by_extension(ext);
}

ServedAsset serve_asset(std::string_view url_path, const AssetLookup& lookup) {
    // Cut before decoding, so that an escaped %3F or %23 stays part of the file name. "/docs/?x=1"
    // leaves "/docs/" here and ends as the key "/docs"; if that is missing, "/docs.html",
    // "/docs/index.html" and "/index.html" are tried in turn.
    std::string_view raw = url_path.substr(0, url_path.find_first_of("?#"));
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = lossy_utf8(url::percent_decode(raw));
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const std::string key = "/" + path;
    std::optional<std::string> body = lookup(key);
    std::string served = key;
    // Only paths that name no file belong to the single-page frontend; a
    // missing script or image must not come back as the entry page.
    if (!body && extension_of(path).empty()) {
        for (const std::string& candidate : {key + ".html", key + "/index.html", std::string("/index.html")}) {
            if ((body = lookup(candidate))) {
                served = candidate;
                break;
            }
        }
    }
    if (!body) return {404, "text/plain", "not found", {}};
    // Decided by the entry found, not the one asked for: "/assets/x" answered with "/index.html"
    // still gets no-cache. An empty value means that no header is sent.
    std::string cache = served.starts_with("/assets/") ? "" : "no-cache";
    // Braced initializers run left to right, so the type is worked out before the body is moved
    // away.
    return {200, asset_content_type(served, *body), std::move(*body), std::move(cache)};
}

namespace {

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const std::string_view p = path ? path : "/";
    constexpr std::string_view IPC = "/__ipc/";
    if (p.starts_with(IPC)) {
        handle_ipc(impl, request, p.substr(IPC.size()));
        return;
    }
    // The path WebKit reports is already cut at the query; take the raw URI
    // so that percent-escapes are decoded exactly once, here.
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string& origin = impl.origin;
    // An address that does not start with the origin falls back to WebKit's path. With no lookup
    // configured, the empty one below makes the request end as a 404.
    std::string rest = uri.starts_with(origin) ? uri.substr(origin.size()) : std::string(p);
    ServedAsset asset = serve_asset(rest, impl.context.asset ? impl.context.asset : AssetLookup([](std::string_view) {
        return std::optional<std::string>();
    }));
    SchemeResponse response{asset.status,
                            {{"Content-Type", asset.content_type}, {"Access-Control-Allow-Origin", origin}},
                            std::move(asset.body)};
    if (!asset.cache_control.empty()) response.headers.emplace_back("Cache-Control", asset.cache_control);
    finish_scheme_request(request, std::move(response));
}

}  // namespace

void install_app_scheme(App::Impl& impl) {
    WebKitWebContext* ctx = impl.web_context.get();
    const char* scheme = impl.context.names.app_scheme.c_str();
    webkit_web_context_register_uri_scheme(ctx, scheme, on_app_scheme, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace fw
