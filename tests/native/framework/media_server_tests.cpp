/*
 * Runs a real media listener over a temporary directory tree and talks to it in raw HTTP over
 * loopback sockets, comparing status, headers and body. The fixture writes the files, starts the
 * listener with `home` as its scope and one allowed origin, and stops it before the files are
 * deleted. Requests are built from the running listener's port and token, so the helpers need a
 * live `server`. The parsing functions are tested on their own, without a socket.
 */
#include "framework/media_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Status 0 means that a connection was made but no complete response head came back. Header names
// are matched exactly as the listener writes them, case included.
struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

// Returns a connected socket that the caller must close, or -1 when nothing accepts on the port.
int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One raw HTTP exchange with the listener; nothing when it cannot connect.
std::optional<Reply> http_exchange(int port, const std::string& request) {
    const int fd = connect_loopback(port);
    if (fd < 0) return std::nullopt;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    char buf[65536];
    // Reads until the listener closes the connection, so every exchange relies on it closing after
    // one reply. The loop takes no notice of Content-Length, which lets the tests compare the
    // header with the bytes that really came.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    Reply r;
    auto end = raw.find("\r\n\r\n");
    // Differs from the empty result above: here the listener accepted the connection but sent no
    // full head.
    if (end == std::string::npos) return r;
    std::string head = raw.substr(0, end);
    r.body = raw.substr(end + 4);
    // "HTTP/1.1 " takes nine characters, so the three digits of the status start at index 9.
    r.status = std::atoi(head.substr(9, 3).c_str());
    std::size_t pos = head.find("\r\n");
    // `pos` stands on the line break before the next header. The first search skips the status
    // line, and the last header has no break after it, which ends the loop.
    while (pos != std::string::npos) {
        auto next = head.find("\r\n", pos + 2);
        std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        auto colon = line.find(':');
        // Two characters are skipped for the colon and the space after it.
        if (colon != std::string::npos) r.headers[line.substr(0, colon)] = line.substr(colon + 2);
        pos = next;
    }
    return r;
}

// `extra` holds whole header lines, each with its own line break; the last break added here is the
// empty line that ends the head.
std::string get(const fw::MediaServer& server, const std::string& target, const std::string& extra = "",
                const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" + extra + "\r\n";
}

// Slashes are encoded as well, so a full path travels as one segment after the token: "/a b.mp3"
// becomes "%2Fa%20b.mp3".
std::string encode(const std::string& path) {
    std::string out;
    // Unsigned, because `isalnum` is undefined for negative values and a byte above 127 must print
    // as two hex digits.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class MediaServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        root = fs::temp_directory_path() / ("media-server-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home" / "Music");
        // Byte i is the letter at i modulo 26, so a range served from a slightly wrong offset
        // gives a different body. At 300000 bytes the song also needs more than one read of the
        // client's buffer.
        for (int i = 0; i < 300000; ++i) song += static_cast<char>('a' + i % 26);
        std::ofstream(root / "home" / "Music" / "a song.mp3", std::ios::binary) << song;
        std::ofstream(root / "home" / "notes.txt") << "secret";
        // This file lies beside the scope, and the link below gives it a second name inside the
        // scope. Both ways to it must be refused.
        std::ofstream(root / "outside.wav") << "outside";
        fs::create_symlink(root / "outside.wav", root / "home" / "link.wav");
        auto started = fw::MediaServer::start((root / "home").string(), "app://localhost");
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
    }
    void TearDown() override {
        // The listener stops first, so it is not serving files while they are being deleted.
        server.reset();
        fs::remove_all(root);
    }
    std::string url(const fs::path& p) { return "/" + server->token() + "/" + encode(p.string()); }

    fs::path root;
    std::string song;
    std::unique_ptr<fw::MediaServer> server;
};

}  // namespace

