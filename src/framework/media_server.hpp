#pragma once
// Audio and video for our own pages over loopback HTTP. WebKitGTK's media
// player does not read from custom URI schemes, so the page's media elements
// get "http://127.0.0.1:<port>/<token>/<percent-encoded path>" instead. The
// token is drawn at every launch and only our own pages learn it; files are
// streamed from disk, never read whole into memory.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

struct MediaRequestHead {
    std::string method;
    std::string target;
    std::string host;
    std::string range;  // the Range header, "" when absent
    bool has_range = false;
};

// Reads the request line and the headers we care about; nothing when malformed.
std::optional<MediaRequestHead> parse_media_request_head(std::string_view head);

// The still percent-encoded file path of "/<token>/<path>", when the token matches.
std::optional<std::string> media_target_path(std::string_view target, std::string_view token);

// The content type of an audio or video file by its extension; nothing for
// any other file, which the server then refuses.
std::optional<std::string> media_content_type(std::string_view path);

class MediaServer {
public:
    // Listens on 127.0.0.1 at a free port; serves media files below `scope`.
    // `allow_origin` is sent back so our page may also fetch ranges itself.
    static std::expected<std::unique_ptr<MediaServer>, std::string> start(std::string scope, std::string allow_origin);
    ~MediaServer();
    MediaServer(const MediaServer&) = delete;
    MediaServer& operator=(const MediaServer&) = delete;

    // "http://127.0.0.1:<port>/<token>"
    std::string base_url() const;
    int port() const;
    const std::string& token() const;

    struct State;

private:
    explicit MediaServer(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace fw
