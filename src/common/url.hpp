#pragma once
// URLs as browsers read them (the WHATWG URL Standard): parse an absolute URL,
// resolve a reference against a base, read its parts and write it back.
// Several commands compare URLs by their written-back form, so two spellings
// of one address ("HTTP://Example.COM:80" and "http://example.com/") must
// come out as the same text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

class Url;

// Fails with a short description of the first fault ("relative URL without a
// base", "empty host", "invalid port number", ...). `base` is consulted only
// when `input` is a relative reference.
std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);

// The default port of a special scheme (http 80, https 443, ws 80, wss 443,
// ftp 21), none for the others.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// http, https, ws, wss, ftp and file: the schemes with a host and a path of
// segments, where a backslash counts as a slash.
bool is_special_scheme(std::string_view scheme);

// A tuple origin; opaque origins (file:, data:, ...) have none.
struct Origin {
    std::string scheme;
    std::string host;    // serialised host
    std::uint16_t port;  // the scheme's default when the URL names none
    bool operator==(const Origin&) const = default;
};

class Url {
public:
    const std::string& scheme() const { return scheme_; }  // lower case, no ':'
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // Serialised host: a lower-case domain, dotted IPv4, "[v6]", an opaque
    // host or "" (file URLs); absent for URLs without an authority.
    const std::optional<std::string>& host() const { return host_; }
    // The port written in the URL, absent when it is the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }
    std::optional<std::uint16_t> port_or_default() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::string path() const;  // "/a/b", or the opaque path
    const std::optional<std::string>& query() const { return query_; }  // without '?'
    const std::optional<std::string>& fragment() const { return fragment_; }  // without '#'

    std::optional<Origin> origin() const;
    // "https://example.com:8443", or "null" for an opaque origin.
    std::string origin_text() const;

    std::string href() const;
    // The address without its fragment, as sent in a request.
    std::string href_without_fragment() const;

private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> segments_;  // or one element holding the opaque path
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

bool same_origin(const Url& a, const Url& b);

// application/x-www-form-urlencoded, as forms and URLSearchParams write it:
// the name/value pairs of a query ("+" is a blank, escapes decoded, invalid
// UTF-8 replaced by U+FFFD), and one name or value written for a query.
// Decodes %XX escapes into bytes; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view query);
std::string form_urlencoded_encode(std::string_view text);

}  // namespace url
