/*
 * Takes a method, URL, headers and body through checks and then a chain of HTTP hops on a
 * DavHttpClient, and reduces the last response to one result. The target is parsed and the
 * caller's headers are checked before a PendingRequest sends its first hop. When a hop's headers
 * arrive, a callback stores the redirect to follow, if there is one, in next_; the hop's
 * completion reads it and either finishes or sends again. Hops of one request run one after
 * another, so its fields serve one hop at a time.
 */
#include "dav/dav_request.hpp"
#include "common/utf8.hpp"
#include "dav/dav_http_syntax.hpp"

#include <algorithm>
#include <future>
#include <memory>

using dav_http::has_header;
using dav_http::is_token;

namespace {

// Counts redirects followed, not requests sent: up to six hops go out, and if the sixth response
// is again a redirect, it is handed to the caller as the result.
constexpr int MAX_REDIRECTS = 5;

// Bytes a header value may carry on the wire: tab, space and visible ASCII;
// anything else (above all CR, LF and NUL) could split or end the header.
bool is_visible_header_value(std::string_view s) {
    // Applied to what comes in, a Location or a response header, and stricter than the check for
    // sending: a value holding the byte 0xE9 fails here but may be sent.
    for (unsigned char c : s)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

// Header values may also carry bytes above 0x7F (obsolete text), but never
// control characters.
bool is_sendable_header_value(std::string_view s) {
    // The bytes must be unsigned: as a signed char, 0xC3 would be negative, count as below 0x20
    // and be refused.
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

// Length in bytes of a Unicode white-space character ending or starting at
// the given end of `s`, or 0.
std::size_t space_length(std::string_view s, bool at_end) {
    // Entries are whole UTF-8 sequences and none begins or ends another, so at most one matches at
    // either end.
    static constexpr std::string_view SPACES[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (auto sp : SPACES)
        if (at_end ? s.ends_with(sp) : s.starts_with(sp)) return sp.size();
    // An empty string ends up here as well, which is what stops the loops in trim_space.
    return 0;
}

// Strips one character per pass. A string of nothing but spaces is used up by the first loop. The
// result points into the argument's bytes and must not outlive them.
std::string_view trim_space(std::string_view s) {
    while (std::size_t n = space_length(s, false)) s.remove_prefix(n);
    while (std::size_t n = space_length(s, true)) s.remove_suffix(n);
    return s;
}

// The URL of the redirect to follow after this response, if any.
std::optional<url::Url> redirect_target(std::uint16_t status, const DavHeaders& headers, const url::Url& current,
                                        int redirects_so_far) {
    if (status < 300 || status > 399) return std::nullopt;
    // Running out of redirects is no error: without a target the body is read and this response
    // becomes the final one.
    if (redirects_so_far >= MAX_REDIRECTS) return std::nullopt;
    // Response names are already in lower case, so a plain comparison will do. The first Location
    // decides, even if it proves unusable and another follows.
    const std::string* location = nullptr;
    for (const auto& [name, value] : headers)
        if (name == "location") {
            location = &value;
            break;
        }
    if (!location || !is_visible_header_value(*location)) return std::nullopt;
    // A Location may be relative, so the current URL goes along to resolve it against.
    auto next = url::parse(*location, &current);
    if (!next || (next->scheme() != "http" && next->scheme() != "https")) return std::nullopt;
    return std::move(*next);
}

// For example a: 1, b: 2, a: 3 comes out as a: 1, a: 3, b: 2. Values that fail the visible check
// are left out, so a name whose values all fail disappears.
NativeHttpResponse build_result(DavHopResponse&& r) {
    NativeHttpResponse out;
    out.status = r.status;
    // Grouped by name in the order names first appear, values in arrival order.
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (const auto& name : names)
        for (const auto& [n, value] : r.headers)
            if (n == name && is_visible_header_value(value)) out.headers.emplace_back(n, value);
    out.body = lossy_utf8(r.body);
    return out;
}

}  // namespace

std::expected<DavTarget, std::string> parse_dav_target(const std::string& method, const std::string& url) {
    auto parsed = url::parse(trim_space(url));
    if (!parsed) return std::unexpected("Invalid DAV URL: " + parsed.error());
    if (parsed->scheme() != "http" && parsed->scheme() != "https")
        return std::unexpected(std::string("DAV URL must use http or https"));
    // " propfind " becomes "PROPFIND". An empty method or one with a space inside fails the token
    // check, and the message quotes the method as it was given.
    std::string m(trim_space(method));
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!is_token(m)) return std::unexpected("Invalid HTTP method '" + method + "': invalid HTTP method");
    return DavTarget{std::move(m), std::move(*parsed)};
}

std::expected<void, std::string> check_caller_headers(const std::map<std::string, std::string>& headers) {
    static constexpr std::string_view FRAMING[] = {"content-length", "transfer-encoding", "host", "connection",
                                                   "keep-alive", "upgrade", "te", "trailer"};
    for (const auto& [name, value] : headers) {
        // The bad name is not quoted in its message. Past this check the name is a plain token, so
        // the messages below can contain it.
        if (!is_token(name)) return std::unexpected(std::string("DAV request failed: invalid HTTP header name"));
        if (!is_sendable_header_value(value))
            return std::unexpected("DAV request failed: invalid HTTP header value for `" + name + "`");
        for (auto framing : FRAMING)
            if (dav_http::same_name(name, framing))
                return std::unexpected("DAV request failed: the header `" + name +
                                       "` sets the message framing or the connection and may not be given");
    }
    return {};
}

namespace {

// One request on its way through its redirects. It keeps itself alive while
// a hop is under way: the hop's completion holds it.
class PendingRequest : public std::enable_shared_from_this<PendingRequest> {
public:
    // Method and URL are copied out of the target, which may be gone before a later hop needs
    // them. The client is only referenced and must outlive the request.
    PendingRequest(DavHttpClient& client, const DavTarget& target, DavHeaders caller, std::optional<std::string> body,
             DavDone done)
        : client_(client), method_(target.method), current_(target.url), caller_(std::move(caller)),
          body_(std::move(body)), done_(std::move(done)) {}

    // Rebuilds sent_ from caller_ each time, so a later hop differs only in its URL and in dropped
    // credentials; method and body are repeated unchanged after a redirect. The hop points into
    // this object, so those fields must stay untouched until hop_ended runs.
    void send_hop() {
        sent_.clear();
        for (const auto& h : caller_) {
            // Credentials meant for one origin never travel to another.
            if (credentials_dropped_ &&
                (dav_http::same_name(h.first, "authorization") || dav_http::same_name(h.first, "cookie")))
                continue;
            sent_.push_back(h);
        }
        // Defaults fill gaps only: a caller's own accept-encoding, say, stands and gzip is not
        // added to it.
        if (!has_header(sent_, "user-agent")) sent_.emplace_back("user-agent", "OrlindeWorkspace/0.1 (DAV)");
        if (!has_header(sent_, "accept")) sent_.emplace_back("accept", "*/*");
        if (!has_header(sent_, "accept-encoding")) sent_.emplace_back("accept-encoding", "gzip");

        // After a redirect next_ still holds a moved-from URL. If it stayed and the callback did
        // not run, hop_ended would take it for a new redirect.
        next_.reset();
        const DavHop hop{method_, &current_, &sent_, &body_, [this](std::uint16_t status, const DavHeaders& headers) {
                             next_ = redirect_target(status, headers, current_, redirects_);
                             return !next_.has_value();
                         }};
        // shared_from_this needs an existing shared_ptr, which is why start_dav_request uses
        // make_shared. The copy in this completion keeps the object alive, and the callback above,
        // which holds a bare `this`, depends on it.
        client_.start(hop, [self = shared_from_this()](DavHopResult r) { self->hop_ended(std::move(r)); });
    }

private:
    // Each path either calls done_ and returns or sends one more hop, so done_ is called once per
    // request.
    void hop_ended(DavHopResult response) {
        if (!response) {
            const auto& e = response.error();
            done_(std::unexpected((e.while_reading_body ? "Failed to read DAV response body: " : "DAV request failed: ") +
                                  e.text));
            return;
        }
        if (!next_) {
            done_(build_result(std::move(*response)));
            return;
        }
        // Must compare before current_ is overwritten. The flag is not cleared again: going from A
        // to B and back to A, the third hop still carries no credentials.
        if (!url::same_origin(current_, *next_)) credentials_dropped_ = true;
        current_ = std::move(*next_);
        ++redirects_;
        send_hop();
    }

    DavHttpClient& client_;
    std::string method_;
    // The URL of the hop under way, also the base for its Location and the origin it is compared
    // with.
    url::Url current_;
    DavHeaders caller_;
    std::optional<std::string> body_;
    DavDone done_;
    int redirects_ = 0;
    bool credentials_dropped_ = false;
    DavHeaders sent_;
    // Written by the header callback, read by hop_ended: a value means follow it, empty means this
    // response is final.
    std::optional<url::Url> next_;
};

}  // namespace

void start_dav_request(DavHttpClient& client, const DavTarget& target,
                       const std::optional<std::map<std::string, std::string>>& headers,
                       const std::optional<std::string>& body, DavDone done) {
    // Every caller header is checked before anything goes out.
    DavHeaders caller;
    if (headers) {
        if (auto r = check_caller_headers(*headers); !r) {
            done(std::unexpected(r.error()));
            return;
        }
        // The map is sorted by name, so headers go out in that order. Names that differ only in
        // case are separate keys, and both are sent.
        caller.assign(headers->begin(), headers->end());
    }
    std::make_shared<PendingRequest>(client, target, std::move(caller), body, std::move(done))->send_hop();
}

// Must not run on the client's transfer thread: get() would block the very thread that has to
// deliver the answer.
std::expected<NativeHttpResponse, std::string> dav_request(DavHttpClient& client, const DavTarget& target,
                                                           const std::optional<std::map<std::string, std::string>>& headers,
                                                           const std::optional<std::string>& body) {
    std::promise<std::expected<NativeHttpResponse, std::string>> result;
    auto future = result.get_future();
    start_dav_request(client, target, headers, body, [&result](auto r) { result.set_value(std::move(r)); });
    return future.get();
}

void native_dav_request(cmd::Done<NativeHttpResponse> done, const std::string& method, const std::string& url,
                        const std::optional<std::map<std::string, std::string>>& headers,
                        const std::optional<std::string>& body) {
    // Checked before the shared client is asked for, so a bad target is reported without building
    // one.
    auto target = parse_dav_target(method, url);
    if (!target) return done(std::unexpected(target.error()));
    auto client = dav_http_client();
    if (!client) return done(std::unexpected("DAV request failed: " + client.error()));
    start_dav_request(**client, *target, headers, body, std::move(done));
}
