/*
 * Catches a browser sign-in on a short-lived HTTP listener bound to the loopback interface. The
 * capture function gets a port, writes it into the start URL, opens the browser, then runs one
 * poll loop over non-blocking connections. Each connection gathers bytes until its request head is
 * whole or its time is up; then it is parsed, answered and closed. The first GET of "/done" ends
 * the loop with the token, error and state its query held. Running out of time is a normal result
 * with `timedOut` set, not a failure.
 */
#include "webviews/oauth_loopback.hpp"
#include "webviews/system_browser.hpp"
#include "common/os_error.hpp"
#include "common/unique_fd.hpp"
#include "common/utf8.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <list>
#include <utility>

const std::string_view OAUTH_SIGNED_IN_PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orlinde Razadozaz</title></head>"
    "<body style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif;text-align:center;"
    "padding-top:64px;color:#1f2933\"><h2>You're signed in</h2>"
    "<p>You can close this tab and return to Orlinde Razadozaz.</p></body></html>";

namespace {

constexpr std::size_t READ_PIECE = 4096;
// Checked after each piece is appended, so a buffer can pass it by up to one piece: 16384 + 4096 =
// 20480 bytes at most.
constexpr std::size_t MAX_REQUEST = 16384;
// Each connection gets this long, in all, to send its request.
constexpr std::chrono::seconds CONNECTION_DEADLINE{5};
// Connections read at once; more wait in the listen queue.
constexpr std::size_t MAX_CONNECTIONS = 16;

using Clock = std::chrono::steady_clock;

// One accepted socket and the bytes it has sent so far. The deadline is fixed at accept and does
// not move when bytes arrive, so a peer that sends slowly cannot keep its slot longer.
struct Connection {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string bytes;
    bool done = false;
};

// On a match sets `length` to the blank's size in bytes: 1 for a space, 3 for U+2003. Otherwise
// `length` is left alone, so the caller's 1 stands. `at` must be below text.size().
bool is_white_space(std::string_view text, std::size_t at, std::size_t& length) {
    // ASCII blanks and the Unicode white space that a lossy decode can leave.
    static constexpr std::string_view WIDE[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
                                                "\u3000"};
    const char c = text[at];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    for (std::string_view w : WIDE)
        if (text.substr(at, w.size()) == w) {
            length = w.size();
            return true;
        }
    return false;
}

// The words are views into `text`, which must outlive them. A run of blanks yields no empty word;
// `start` is npos while between words.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        if (is_white_space(text, i, len)) {
            if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        // Stepping one byte at a time through a longer character is fine: the wide blanks begin
        // with a UTF-8 lead byte, which cannot match a continuation byte.
        i += len;
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // With MSG_NOSIGNAL a closed peer gives an error here; without it SIGPIPE could end the
        // whole process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads what is there without blocking; marks the connection done when the
// request head is complete, the peer stopped, or it failed.
void read_available(Connection& c) {
    char buf[READ_PIECE];
    while (!c.done) {
        const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
        if (n > 0) {
            c.bytes.append(buf, static_cast<std::size_t>(n));
            if (oauth_request_complete(c.bytes)) c.done = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing more for now: the connection stays in the list and is tried again after the next
        // poll.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Reached when the peer has closed its side (0) or on a real error; what arrived is still
        // parsed and answered.
        c.done = true;
    }
}

// Answers a finished connection; returns what it brought when it was the return.
std::optional<OauthLoopbackResult> answer(Connection& c) {
    const OauthReturn got = read_oauth_return(c.bytes);
    // The answer is small enough for the socket buffer; give it a bounded try.
    const int flags = fcntl(c.fd.get(), F_GETFL);
    // The socket was accepted non-blocking, where a full buffer would fail with EAGAIN and cut the
    // page short. Blocking with a send timeout waits instead, and once that passes send_all gives
    // up.
    if (flags >= 0) fcntl(c.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    const timeval send_timeout{5, 0};
    setsockopt(c.fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    send_all(c.fd.get(), oauth_http_answer(got.is_return));
    if (!got.is_return) return std::nullopt;
    return OauthLoopbackResult{got.token, got.error, false, got.state};
}

}  // namespace

std::chrono::seconds oauth_wait_time(std::uint64_t timeout_secs) {
    // 0 becomes 10 and 3600 becomes 600. Clamping before the conversion also keeps a huge count
    // out of the signed seconds type.
    return std::chrono::seconds(std::clamp<std::uint64_t>(timeout_secs, 10, 600));
}

std::string with_return_to(const url::Url& start, std::string_view return_to) {
    std::string out = start.href_without_fragment();
    // No query gets "?", a query "a=1" gets "&", and a bare "?" gets nothing more, so each case
    // ends in one well-formed `returnTo` pair.
    if (!start.query()) out += '?';
    else if (!start.query()->empty()) out += '&';
    out += "returnTo=" + url::form_urlencoded_encode(return_to);
    if (start.fragment()) out += "#" + *start.fragment();
    return out;
}

bool oauth_request_complete(std::string_view bytes) {
    // The blank line ends the head. All that is needed stands in the first line, so no body is
    // waited for.
    return bytes.size() > MAX_REQUEST || bytes.find("\r\n\r\n") != std::string_view::npos;
}

OauthReturn read_oauth_return(std::string_view request_bytes) {
    const std::string text = lossy_utf8(request_bytes);
    // `line`, `words` and `method` all point into `text`, so it must stay alive and unchanged
    // until the method check below.
    std::string_view line(text);
    if (const auto lf = line.find('\n'); lf != std::string_view::npos) line = line.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = split_white_space(line);
    const std::string_view method = words.empty() ? std::string_view() : words[0];
    const std::string target = words.size() > 1 ? std::string(words[1]) : std::string("/");
    OauthReturn out;
    // The target is normally just a path and query, so a host is put before it to make it parse.
    // "GET /done?auth_token=t1&state=s1 HTTP/1.1" gives the path "/done", token "t1" and state
    // "s1".
    const auto parsed = url::parse("http://127.0.0.1" + target);
    if (!parsed) return out;
    out.is_return = method == "GET" && parsed->path() == "/done";
    // "/done" without a query is still the return: it ends the wait with all three fields empty.
    if (!out.is_return || !parsed->query()) return out;
    for (auto& [key, value] : url::form_urlencoded_parse(*parsed->query())) {
        if (key == "auth_token") out.token = std::move(value);
        else if (key == "auth_error") out.error = std::move(value);
        else if (key == "state") out.state = std::move(value);
    }
    return out;
}

std::string oauth_http_answer(bool is_return) {
    const std::string_view body = is_return ? OAUTH_SIGNED_IN_PAGE : std::string_view("Not Found");
    const std::string_view status = is_return ? "200 OK" : "404 Not Found";
    const std::string_view type = is_return ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
    std::string out = "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

std::expected<OauthLoopbackResult, std::string> native_oauth_loopback_capture(const std::string& start_url,
                                                                              std::uint64_t timeout_secs) {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return std::unexpected("could not start loopback listener: " + os_error(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back. Listening starts
    // before the browser opens, so a quick return waits in the queue instead of being refused.
    addr.sin_port = 0;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener.get(), 16) != 0)
        return std::unexpected("could not start loopback listener: " + os_error(errno));
    socklen_t len = sizeof addr;
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return std::unexpected("could not read loopback port: " + os_error(errno));
    const std::string return_to = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/done";

    const auto start = url::parse(start_url);
    if (!start) return std::unexpected("invalid start URL: " + start.error());
    if (start->scheme() != "http" && start->scheme() != "https") return std::unexpected("start URL must be http or https");
    if (auto opened = open_url_in_system_browser(with_return_to(*start, return_to)); !opened) return std::unexpected(opened.error());

    // The accept loop below runs until the queue is empty; on a blocking listener its last call
    // would hang there.
    const int flags = fcntl(listener.get(), F_GETFL);
    if (flags < 0 || fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::unexpected("loopback listener config failed: " + os_error(errno));

    // Stray or slow connections are answered 404 or dropped at their own
    // deadline while the wait goes on; only the browser's return ends it.
    const auto deadline = Clock::now() + oauth_wait_time(timeout_secs);
    std::list<Connection> connections;
    for (;;) {
        const auto now = Clock::now();
        const bool accepting = now < deadline;
        // After the deadline no one new is accepted, but open connections may still finish within
        // their own time, so the wait can outlast the timeout by some seconds.
        if (!accepting && connections.empty()) return OauthLoopbackResult{std::nullopt, std::nullopt, true, std::nullopt};

        std::vector<pollfd> fds;
        // When the list is full the listener is left out; otherwise a queued connection would wake
        // poll again and again with no slot to take it.
        if (accepting && connections.size() < MAX_CONNECTIONS) fds.push_back({listener.get(), POLLIN, 0});
        auto next = accepting ? deadline : Clock::time_point::max();
        for (const auto& c : connections) {
            fds.push_back({c.fd.get(), POLLIN, 0});
            next = std::min(next, c.deadline);
        }
        // Rounded up so that 0.4 ms left waits 1 ms instead of spinning on 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000))) < 0 && errno != EINTR)
            return std::unexpected("loopback accept failed: " + os_error(errno));

        if (accepting) {
            for (;;) {
                if (connections.size() >= MAX_CONNECTIONS) break;
                const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) break;
                    return std::unexpected("loopback accept failed: " + os_error(errno));
                }
                connections.push_back({UniqueFd(fd), Clock::now() + CONNECTION_DEADLINE, {}, false});
            }
        }
        const auto after = Clock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            // The poll results are not consulted: each connection is tried, and one with nothing
            // to read returns at once.
            read_available(*it);
            if (!it->done && after < it->deadline) {
                ++it;
                continue;
            }
            // A request cut short by its deadline is judged on what arrived.
            if (auto result = answer(*it)) return *result;
            it = connections.erase(it);
        }
    }
}
