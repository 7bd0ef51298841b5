// The loopback media listener. One accept thread, one short-lived thread per
// connection (bounded), one response per connection ("Connection: close"):
// media players reconnect with a Range for every seek anyway.
#include "framework/media_server.hpp"
#include "framework/local_files.hpp"
#include "framework/media_admission.hpp"
#include "common/unique_fd.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace fw {

namespace {

// Serves media files to local players over loopback HTTP, one request per connection. start()
// draws the token, binds a free port and starts accept_loop(), which asks the admission table for
// a place and hands each socket to a detached thread. There serve() reads the head, checks host,
// token, method, path and file type in that order, and then streams the file or the asked range.
// The threads share one State through a shared_ptr, so it lives until the last of them is done;
// its mutex covers the admission table and the socket map.
constexpr std::size_t MAX_HEAD = 16 * 1024;
// A paused player stops reading; its connection gives up after this long and
// the player asks again with a Range when it resumes.
constexpr int SEND_TIMEOUT_S = 120;

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower() is undefined for negative values other than EOF, and a byte above 127 may be a
    // negative char, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Gives 48 hex digits from 24 random bytes, or nothing when the generator fails; start() then
// gives up rather than run with a weak token.
std::optional<std::string> draw_token() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xAF becomes "af".
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

}  // namespace

// Expects the head as read_head() cuts it, with a line break after the last header and no blank
// line. Any line it cannot split makes the whole head malformed, which serve() answers with 400.
std::optional<MediaRequestHead> parse_media_request_head(std::string_view head) {
    MediaRequestHead out;
    auto line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view line = head.substr(0, line_end);
    auto sp1 = line.find(' ');
    // Without a first space there is nothing to search after, so sp2 becomes npos too and the next
    // check covers both cases.
    auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || !line.substr(sp2 + 1).starts_with("HTTP/1.")) return std::nullopt;
    out.method = std::string(line.substr(0, sp1));
    // For "GET /t/a.mp3 HTTP/1.1" the spaces are at 3 and 12, so the target is the 8 characters
    // from 4. A target with a raw space has already failed above, because the text after the
    // second space does not start with "HTTP/1.".
    out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    if (out.method.empty() || out.target.empty()) return std::nullopt;
    std::string_view rest = head.substr(line_end + 2);
    while (!rest.empty()) {
        auto end = rest.find("\r\n");
        // A last line without a line break has end at npos; substr then takes all that remains,
        // and rest becomes empty, which ends the loop.
        std::string_view header = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (header.empty()) break;
        auto colon = header.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string name = lower(trim(header.substr(0, colon)));
        const std::string_view value = trim(header.substr(colon + 1));
        // With no Host header the field stays empty, which can never equal the server's own host,
        // so serve() refuses the request.
        if (name == "host") out.host = std::string(value);
        else if (name == "range") {
            // Two Range headers would be ambiguous; refuse rather than guess.
            if (out.has_range) return std::nullopt;
            out.range = std::string(value);
            // Kept apart from the value so that an empty Range header still counts as present and
            // goes to parse_range().
            out.has_range = true;
        }
    }
    return out;
}

// Takes "/<token>/<path>" apart without decoding it. With the token "abc", "/abc/home/x.mp3?t=5"
// gives "home/x.mp3": the slash after the token is not part of the result.
std::optional<std::string> media_target_path(std::string_view target, std::string_view token) {
    if (target.empty() || target[0] != '/' || token.empty()) return std::nullopt;
    target.remove_prefix(1);
    auto slash = target.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view given = target.substr(0, slash);
    // The lengths must match first, since CRYPTO_memcmp reads token.size() bytes from both sides.
    // Its running time does not depend on where the bytes differ, so it does not tell how much of
    // a guess was right.
    if (given.size() != token.size() || CRYPTO_memcmp(given.data(), token.data(), token.size()) != 0)
        return std::nullopt;
    std::string_view path = target.substr(slash + 1);
    // This works on the encoded text, so a "?" or "#" belonging to a file name must arrive as %3F
    // or %23 to survive the cut.
    if (auto query = path.find_first_of("?#"); query != std::string_view::npos) path = path.substr(0, query);
    if (path.empty()) return std::nullopt;
    return std::string(path);
}

