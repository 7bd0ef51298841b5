// The local-file protocol: "<local file scheme>://localhost/<percent-encoded
// path>" lets our own pages show images, audio and video from the user's files.
#include "framework/local_files.hpp"
#include "framework/app_impl.hpp"
#include "common/numbers.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// 8 MiB, the most one range answer holds in memory. For a 20 MiB file, "bytes=0-" is answered with
// bytes 0-8388607, and Content-Range tells the client where to continue.
constexpr std::uint64_t MAX_RANGE_CHUNK = 8u << 20;

// With a null buffer realpath allocates the result with malloc, hence std::free as the deleter. It
// fails for a path that does not exist, so a missing file or scope gives nothing.
std::optional<std::string> real_path(const std::string& path) {
    const Owned<char, std::free> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

// Decoding comes before resolving, so an escaped ".." is already plain when realpath removes it
// and the scope test sees the final location. The path arrives with its own leading slash encoded:
// "%2Fhome%2Fa.png" becomes "/home/a.png".
std::optional<std::string> resolve_local_file(std::string_view url_path, std::string_view scope) {
    glib::CharPtr decoded(g_uri_unescape_string(std::string(url_path).c_str(), nullptr));
    // Null means a malformed escape or an encoded zero byte, which would otherwise cut the path
    // short.
    if (!decoded) return std::nullopt;
    std::string path = decoded.get();
    if (path.empty() || path[0] != '/') return std::nullopt;
    auto real = real_path(path);
    auto root = real_path(std::string(scope));
    if (!real || !root) return std::nullopt;
    // The prefix built below would be "//" for this root, which no resolved path starts with, so
    // every file would be refused.
    if (*root == "/") return real;
    // The added slash makes the match end at a directory boundary: scope "/home/ann" covers
    // "/home/ann/x" but not "/home/anna/x".
    if (*real != *root && !real->starts_with(*root + "/")) return std::nullopt;
    return real;
}

// Nothing means the header is not honoured: on_local_file then sends the whole file with status
// 200. That covers lists of ranges, starts past the end and empty files.
std::optional<ByteRange> parse_range(std::string_view header, std::uint64_t size) {
    constexpr std::string_view PREFIX = "bytes=";
    if (!header.starts_with(PREFIX) || size == 0) return std::nullopt;
    std::string_view spec = header.substr(PREFIX.size());
    if (spec.find(',') != std::string_view::npos) return std::nullopt;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
    if (a.empty()) {
        auto n = parse_u64(b);
        if (!n || *n == 0) return std::nullopt;
        // The last n bytes: for size 1000, "bytes=-200" gives 800-999. The min keeps the
        // subtraction from wrapping, so "bytes=-5000" gives 0-999.
        return ByteRange{size - std::min(*n, size), size - 1};
    }
    auto first = parse_u64(a);
    // With first below size, the clamped end can never fall before the start.
    if (!first || *first >= size) return std::nullopt;
    std::uint64_t last = size - 1;
    if (!b.empty()) {
        auto l = parse_u64(b);
        if (!l || *l < *first) return std::nullopt;
        // An end past the file is clamped: "bytes=900-5000" of 1000 bytes gives 900-999.
        last = std::min(*l, size - 1);
    }
    return ByteRange{*first, last};
}

namespace {

// A user's file is shown, never run: an HTML or SVG document from here gets
// no script and no origin of its own, so it cannot read other files through
// this scheme (its requests would carry an opaque origin, refused below).
constexpr const char* SANDBOX_POLICY = "sandbox";

// Finishes the request, so callers return straight after it.
void refuse(WebKitURISchemeRequest* request, int status, const char* text) {
    finish_scheme_request(request,
                          {status, {{"Content-Type", "text/plain"}, {"Content-Security-Policy", SANDBOX_POLICY}}, text});
}

// Requests from any page but the app's own are refused. A request the
// engine sends without an Origin header (an image, a frame's document) comes
// from the page of an app window, checked before.
bool from_app_origin(const App::Impl& impl, WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    return !origin || impl.origin == origin;
}

// Checks who is asking before it touches the file system, then the scope, then the kind of file,
// and only then opens it. Each way out finishes the request once, through refuse() or the response
// at the end.
void on_local_file(WebKitURISchemeRequest* request, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    // Only the app's own windows may read the user's files this way; pages
    // in other webviews are not ours.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!view || !is_app_window(impl, impl.app->webview_label(view))) return refuse(request, 403, "forbidden");
    if (!from_app_origin(impl, request)) return refuse(request, 403, "forbidden");

    const char* path = webkit_uri_scheme_request_get_path(request);
    auto real = resolve_local_file(path && path[0] == '/' ? path + 1 : "", impl.context.local_file_scope);
    // A file that does not exist also ends here, because it cannot be resolved. The page gets the
    // same answer as for a file outside the scope and cannot tell the two apart.
    if (!real) return refuse(request, 403, "forbidden");
    struct stat st{};
    // Directories, pipes and devices stop here; opening a pipe could block, and only a regular
    // file's size is usable as the length below.
    if (stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(request, 404, "not found");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    auto file = glib::adopt(g_file_new_for_path(real->c_str()));
    auto stream = glib::adopt(G_INPUT_STREAM(g_file_read(file.get(), nullptr, nullptr)));
    if (!stream) return refuse(request, 404, "not found");

    // No data is passed, so the type is guessed from the file name alone.
    glib::CharPtr guessed(g_content_type_guess(real->c_str(), nullptr, 0, nullptr));
    glib::CharPtr mime(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
    const char* type = mime ? mime.get() : "application/octet-stream";

    Owned<SoupMessageHeaders, soup_message_headers_unref> owned_headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    SoupMessageHeaders* headers = owned_headers.get();
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    soup_message_headers_append(headers, "Content-Security-Policy", SANDBOX_POLICY);
    // The scheme is registered as CORS-enabled, so the app's page needs this header to read the
    // answer from a script.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", impl.origin.c_str());

    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    auto range = range_header ? parse_range(range_header, size) : std::nullopt;
    glib::ObjectPtr<WebKitURISchemeResponse> response;
    if (range) {
        // Media elements ask for pieces; answer each from memory, bounded.
        const std::uint64_t last = std::min(range->last, range->first + MAX_RANGE_CHUNK - 1);
        // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes.
        std::string chunk(static_cast<std::size_t>(last - range->first + 1), '\0');
        gsize got = 0;
        if (!g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(range->first), G_SEEK_SET, nullptr, nullptr) ||
            !g_input_stream_read_all(stream.get(), chunk.data(), chunk.size(), &got, nullptr, nullptr)) {
            return refuse(request, 500, "read failed");
        }
        // Fewer bytes arrive if the file shrank after stat, so the body, Content-Range and the
        // length all follow what was read.
        chunk.resize(got);
        const std::string content_range = "bytes " + std::to_string(range->first) + "-" +
                                          std::to_string(range->first + got - 1) + "/" + std::to_string(size);
        soup_message_headers_append(headers, "Content-Range", content_range.c_str());
        // g_bytes_new copies the chunk, so the response does not depend on the local string after
        // this function returns.
        glib::BytesPtr bytes(g_bytes_new(chunk.data(), chunk.size()));
        auto memory = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        response = glib::adopt(webkit_uri_scheme_response_new(memory.get(), static_cast<gint64>(got)));
        webkit_uri_scheme_response_set_status(response.get(), 206, nullptr);
    } else {
        // The open file itself is the body, so the engine reads it as it goes and a large file is
        // not held in memory here.
        response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
        webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    }
    // Must come before the release below, after which the headers belong to the response.
    soup_message_headers_set_content_type(headers, type, nullptr);
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), owned_headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

// The context keeps a bare pointer to impl with no destroy callback, so impl must outlive any
// request on this scheme. Registering it as secure keeps its files from being blocked as mixed
// content on secure pages.
void install_local_file_scheme(App::Impl& impl) {
    WebKitWebContext* ctx = impl.web_context.get();
    const char* scheme = impl.context.names.local_file_scheme.c_str();
    webkit_web_context_register_uri_scheme(ctx, scheme, on_local_file, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace fw
