#pragma once
// native_dav_request: the page's CalDAV, CardDAV and other HTTP requests,
// sent by the shell with one shared client and redirects followed here.
// Blocking; the channel runs it on a worker thread.
#include "common/json.hpp"
#include "common/url.hpp"
#include "dav/dav_http_client.hpp"

#include <cstdint>
#include <expected>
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

// The request and its redirects, on the given client.
std::expected<NativeHttpResponse, std::string> dav_request(DavHttpClient& client, const DavTarget& target,
                                                           const std::optional<std::map<std::string, std::string>>& headers,
                                                           const std::optional<std::string>& body);

std::expected<NativeHttpResponse, std::string> native_dav_request(
    const std::string& method, const std::string& url,
    const std::optional<std::map<std::string, std::string>>& headers, const std::optional<std::string>& body);
