/*
 * Drives TlsStream against a small line-protocol server that line_server starts as a child
 * process, with a mode and a certificate chosen per test. The tests write text commands such as
 * ECHO or BLOB, read the replies through expect_line or read_line, and compare error texts word
 * for word where they are fixed. They cover TLS from the first byte, the upgrade of a plain
 * connection, refused certificates, time-outs and a closed peer. The refused port and the full
 * accept queue are built from raw loopback sockets instead.
 */
#include "mail/tls_stream.hpp"
#include "support/fixture_process.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using mail::TlsStream;
using testsupport::FixtureProcess;

namespace {

std::unique_ptr<FixtureProcess> line_server(const std::string& mode, const std::string& cert = "localhost") {
    const auto& ca = testsupport::test_ca_dir();
    return std::make_unique<FixtureProcess>(std::vector<std::string>{
        "/usr/bin/python3", testsupport::fixture("tls-ca/line-server.py"), mode, ca + "/" + cert + ".pem",
        ca + "/" + cert + ".key"});
}

// Uses EXPECT because ASSERT cannot return from a function that yields a value. On failure the
// placeholder comes back, so the caller's comparison fails too and the test goes on.
std::string expect_line(TlsStream& s, std::size_t max = 1024) {
    auto line = s.read_line(max);
    EXPECT_TRUE(line.has_value()) << line.error();
    return line.value_or("<error>");
}

TEST(TlsStream, ImplicitTlsTalksAndSendsServerNameOnlyForHostNames) {
    auto server = line_server("implicit");
    // One server takes both connections in turn. An IP address must not be sent as a server name,
    // hence the expected "-" for 127.0.0.1.
    for (const auto& [host, sni] : {std::pair{"localhost", "localhost"}, std::pair{"127.0.0.1", "-"}}) {
        SCOPED_TRACE(host);
        auto s = TlsStream::connect_tls(host, server->port());
        ASSERT_TRUE(s.has_value()) << s.error();
        EXPECT_TRUE(s->is_tls());
        // Both commands go out in one write, so the second reply may arrive along with the first
        // and must survive until the next read_line.
        ASSERT_TRUE(s->write_all("ECHO hello there\r\nSNI\r\n"));
        EXPECT_EQ(expect_line(*s), "hello there");
        EXPECT_EQ(expect_line(*s), sni);
        s->close();
        EXPECT_FALSE(s->is_open());
    }
}

TEST(TlsStream, ReadsExactByteCountsAcrossRecordsAndCapsLineLength) {
    auto server = line_server("implicit");
    auto s = TlsStream::connect_tls("localhost", server->port());
    ASSERT_TRUE(s.has_value()) << s.error();

    // Larger than one TLS record and than the read chunk.
    const std::size_t n = 200'000;
    ASSERT_TRUE(s->write_all("BLOB " + std::to_string(n) + "\r\n"));
    auto blob = s->read_exact(n);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    ASSERT_EQ(blob->size(), n);
    bool pattern_ok = true;
    // Byte i must be i % 251. Since 251 does not divide a record's 16384 bytes (remainder 69), a
    // lost or repeated full record shifts the pattern and shows up. The cast is needed because
    // plain char may be signed, which would make values above 127 negative.
    for (std::size_t i = 0; i < n; ++i) pattern_ok = pattern_ok && static_cast<unsigned char>((*blob)[i]) == i % 251;
    EXPECT_TRUE(pattern_ok);
    // Fails if read_exact swallowed anything beyond the n bytes.
    EXPECT_EQ(expect_line(*s), "END");

    // A line of exactly the cap passes; one byte more fails.
    ASSERT_TRUE(s->write_all("LONG 100\r\n"));
    // The cap counts the text without its line ending: 100 characters pass with a cap of 100.
    EXPECT_EQ(expect_line(*s, 100), std::string(100, 'a'));
    ASSERT_TRUE(s->write_all("LONG 5000\r\n"));
    auto too_long = s->read_line(4999);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "line longer than 4999 bytes");
}

TEST(TlsStream, StartTlsUpgradesInPlaceAndDropsBytesSentBeforeTheHandshake) {
    auto server = line_server("plain");
    auto s = TlsStream::connect_plain("localhost", server->port());
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_FALSE(s->is_tls());
    EXPECT_EQ(expect_line(*s), "HELLO");
    ASSERT_TRUE(s->write_all("ECHO plain\r\n"));
    EXPECT_EQ(expect_line(*s), "plain");

    ASSERT_TRUE(s->write_all("STARTTLS-INJECT\r\n"));
    EXPECT_EQ(expect_line(*s), "GO");  // "INJECTED" arrives in the same packet
    auto up = s->start_tls();
    ASSERT_TRUE(up.has_value()) << up.error();
    EXPECT_TRUE(s->is_tls());
    ASSERT_TRUE(s->write_all("ECHO secure\r\n"));
    // The first line read after the handshake must be this reply. Plaintext still buffered from
    // before it would come back here as "INJECTED".
    EXPECT_EQ(expect_line(*s), "secure");

    auto again = s->start_tls();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "TLS is already active on this connection");
}

