#pragma once
// A blocking TCP stream with bounded waits that IMAP and SMTP speak over.
//
//   auto s = mail::TlsStream::connect_tls(host, 993);        // TLS from the first byte
//   auto s = mail::TlsStream::connect_plain(host, 587);      // plain text ...
//   s->start_tls();                                          // ... upgraded in place
//   s->write_all("A1 NOOP\r\n");
//   auto line = s->read_line(64 * 1024);                     // without its CRLF
//   auto body = s->read_exact(n);
//
// TLS is 1.2 or later, sends the host as server name (not for IP literals) and
// verifies the chain and the host name (or IP address) against the system
// store: OpenSSL's default locations, or SSL_CERT_FILE / SSL_CERT_DIR when set.
// A verification failure is an error; there is never a fallback to plain text.
//
// Time-outs: connecting (all addresses of the host together) is bounded by the
// connect time-out; every wait for the peer during a read, a write or the
// handshake is bounded by the I/O time-out, so no call blocks longer than that
// without the peer making progress.
//
// Every failure is a one-line text fit to follow "... failed: " in a message
// (an OS error such as "Connection refused (os error 111)", a TLS reason such as
// "certificate verify failed: Hostname mismatch", or "read timed out").
// When the peer closed the connection, peer_closed() is true afterwards, so a
// protocol layer can report that in its own words.
//
// Not thread-safe: one thread uses a stream at a time.
#include "common/unique_fd.hpp"
#include "mail/openssl_ptr.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace mail {

inline constexpr std::chrono::milliseconds DEFAULT_CONNECT_TIMEOUT{30'000};
inline constexpr std::chrono::milliseconds DEFAULT_IO_TIMEOUT{60'000};

struct StreamOptions {
    std::chrono::milliseconds connect_timeout = DEFAULT_CONNECT_TIMEOUT;
    std::chrono::milliseconds io_timeout = DEFAULT_IO_TIMEOUT;
};

class TlsStream {
public:
    // Plain TCP connection to the first address of `host` that accepts it.
    static std::expected<TlsStream, std::string> connect_plain(const std::string& host, std::uint16_t port,
                                                               const StreamOptions& options = {});
    // Plain connection followed at once by the TLS handshake for `host`.
    static std::expected<TlsStream, std::string> connect_tls(const std::string& host, std::uint16_t port,
                                                             const StreamOptions& options = {});

    TlsStream(TlsStream&& other) noexcept = default;
    TlsStream& operator=(TlsStream&& other) noexcept = default;

    // Upgrades a plain stream in place (STARTTLS), verifying the peer for the
    // host given at connect. Bytes received before the handshake and not yet
    // read are dropped: whatever the peer sent in plain text must not pass for
    // protected data. Fails on a stream that is already TLS.
    std::expected<void, std::string> start_tls();

    // One line, ended by LF (normally CRLF); the terminator is not returned.
    // A line longer than `max_length` bytes (without its terminator) fails.
    std::expected<std::string, std::string> read_line(std::size_t max_length);
    // Exactly `n` bytes.
    std::expected<std::string, std::string> read_exact(std::size_t n);
    std::expected<void, std::string> write_all(std::string_view bytes);

    // Sends the TLS close alert when TLS is up (best effort, bounded by the I/O
    // time-out) and closes the socket. The destructor closes without the alert.
    void close();

    void set_io_timeout(std::chrono::milliseconds timeout) { io_timeout_ = timeout; }
    std::chrono::milliseconds io_timeout() const { return io_timeout_; }
    bool is_tls() const { return ssl_ != nullptr; }
    bool is_open() const { return bool(fd_); }
    bool peer_closed() const { return peer_closed_; }
    const std::string& host() const { return host_; }

private:
    TlsStream(UniqueFd fd, std::string host, std::chrono::milliseconds io_timeout);

    enum class Wait { Read, Write };
    // Waits until the socket is ready or the I/O time-out passes.
    std::expected<void, std::string> wait(Wait what, std::string_view operation);
    // Reads what is available (at least one byte) into the buffer.
    std::expected<void, std::string> fill();
    std::expected<std::size_t, std::string> write_some(std::string_view bytes);

    UniqueFd fd_;  // outlives ssl_, which is declared after it
    std::string host_;
    std::chrono::milliseconds io_timeout_;
    ossl::SslPtr ssl_;
    std::string buffer_;  // received, not yet handed out: buffer_[offset_..]
    std::size_t offset_ = 0;
    bool peer_closed_ = false;
};

}  // namespace mail