// Header names match in any case and values lose the spaces around them. A head is rejected
// without a version, with another protocol, with a header line that has no colon, or with two
// Range headers.
TEST(MediaServerParts, RequestHeadAndTarget) {
    auto head = fw::parse_media_request_head("GET /t/a HTTP/1.1\r\nHOST: 127.0.0.1:5\r\nrange:  bytes=1-2 \r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/t/a");
    EXPECT_EQ(head->host, "127.0.0.1:5");
    EXPECT_TRUE(head->has_range);
    EXPECT_EQ(head->range, "bytes=1-2");
    for (const char* bad : {"GET /a\r\n\r\n", "GET /a FTP/1.0\r\n\r\n", "GET /a HTTP/1.1\r\nno colon\r\n\r\n",
                            "GET /a HTTP/1.1\r\nRange: bytes=0-1\r\nRange: bytes=5-6\r\n\r\n"})
        EXPECT_FALSE(fw::parse_media_request_head(bad)) << bad;

    struct Case { const char* target; std::optional<std::string> path; } cases[] = {
        {"/tok/%2Fhome%2Fa.mp3", "%2Fhome%2Fa.mp3"},
        {"/tok/%2Fa.mp3?x=1", "%2Fa.mp3"},
        {"/tok2/%2Fa.mp3", std::nullopt},  // token longer
        {"/to/%2Fa.mp3", std::nullopt},    // token prefix
        {"/TOK/%2Fa.mp3", std::nullopt},
        {"/tok/", std::nullopt},
        {"/tok", std::nullopt},
        {"tok/%2Fa.mp3", std::nullopt},
    };
    // The token must match in full and in case, something must follow it, and a query is cut off.
    // The path comes back still encoded.
    for (const auto& c : cases) EXPECT_EQ(fw::media_target_path(c.target, "tok"), c.path) << c.target;

    // The extension decides the type, whatever its case, and no type means the file is not media.
    // In the last path the dot belongs to a directory, so it does not count.
    EXPECT_EQ(fw::media_content_type("/a/B.MP3"), "audio/mpeg");
    EXPECT_EQ(fw::media_content_type("/a/clip.webm"), "video/webm");
    EXPECT_EQ(fw::media_content_type("/a/notes.txt"), std::nullopt);
    EXPECT_EQ(fw::media_content_type("/a.mp3/noext"), std::nullopt);
}

TEST_F(MediaServerTest, TokenIsRandomPerStart) {
    auto other = fw::MediaServer::start((root / "home").string(), "app://localhost");
    ASSERT_TRUE(other);
    EXPECT_EQ(server->token().size(), 48u);
    EXPECT_NE((*other)->token(), server->token());
    // Both listeners are running at this point, so they cannot share a port.
    EXPECT_NE((*other)->port(), server->port());
    EXPECT_EQ(server->base_url(), "http://127.0.0.1:" + std::to_string(server->port()) + "/" + server->token());
}