TEST(TlsStream, RefusesCertificatesThatDoNotProveTheHost) {
    struct Case {
        const char* cert;
        const char* host;
        const char* error;
    };
    // "other-name" gets as far as the name check, so its error depends on whether the host is a
    // name or an address. "rogue" already fails on its issuer, so both hosts give the same text.
    const Case cases[] = {
        {"other-name", "localhost", "TLS handshake failed: certificate verify failed: hostname mismatch"},
        {"other-name", "127.0.0.1", "TLS handshake failed: certificate verify failed: IP address mismatch"},
        {"rogue", "localhost", "TLS handshake failed: certificate verify failed: unable to get local issuer certificate"},
        {"rogue", "127.0.0.1", "TLS handshake failed: certificate verify failed: unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " as " + c.host);
        auto server = line_server("implicit", c.cert);
        auto s = TlsStream::connect_tls(c.host, server->port());
        ASSERT_FALSE(s.has_value());
        EXPECT_EQ(s.error(), c.error);

        // The same refusal when upgrading a plain connection.
        auto plain_server = line_server("plain", c.cert);
        auto p = TlsStream::connect_plain(c.host, plain_server->port());
        // The plain connection succeeds with each of these certificates, because none is presented
        // before start_tls.
        ASSERT_TRUE(p.has_value()) << p.error();
        EXPECT_EQ(expect_line(*p), "HELLO");
        ASSERT_TRUE(p->write_all("STARTTLS\r\n"));
        EXPECT_EQ(expect_line(*p), "GO");
        auto up = p->start_tls();
        ASSERT_FALSE(up.has_value());
        EXPECT_EQ(up.error(), c.error);
        // A failed upgrade must not leave the stream claiming to be encrypted.
        EXPECT_FALSE(p->is_tls());
    }
}

TEST(TlsStream, ImplicitTlsAgainstAPlainServerFailsWithoutFallback) {
    auto server = line_server("plain");
    auto s = TlsStream::connect_tls("localhost", server->port());
    ASSERT_FALSE(s.has_value());
    // The server speaks plaintext where a handshake is expected. Just the prefix is compared; the
    // detail after it is left open.
    EXPECT_TRUE(s.error().starts_with("TLS handshake failed: ")) << s.error();
}

TEST(TlsStream, ConnectFailuresNameTheCause) {
    // A port nobody listens on: bind one, note it, close it.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // sin_port stays 0, so bind lets the kernel pick a free port and getsockname reads it back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);

    auto refused = TlsStream::connect_tls("127.0.0.1", ntohs(addr.sin_port));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Connection refused (os error 111)");

    // The .invalid top-level domain is reserved and never resolves in public DNS. The resolver's
    // own wording after the prefix is not checked.
    auto unknown = TlsStream::connect_plain("no-such-host.invalid", 25);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().starts_with("failed to look up address information: ")) << unknown.error();
}

TEST(TlsStream, TimeOutsBoundEveryWait) {
    const mail::StreamOptions quick{.connect_timeout = 400ms, .io_timeout = 300ms};
    // Each failing call returns soon after its time-out, not after the
    // defaults.
    auto timed = [](auto&& call) {
        const auto started = std::chrono::steady_clock::now();
        auto result = call();
        // The bound is loose on purpose: 5s is far above the 300ms and 400ms limits, yet still
        // below the 10s set further down.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        return result;
    };

    {   // A server that accepts and never answers the ClientHello.
        auto server = line_server("silent");
        auto s = timed([&] { return TlsStream::connect_tls("localhost", server->port(), quick); });
        ASSERT_FALSE(s.has_value());
        EXPECT_EQ(s.error(), "TLS handshake timed out");
    }
    {   // A server that goes quiet mid-dialogue; the time-out can be changed.
        // (The handshake itself gets time: a loaded machine may need it.)
        const mail::StreamOptions patient{.connect_timeout = 10s, .io_timeout = 10s};
        auto server = line_server("implicit");
        auto s = TlsStream::connect_tls("localhost", server->port(), patient);
        ASSERT_TRUE(s.has_value()) << s.error();
        EXPECT_EQ(s->io_timeout(), 10s);
        // Changes the limit on an open stream. Were the old 10s still in force, the read below
        // would overrun the 5s bound in timed.
        s->set_io_timeout(200ms);
        ASSERT_TRUE(s->write_all("SLEEP\r\n"));
        auto line = timed([&] { return s->read_line(100); });
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(line.error(), "read timed out");
        // A time-out is not a close, so the flag must stay clear.
        EXPECT_FALSE(s->peer_closed());
    }
    {   // A listener whose accept queue is full drops further SYNs.
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Nothing ever accepts here, so finished connections stay queued; on Linux a backlog of 0
        // still admits one.
        ASSERT_EQ(::listen(l, 0), 0);
        socklen_t len = sizeof addr;
        ::getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len);
        const std::uint16_t port = ntohs(addr.sin_port);
        std::vector<TlsStream> fillers;
        std::string error;
        // Connects until one attempt fails, eight at most. If all eight succeeded, error would
        // stay empty and the comparison below would fail.
        for (int i = 0; i < 8 && error.empty(); ++i) {
            auto s = timed([&] { return TlsStream::connect_plain("127.0.0.1", port, quick); });
            if (s) fillers.push_back(std::move(*s));
            else error = s.error();
        }
        EXPECT_EQ(error, "connect timed out");
        ::close(l);
    }
}

TEST(TlsStream, PeerCloseIsReportedAndFlagged) {
    auto server = line_server("implicit");
    auto s = TlsStream::connect_tls("localhost", server->port());
    ASSERT_TRUE(s.has_value()) << s.error();
    ASSERT_TRUE(s->write_all("CLOSE\r\n"));
    auto line = s->read_line(100);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), "connection closed by peer");
    EXPECT_TRUE(s->peer_closed());
    // Writing to the closed peer fails instead of killing the process.
    std::string big(1 << 20, 'x');
    // Early writes may still fit into socket buffers, so up to 20 MiB is offered. Writing to a
    // reset socket raises SIGPIPE by default, which would end the test program; getting past the
    // loop is the check.
    for (int i = 0; i < 20; ++i)
        if (!s->write_all(big)) break;
    SUCCEED();
}

}  // namespace