std::optional<std::string> media_content_type(std::string_view path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot in a folder name is no extension: in "/a.b/song" the dot at 2 lies before the slash at
    // 5-1, so there is no type.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string ext = lower(path.substr(dot + 1));
    // This table is also the list of what may be served: serve() answers 403 for an extension that
    // is not in it. Keys must be lower case, as the extension is lowered before the comparison.
    static const std::pair<const char*, const char*> TYPES[] = {
        {"mp3", "audio/mpeg"},   {"wav", "audio/wav"},        {"flac", "audio/flac"},  {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},    {"opus", "audio/ogg"},       {"m4a", "audio/mp4"},    {"aac", "audio/aac"},
        {"wma", "audio/x-ms-wma"}, {"webm", "video/webm"},   {"mp4", "video/mp4"},    {"m4v", "video/mp4"},
        {"ogv", "video/ogg"},    {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"},
    };
    for (const auto& [e, type] : TYPES)
        if (ext == e) return std::string(type);
    return std::nullopt;
}

// The strings and the port are set before the accept thread starts and do not change afterwards,
// so the threads read them without the mutex.
struct MediaServer::State {
    std::string scope;
    std::string allow_origin;
    std::string token;
    std::string host;  // "127.0.0.1:<port>"
    int port = 0;
    UniqueFd listener;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    // Guards the admission table and the sockets of the admitted connections,
    // which a newcomer may have to close from the accept thread.
    std::mutex mutex;
    MediaAdmission admission;
    // Descriptors are only borrowed here; the connection's thread owns them. An entry must go
    // before its descriptor is closed, or an eviction could shut down an unrelated socket that got
    // the same number.
    std::unordered_map<MediaAdmission::Id, int> sockets;
};

namespace {

// Loops because send() may take only part of the data. False means the peer is gone or the send
// timeout ran out; the connection is then of no more use.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The reason doubles as the body, so a 404 sends "Not Found" with length 9. Each line in `extra`
// must end with its own line break, because the blank line that ends the head follows directly.
void answer(int fd, const MediaServer::State& state, int status, const char* reason, std::string_view extra = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + (status == 204 ? "No Content" : reason) +
                       "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(std::string_view(reason).size()) +
                       "\r\nConnection: close\r\nCache-Control: no-store\r\nAccess-Control-Allow-Origin: " +
                       state.allow_origin + "\r\n" + std::string(extra) + "\r\n" + reason;
    send_all(fd, head);
}

// The request's head, read before `deadline`: a peer that trickles bytes
// keeps no place longer than that.
std::optional<std::string> read_head(int fd, MediaAdmission::Clock::time_point deadline) {
    std::string buffer;
    char chunk[2048];
    // The size is checked before each read, so a head can pass the limit by almost one chunk:
    // 16383 bytes plus 2048 is the most the buffer holds.
    while (buffer.size() < MAX_HEAD) {
        // Worked out anew on each round, so the waits together stay within the deadline. Rounding
        // up keeps a last 0.4 ms as a wait of 1 ms instead of counting it as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - MediaAdmission::Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // Searching the whole buffer finds an end mark split over two reads. Adding 2 keeps the
        // line break of the last header, which the parser needs when the request line stands
        // alone; anything after the blank line is dropped.
        if (auto end = buffer.find("\r\n\r\n"); end != std::string::npos) return buffer.substr(0, end + 2);
    }
    return std::nullopt;
}

void serve(int fd, MediaServer::State& state, MediaAdmission::Id id, MediaAdmission::Clock::time_point deadline) {
    auto raw = read_head(fd, deadline);
    // A timeout, a closed peer or an oversized head gets no answer; the caller just ends the
    // connection.
    if (!raw) return;
    {
        std::lock_guard lock(state.mutex);
        // Done before parsing and file work, so that a newcomer cannot push out a request that is
        // already being answered.
        state.admission.request_complete(id);
    }
    auto head = parse_media_request_head(*raw);
    if (!head) return answer(fd, state, 400, "Bad Request");
    // Only the address we handed out: a page elsewhere that points some name
    // at 127.0.0.1 still cannot reach us under that name.
    if (head->host != state.host) return answer(fd, state, 403, "Forbidden");
    auto encoded = media_target_path(head->target, state.token);
    if (!encoded) return answer(fd, state, 404, "Not Found");
    // Our page reads tags with a Range fetch, which asks first.
    if (head->method == "OPTIONS")
        return answer(fd, state, 204, "",
                      "Access-Control-Allow-Methods: GET, HEAD\r\nAccess-Control-Allow-Headers: Range\r\n"
                      "Access-Control-Max-Age: 600\r\n");
    if (head->method != "GET" && head->method != "HEAD") return answer(fd, state, 405, "Method Not Allowed");
    auto real = resolve_local_file(*encoded, state.scope);
    if (!real) return answer(fd, state, 403, "Forbidden");
    // The type is taken from the resolved path, not from the request, so it is the extension of
    // the file about to be opened that counts.
    auto type = media_content_type(*real);
    if (!type) return answer(fd, state, 403, "Forbidden");
    UniqueFd file(::open(real->c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    // Asking the open descriptor rather than the path ties size and kind to the very file that is
    // sent. A folder named "x.mp3" ends here with 404.
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return answer(fd, state, 404, "Not Found");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // Both ends are inclusive. For an empty file size - 1 would wrap round to the largest 64-bit
    // number, hence the test.
    std::uint64_t first = 0, last = size ? size - 1 : 0;
    std::string status = "200 OK";
    std::string extra;
    if (head->has_range) {
        auto range = parse_range(head->range, size);
        if (!range)
            return answer(fd, state, 416, "Range Not Satisfiable", "Content-Range: bytes */" + std::to_string(size) + "\r\n");
        first = range->first;
        last = range->last;
        status = "206 Partial Content";
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) + "\r\n";
    }
    // Bytes 200 to 499 make 300, so one is added.
    const std::uint64_t length = size ? last - first + 1 : 0;
    const std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + *type +
                                 "\r\nContent-Length: " + std::to_string(length) +
                                 "\r\nAccept-Ranges: bytes\r\nConnection: close\r\nCache-Control: no-store"
                                 "\r\nX-Content-Type-Options: nosniff\r\nAccess-Control-Expose-Headers: Content-Range"
                                 "\r\nAccess-Control-Allow-Origin: " +
                                 state.allow_origin + "\r\n" + extra + "\r\n";
    if (!send_all(fd, response) || head->method == "HEAD") return;
    // sendfile() advances this offset itself; the loop only has to count what is left.
    off_t offset = static_cast<off_t>(first);
    std::uint64_t left = length;
    while (left > 0 && !state.stopping.load()) {
        // At most 1 MiB per call, so that the stop flag is looked at between steps even in a long
        // film.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 20));
        ssize_t n = ::sendfile(fd, file.get(), &offset, step);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file has become shorter than announced. Returning closes the connection
        // before Content-Length is reached, which shows the player that the body is incomplete.
        if (n <= 0) return;
        left -= static_cast<std::uint64_t>(n);
    }
}

// Runs before the connection's thread closes its socket. For an evicted connection the map entry
// is already gone, and erasing it again does nothing.
void release(MediaServer::State& state, MediaAdmission::Id id) {
    std::lock_guard lock(state.mutex);
    state.admission.release(id);
    state.sockets.erase(id);
}

void accept_loop(std::shared_ptr<MediaServer::State> state) {
    while (!state->stopping.load()) {
        sockaddr_in peer{};
        socklen_t peer_len = sizeof peer;
        int fd = ::accept4(state->listener.get(), reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
            // This is also the normal way out: the destructor shuts the listener down and the
            // blocked accept fails.
            return;
        }
        UniqueFd conn(fd);
        if (state->stopping.load()) return;
        timeval snd{SEND_TIMEOUT_S, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
        char address[INET_ADDRSTRLEN] = "";
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        // One reading serves both as the admission time and as the start of the request deadline.
        const auto now = MediaAdmission::Clock::now();
        MediaAdmission::Decision decision;
        {
            // Eviction, admission and the new map entry form one step under the lock. The new
            // thread starts only afterwards, so its release() cannot come before the entry exists.
            std::lock_guard lock(state->mutex);
            decision = state->admission.admit(address, now);
            if (decision.evicted) {
                // Its thread sees the end of the stream and closes it.
                if (auto it = state->sockets.find(*decision.evicted); it != state->sockets.end()) {
                    ::shutdown(it->second, SHUT_RDWR);
                    state->sockets.erase(it);
                }
            }
            if (decision.admitted) state->sockets.emplace(*decision.admitted, fd);
        }
        if (!decision.admitted) {
            answer(fd, *state, 503, "Service Unavailable");
            continue;
        }
        const MediaAdmission::Id id = *decision.admitted;
        const auto deadline = now + state->admission.limits().request_deadline;
        try {
            // Nothing joins this thread; its own copy of the shared_ptr keeps State alive, even
            // after the MediaServer is destroyed.
            std::thread([state, id, deadline, conn = std::move(conn)]() mutable {
                serve(conn.get(), *state, id, deadline);
                release(*state, id);
                ::shutdown(conn.get(), SHUT_RDWR);
            }).detach();
        } catch (const std::system_error&) {
            // No thread will run to give the place back, so it is done here; otherwise it would
            // stay taken for good.
            release(*state, id);
        }
    }
}

}  // namespace

MediaServer::MediaServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<MediaServer>, std::string> MediaServer::start(std::string scope, std::string allow_origin) {
    auto state = std::make_shared<State>();
    auto token = draw_token();
    if (!token) return std::unexpected("media server: no random token");
    state->token = std::move(*token);
    state->scope = std::move(scope);
    state->allow_origin = std::move(allow_origin);
    state->listener = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!state->listener) return std::unexpected("media server: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below reads back which it was.
    addr.sin_port = 0;
    if (::bind(state->listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(state->listener.get(), 64) != 0)
        return std::unexpected("media server: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    if (::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return std::unexpected("media server: no port");
    state->port = ntohs(addr.sin_port);
    state->host = "127.0.0.1:" + std::to_string(state->port);
    try {
        // Everything the accept thread reads must be set by now, host and token included.
        state->acceptor = std::thread(accept_loop, state);
    } catch (const std::system_error&) {
        return std::unexpected("media server: no thread");
    }
    return std::unique_ptr<MediaServer>(new MediaServer(std::move(state)));
}

// The order matters: the flag is set before the accept is woken, and the listener is closed only
// after the join, as the loop still uses it until then. Detached connection threads are not waited
// for.
MediaServer::~MediaServer() {
    state_->stopping.store(true);
    // Wakes the blocking accept; connections in flight stop at their next chunk.
    ::shutdown(state_->listener.get(), SHUT_RDWR);
    if (state_->acceptor.joinable()) state_->acceptor.join();
    state_->listener.reset();
}

std::string MediaServer::base_url() const { return "http://" + state_->host + "/" + state_->token; }
int MediaServer::port() const { return state_->port; }
const std::string& MediaServer::token() const { return state_->token; }

}  // namespace fw
