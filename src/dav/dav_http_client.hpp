#pragma once
// The one HTTP/1.1 client of the request proxy: libcurl with its redirect
// following, cookie store and content decoding switched off (the request
// logic follows redirects itself and gzip is decoded here, for exactly
// "gzip"), trusting only the compiled-in public roots.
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
#include <utility>
#include <vector>

using DavHeaders = std::vector<std::pair<std::string, std::string>>;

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

class DavHttpClient {
public:
    static std::expected<std::unique_ptr<DavHttpClient>, std::string> create(DavClientConfig config);
    ~DavHttpClient();
    DavHttpClient(const DavHttpClient&) = delete;
    DavHttpClient& operator=(const DavHttpClient&) = delete;

    // Safe to call from several threads at once.
    std::expected<DavHopResponse, DavHopError> send(const DavHop& hop);

private:
    explicit DavHttpClient(DavClientConfig config);
    CurlEasy acquire();
    void release(CurlEasy easy);
    static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock_share(CURL*, curl_lock_data data, void* self);

    DavClientConfig config_;
    // DNS answers and TLS sessions are shared by every handle; connections
    // stay with the handle that opened them, and idle handles are kept so a
    // later request finds a warm connection.
    CurlShare share_;
    std::mutex share_locks_[CURL_LOCK_DATA_LAST];
    std::mutex pool_mutex_;
    std::vector<CurlEasy> idle_;
};

// The shared client of the process, built on the first call (concurrent first
// calls build it once). Fails with "failed to build DAV HTTP client".
std::expected<DavHttpClient*, std::string> dav_http_client();
