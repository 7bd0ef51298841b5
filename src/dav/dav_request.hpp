#pragma once
// native_dav_request: the page's CalDAV, CardDAV and other HTTP requests,
// sent by the shell with one shared client and redirects followed here. The
// command answers when the request ends; no thread waits for it meanwhile.
#include "common/command.hpp"
#include "common/json.hpp"
#include "common/url.hpp"
#include "dav/dav_http_client.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct NativeHttpResponse {
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // lower-case names, grouped
    std::string body;
};
ORLINDE_RECORD(NativeHttpResponse, status, headers, body)

struct DavTarget {
    std::string method;  // trimmed, upper case
    url::Url url;
};

// Checks the URL (absolute, http or https) before the method.
std::expected<DavTarget, std::string> parse_dav_target(const std::string& method, const std::string& url);

// Headers that decide the message's framing or the connection belong to the
// client: a caller's Content-Length could leave a request hanging, a Host
// send it to another site on the same connection.
std::expected<void, std::string> check_caller_headers(const std::map<std::string, std::string>& headers);

using DavDone = std::function<void(std::expected<NativeHttpResponse, std::string>)>;

// The request and its redirects, on the given client: starts it and returns;
// `done` is called once it ends, on the client's transfer thread (or at once,
// on the calling thread, when the request is refused before anything is sent).
void start_dav_request(DavHttpClient& client, const DavTarget& target,
                       const std::optional<std::map<std::string, std::string>>& headers,
                       const std::optional<std::string>& body, DavDone done);

// The same, waiting for the end.
std::expected<NativeHttpResponse, std::string> dav_request(DavHttpClient& client, const DavTarget& target,
                                                           const std::optional<std::map<std::string, std::string>>& headers,
                                                           const std::optional<std::string>& body);

// The command: checks the target, then runs the request on the shared client.
void native_dav_request(cmd::Done<NativeHttpResponse> done, const std::string& method, const std::string& url,
                        const std::optional<std::map<std::string, std::string>>& headers,
                        const std::optional<std::string>& body);
