#pragma once
// The one HTTP/1.1 client of the request proxy: libcurl with its redirect
// following, cookie store and content decoding switched off (the request
// logic follows redirects itself and gzip is decoded here, for exactly
// "gzip"), trusting only the compiled-in public roots. One thread runs every
// transfer in one multi handle.
#include "common/url.hpp"
#include "dav/dav_curl.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using DavHeaders = std::vector<std::pair<std::string, std::string>>;

// Bodies are held whole in memory (and a small gzip body may inflate a
// thousandfold): past this many bytes, decoded or not, reading stops.
inline constexpr std::size_t DAV_MAX_BODY = 256u << 20;

// Proxies from HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY; each is read
// in lower case first, then in upper case, and an empty value counts as unset.
struct DavProxySettings {
    std::string http;
    std::string https;
    std::string all;
    std::string no_proxy;

    static DavProxySettings from_environment();
    // The proxy for a request to a URL of this scheme, or "" for none.
    const std::string& for_scheme(std::string_view scheme) const;
};

struct DavClientConfig {
    std::string roots_pem;  // the only trusted roots, concatenated PEM
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    // A transfer that moves no byte either way for this long fails.
    std::chrono::milliseconds stall_timeout{std::chrono::seconds(120)};
    // A body, decoded or not, stops being read past this many bytes.
    std::size_t max_body = DAV_MAX_BODY;
    DavProxySettings proxies;

    static DavClientConfig with_roots(std::span<const std::string_view> roots);
};

// One request on the wire, as the request logic hands it over: every header
// already decided (names and values checked), the body sent as is.
struct DavHop {
    std::string_view method;  // upper-case token
    const url::Url* url;
    const DavHeaders* headers;
    const std::optional<std::string>* body;
    // Asked once the final response's headers are in: false discards the
    // body unread (a redirect that will be followed).
    std::function<bool(std::uint16_t status, const DavHeaders& headers)> wants_body;
};

struct DavHopResponse {
    std::uint16_t status = 0;
    // Lower-case names, values trimmed, raw bytes, in arrival order; without
    // content-encoding and content-length when the body was gunzipped.
    DavHeaders headers;
    std::string body;  // raw bytes, decoded from gzip when so encoded
};

struct DavHopError {
    bool while_reading_body = false;  // the headers had arrived
    std::string text;
};

using DavHopResult = std::expected<DavHopResponse, DavHopError>;

class DavHttpClient {
public:
    static std::expected<std::unique_ptr<DavHttpClient>, std::string> create(DavClientConfig config);
    // Ends the transfer thread; transfers still under way end with an error.
    ~DavHttpClient();
    DavHttpClient(const DavHttpClient&) = delete;
    DavHttpClient& operator=(const DavHttpClient&) = delete;

    // Starts one hop from any thread. Every transfer runs on the client's one
    // transfer thread, so a slow server holds no thread of anyone else's;
    // `done` is called there once the hop ends (or at once, on the calling
    // thread, when it cannot be set up). What the hop points to must live
    // until then.
    void start(const DavHop& hop, std::function<void(DavHopResult)> done);
    // The same, waiting for the end; never to be called from a `done`.
    DavHopResult send(const DavHop& hop);

    struct Transfer;

private:
    explicit DavHttpClient(DavClientConfig config);
    void loop();

    DavClientConfig config_;
    // DNS answers and TLS sessions are shared by every transfer; connections
    // stay open in the multi handle for later requests.
    CurlShare share_;
    CurlMulti multi_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

// The shared client of the process, built on the first call (concurrent first
// calls build it once). Fails with "failed to build DAV HTTP client".
std::expected<DavHttpClient*, std::string> dav_http_client();