TEST_F(MediaServerTest, ServesWholeFilesAndRanges) {
    const auto path = root / "home" / "Music" / "a song.mp3";
    auto whole = http_exchange(server->port(), get(*server, url(path)));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->headers["Content-Type"], "audio/mpeg");
    EXPECT_EQ(whole->headers["Accept-Ranges"], "bytes");
    EXPECT_EQ(whole->headers["Content-Length"], std::to_string(song.size()));
    EXPECT_EQ(whole->headers["Access-Control-Allow-Origin"], "app://localhost");
    EXPECT_EQ(whole->body, song);

    // Both ends are inclusive. A suffix counts from the end, so "bytes=-128" starts at 300000 -
    // 128 = 299872, and an end past the file is cut to its last byte, 299999.
    struct Case { const char* range; std::size_t first, last; } cases[] = {
        {"bytes=0-262143", 0, 262143},
        {"bytes=299872-", 299872, 299999},
        {"bytes=-128", 299872, 299999},  // the last 128 bytes, as an ID3v1 read asks
        {"bytes=10-10", 10, 10},
        {"bytes=100-999999999", 100, 299999},
    };
    for (const auto& c : cases) {
        auto r = http_exchange(server->port(), get(*server, url(path), std::string("Range: ") + c.range + "\r\n"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 206) << c.range;
        EXPECT_EQ(r->headers["Content-Range"],
                  "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/300000") << c.range;
        // One is added because the last byte is included: 10-10 is one byte long.
        EXPECT_EQ(r->body, song.substr(c.first, c.last - c.first + 1)) << c.range;
    }
    // A start at the file's size, a reversed range, several ranges and an unknown unit are all
    // answered with 416 and the real size, not with the whole file.
    for (const char* bad : {"bytes=300000-", "bytes=5-2", "bytes=0-1,4-5", "items=0-1"}) {
        auto r = http_exchange(server->port(), get(*server, url(path), std::string("Range: ") + bad + "\r\n"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 416) << bad;
        EXPECT_EQ(r->headers["Content-Range"], "bytes */300000") << bad;
    }
    // A browser may ask this way before a page of another origin sends a Range header; without the
    // right reply it would not send the request itself.
    auto preflight = http_exchange(server->port(), get(*server, url(path), "Origin: app://localhost\r\n", "OPTIONS"));
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->headers["Access-Control-Allow-Headers"], "Range");
    EXPECT_EQ(preflight->headers["Access-Control-Allow-Origin"], "app://localhost");

    // HEAD announces the full length but sends no body.
    auto head = http_exchange(server->port(), get(*server, url(path), "", "HEAD"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers["Content-Length"], "300000");
    EXPECT_EQ(head->body, "");
}

// A wrong or absent token gives 404, while a path the rules refuse gives 403. A missing file gets
// the same 403 as a forbidden one. The path with two ".." steps begins inside `home` but resolves
// to the file beside it, and is sent unresolved.
TEST_F(MediaServerTest, RefusesWhatTheLocalFileRulesDoNotAllow) {
    const auto song_path = root / "home" / "Music" / "a song.mp3";
    const std::string good = encode(song_path.string());
    struct Case { std::string request; int status; } cases[] = {
        {get(*server, "/" + std::string(48, '0') + "/" + good), 404},  // wrong token
        {get(*server, "/" + good), 404},                                // no token
        {get(*server, url(root / "outside.wav")), 403},                 // outside the scope
        {get(*server, url(root / "home" / "link.wav")), 403},           // a link that leads out
        {get(*server, url(root / "home" / "Music" / ".." / ".." / "outside.wav")), 403},
        {get(*server, url(root / "home" / "notes.txt")), 403},          // not audio or video
        {get(*server, url(root / "home" / "missing.mp3")), 403},
        {get(*server, url(song_path), "", "POST"), 405},
        {"GET " + url(song_path) + " HTTP/1.1\r\nHost: evil.example:" + std::to_string(server->port()) + "\r\n\r\n", 403},
        {"GET " + url(song_path) + " HTTP/1.1\r\n\r\n", 403},  // no Host
        {"nonsense\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        auto r = http_exchange(server->port(), c.request);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.request;
        // Refusals must not carry file content. The second check also fails if a reply repeats the
        // requested path, since that contains "outside".
        EXPECT_EQ(r->body.find("secret"), std::string::npos);
        EXPECT_EQ(r->body.find("outside"), std::string::npos);
    }
}

TEST_F(MediaServerTest, StopsAnsweringWhenStopped) {
    // Read first, because `server` is null after the reset and the port is needed to try again.
    const int port = server->port();
    ASSERT_TRUE(http_exchange(port, get(*server, url(root / "home" / "Music" / "a song.mp3"))));
    server.reset();
    // No value means the connection itself was refused; an error reply would count as an answer
    // and fail.
    EXPECT_FALSE(http_exchange(port, "GET / HTTP/1.1\r\n\r\n"));
}


TEST_F(MediaServerTest, IdleConnectionsNeitherKeepOutRequestsNorStayOpen) {
    // Another local process holds more connections than the listener keeps,
    // each with a byte of a request that never ends.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = connect_loopback(server->port());
        ASSERT_GE(fd, 0);
        ::send(fd, "G", 1, MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    // These requests must be served while all forty idle sockets are still open on this side.
    for (int i = 0; i < 3; ++i) {
        const auto reply = http_exchange(server->port(), get(*server, url(root / "home" / "Music" / "a song.mp3"),
                                                             "Range: bytes=0-9\r\n"));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 206);
        EXPECT_EQ(reply->body, song.substr(0, 10));
    }
    // Every idle one is closed by the listener, either to make room or at its
    // request deadline; none waits for the guard below.
    for (int fd : idle) {
        // Without a limit, a connection the listener forgot would hang the test instead of failing
        // it.
        timeval guard{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // Zero is an orderly close, and an error such as a reset also counts as closed. EAGAIN or
        // EWOULDBLOCK means the guard ran out with the connection still open, and a received byte
        // fails as well.
        EXPECT_TRUE(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) << n;
        ::close(fd);
    }
}
