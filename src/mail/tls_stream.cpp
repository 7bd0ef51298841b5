/*
 * Gives a non-blocking socket a blocking interface: reads, writes and the handshake try the call
 * first and poll only when told that it would block. connect_plain resolves and connects,
 * start_tls sets ssl_ once the peer is verified, and from then on fill and write_some go through
 * OpenSSL instead of recv and send. Received bytes pass through one buffer, which fill extends and
 * read_line and read_exact consume by advancing offset_.
 */
#include "mail/tls_stream.hpp"

#include "common/owned.hpp"

#include "common/os_error.hpp"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace mail {

namespace {

using Clock = std::chrono::steady_clock;

// The most one fill can add; 16384 bytes is also the largest plaintext of a single TLS record.
constexpr std::size_t CHUNK = 16 * 1024;
constexpr const char* PEER_CLOSED = "connection closed by peer";

using AddrinfoPtr = Owned<addrinfo, freeaddrinfo>;

// poll takes an int and waits forever on a negative one, so a time that has run out becomes 0 and
// a huge one is capped.
int poll_ms(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms <= 0) return 0;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone; that would end the whole program. Block it on this thread for
// the duration of a TLS call and swallow one that the call raised.
class SigpipeBlock {
public:
    // Notes whether a SIGPIPE was already pending. Such a signal is not ours, and the destructor
    // must leave it for its owner.
    SigpipeBlock() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SigpipeBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            const timespec zero{0, 0};
            // The signal is taken while still blocked; restoring the mask first would deliver it.
            // The zero time-out keeps this from waiting, and only an interruption repeats the
            // call.
            while (sigtimedwait(&set, nullptr, &zero) == -1 && errno == EINTR) {
            }
        }
        // Restores the saved mask rather than unblocking, so a thread that had SIGPIPE blocked
        // beforehand keeps it blocked.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

// Purely a syntax test without any lookup. start_tls uses it to choose between checking the
// certificate for an address and for a name.
bool is_ip_literal(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// The most telling reason in OpenSSL's error queue, which it then clears.
std::string openssl_reason(std::string_view fallback) {
    // Entries come out oldest first and the first one is kept, as later ones tend to be
    // consequences of it. The loop still runs to the end so that nothing stale remains for the
    // next call.
    std::string reason;
    while (const unsigned long e = ERR_get_error()) {
        if (!reason.empty()) continue;
        if (const char* r = ERR_reason_error_string(e)) {
            reason = r;
        } else {
            char buf[256];
            ERR_error_string_n(e, buf, sizeof buf);
            reason = buf;
        }
    }
    return reason.empty() ? std::string(fallback) : reason;
}

// Only peeks, so openssl_reason can still report the entry when this is false. OpenSSL 3 reports a
// connection that ends without a close alert this way, as a protocol error rather than a system
// error.
bool queue_says_unexpected_eof() {
    const unsigned long e = ERR_peek_error();
    return e != 0 && ERR_GET_LIB(e) == ERR_LIB_SSL && ERR_GET_REASON(e) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

std::expected<UniqueFd, std::string> connect_one(const addrinfo& ai, Clock::time_point deadline) {
    // Non-blocking from the start, which lets poll bound the connect here and later makes recv,
    // send and the OpenSSL calls return instead of hanging. SOCK_CLOEXEC keeps the socket out of
    // programs started by exec.
    UniqueFd owned(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
    if (!owned) return std::unexpected(os_error(errno));
    const int fd = owned.get();
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(os_error(errno));
        for (;;) {
            // Recomputed on each round, so interruptions do not extend the wait. The cast
            // truncates: less than one millisecond left counts as timed out.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::unexpected("connect timed out");
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, poll_ms(left));
            if (r < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            if (r == 0) return std::unexpected("connect timed out");
            break;
        }
        // Writable only means that the attempt has ended. SO_ERROR tells how; without it a refused
        // connection would be returned as a working one.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(os_error(errno));
        if (err != 0) return std::unexpected(os_error(err));
    }
    // Short protocol lines should leave at once instead of waiting for earlier data to be
    // acknowledged. The result is ignored because the stream works without the option.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return owned;
}

}  // namespace

TlsStream::TlsStream(UniqueFd fd, std::string host, std::chrono::milliseconds io_timeout)
    : fd_(std::move(fd)), host_(std::move(host)), io_timeout_(io_timeout) {}

std::expected<TlsStream, std::string> TlsStream::connect_plain(const std::string& host, std::uint16_t port,
                                                               const StreamOptions& options) {
    addrinfo hints{};
    // Both IPv4 and IPv6 are wanted. Fixing the socket type avoids the same address coming back
    // once per type, and the numeric flag skips a service name lookup.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (gai != 0) {
        // For EAI_SYSTEM the real reason is in errno; the other codes have their own texts.
        const std::string why = gai == EAI_SYSTEM ? os_error(errno) : std::string(gai_strerror(gai));
        return std::unexpected("failed to look up address information: " + why);
    }
    AddrinfoPtr list(found);

    // One deadline for all addresses together: the caller waits at most the
    // connect time-out whatever the host resolves to.
    const auto deadline = Clock::now() + options.connect_timeout;
    // Survives only if the list is empty; otherwise the caller sees the error of the last address
    // tried.
    std::string last_error = "no address found for host";
    for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        auto fd = connect_one(*ai, deadline);
        if (fd) return TlsStream(std::move(*fd), host, options.io_timeout);
        last_error = std::move(fd.error());
        if (Clock::now() >= deadline) break;
    }
    return std::unexpected(std::move(last_error));
}

std::expected<TlsStream, std::string> TlsStream::connect_tls(const std::string& host, std::uint16_t port,
                                                             const StreamOptions& options) {
    auto stream = connect_plain(host, port, options);
    if (!stream) return stream;
    // On failure the local stream is destroyed, so the caller never gets a connection that is
    // still plain text.
    if (auto r = stream->start_tls(); !r) return std::unexpected(std::move(r.error()));
    return stream;
}

std::expected<void, std::string> TlsStream::start_tls() {
    if (!fd_) return std::unexpected("the connection is closed");
    if (ssl_) return std::unexpected("TLS is already active on this connection");
    // OpenSSL treats an empty expected name as no name check at all, so an empty host has to be
    // refused here.
    if (host_.empty()) return std::unexpected("no host name to verify the certificate against");

    // Anything the peer sent before the handshake was unprotected; a reply
    // injected behind the STARTTLS answer must not be read as if it came
    // through TLS.
    buffer_.clear();
    offset_ = 0;

    ERR_clear_error();
    // Local on purpose: SSL_new takes its own reference, so the context lives on with the
    // connection after this pointer is gone.
    ossl::SslCtxPtr ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) return std::unexpected("cannot set up TLS: " + openssl_reason("out of memory"));
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1)
        return std::unexpected("cannot set up TLS: " + openssl_reason("cannot require TLS 1.2"));
    // Honours SSL_CERT_FILE and SSL_CERT_DIR, else OpenSSL's system locations.
    if (SSL_CTX_set_default_verify_paths(ctx.get()) != 1)
        return std::unexpected("cannot load the system certificate store: " + openssl_reason("unknown error"));
    // A client does not verify by default; with this mode a bad chain or a wrong name makes
    // SSL_connect itself fail.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    // Partial writes let a call return after one record, so write_all can advance piece by piece.
    // The second mode drops the demand that a retry pass the same buffer address.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    ossl::SslPtr ssl(SSL_new(ctx.get()));
    // SSL_set_fd does not take ownership: fd_ remains the owner and must stay open as long as ssl
    // is used.
    if (!ssl || SSL_set_fd(ssl.get(), fd_.get()) != 1)
        return std::unexpected("cannot set up TLS: " + openssl_reason("out of memory"));
    if (is_ip_literal(host_)) {
        // Server names must not be IP literals; the address is checked instead.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host_.c_str()) != 1)
            return std::unexpected("cannot set up TLS: " + openssl_reason("invalid IP address"));
    } else {
        // A wildcard must fill a whole label: "*.example.org" can match, "w*.example.org" cannot.
        SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // Two separate settings: the first is the name sent to the server so that it can pick a
        // certificate, the second the name that certificate must carry.
        if (SSL_set_tlsext_host_name(ssl.get(), host_.c_str()) != 1 || SSL_set1_host(ssl.get(), host_.c_str()) != 1)
            return std::unexpected("cannot set up TLS: " + openssl_reason("invalid host name"));
    }

    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an old entry would make it
        // misjudge this call.
        ERR_clear_error();
        int rc = 0;
        int saved_errno = 0;
        {
            SigpipeBlock guard;
            // Zeroed so that a system error with errno still 0 can be read as end of stream. It is
            // saved inside the block because the guard's destructor makes calls that may change
            // errno.
            errno = 0;
            rc = SSL_connect(ssl.get());
            saved_errno = errno;
        }
        if (rc == 1) break;
        const int err = SSL_get_error(ssl.get(), rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            // The handshake goes both ways, so OpenSSL says which direction to wait for. Each wait
            // gets the full I/O time-out anew.
            if (auto w = wait(err == SSL_ERROR_WANT_READ ? Wait::Read : Wait::Write, "TLS handshake"); !w) return w;
            continue;
        }
        // Tested before the general cases, because the verify result names the exact cause where
        // the error queue only says that verification failed.
        const long verify = SSL_get_verify_result(ssl.get());
        if (err == SSL_ERROR_SSL && verify != X509_V_OK) {
            ERR_clear_error();
            return std::unexpected(std::string("TLS handshake failed: certificate verify failed: ") +
                                   X509_verify_cert_error_string(verify));
        }
        // Three forms of the same event: a close alert, an end of stream without an errno, and the
        // end of stream that OpenSSL reports as a protocol error.
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && saved_errno == 0) ||
            queue_says_unexpected_eof()) {
            ERR_clear_error();
            peer_closed_ = true;
            return std::unexpected(std::string("TLS handshake failed: ") + PEER_CLOSED);
        }
        if (err == SSL_ERROR_SYSCALL) {
            ERR_clear_error();
            return std::unexpected("TLS handshake failed: " + os_error(saved_errno));
        }
        return std::unexpected("TLS handshake failed: " + openssl_reason("unknown TLS error"));
    }
    // Handed over only after success, so is_tls() stays false after a failed handshake.
    ssl_ = std::move(ssl);
    return {};
}

std::expected<void, std::string> TlsStream::wait(Wait what, std::string_view operation) {
    pollfd p{fd_.get(), static_cast<short>(what == Wait::Read ? POLLIN : POLLOUT), 0};
    // Fixed once on entry, so repeated interruptions cannot stretch the wait.
    const auto deadline = Clock::now() + io_timeout_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::unexpected(std::string(operation) + " timed out");
        const int r = ::poll(&p, 1, poll_ms(left));
        if (r > 0) return {};  // ready, or an error/hang-up the next call reports
        if (r == 0) return std::unexpected(std::string(operation) + " timed out");
        if (errno != EINTR) return std::unexpected(os_error(errno));
    }
}

std::expected<void, std::string> TlsStream::fill() {
    if (!fd_) return std::unexpected("the connection is closed");
    if (peer_closed_) return std::unexpected(PEER_CLOSED);
    // Keep the buffer from growing without bound while lines are consumed.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        // Done only once at least half is consumed, so the bytes moved stay in proportion to those
        // handed out. With 100 bytes buffered, offset 50 compacts and offset 49 does not. This
        // shifts positions, which read_line has to allow for.
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    char chunk[CHUNK];
    for (;;) {
        if (!ssl_) {
            const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
                return {};
            }
            if (n == 0) {
                // Remembered, so later fills fail at once without touching the socket. Bytes
                // already buffered can still be read.
                peer_closed_ = true;
                return std::unexpected(PEER_CLOSED);
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto w = wait(Wait::Read, "read"); !w) return w;
                continue;
            }
            return std::unexpected(os_error(errno));
        }
        ERR_clear_error();
        std::size_t got = 0;
        int rc = 0;
        int saved_errno = 0;
        {
            SigpipeBlock guard;  // a read may have to write (key update)
            errno = 0;
            rc = SSL_read_ex(ssl_.get(), chunk, sizeof chunk, &got);
            saved_errno = errno;
        }
        if (rc == 1) {
            buffer_.append(chunk, got);
            return {};
        }
        const int err = SSL_get_error(ssl_.get(), rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (auto w = wait(err == SSL_ERROR_WANT_READ ? Wait::Read : Wait::Write, "read"); !w) return w;
            continue;
        }
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && saved_errno == 0) ||
            queue_says_unexpected_eof()) {
            ERR_clear_error();
            peer_closed_ = true;
            return std::unexpected(PEER_CLOSED);
        }
        if (err == SSL_ERROR_SYSCALL) {
            ERR_clear_error();
            return std::unexpected(os_error(saved_errno));
        }
        return std::unexpected(openssl_reason("unknown TLS error"));
    }
}

std::expected<std::string, std::string> TlsStream::read_line(std::size_t max_length) {
    // Everything between offset_ and scanned is known to hold no LF, so a line arriving in many
    // pieces is not searched from its start each time.
    std::size_t scanned = offset_;
    for (;;) {
        const auto lf = buffer_.find('\n', scanned);
        if (lf != std::string::npos) {
            std::size_t end = lf;
            // The first test keeps an empty line from looking at a byte before its own start.
            if (end > offset_ && buffer_[end - 1] == '\r') --end;
            // offset_ is not advanced on this error, so the line stays buffered and a repeat with
            // the same limit fails again.
            if (end - offset_ > max_length)
                return std::unexpected("line longer than " + std::to_string(max_length) + " bytes");
            std::string line = buffer_.substr(offset_, end - offset_);
            offset_ = lf + 1;
            return line;
        }
        // Room for the longest allowed line and its CR.
        if (buffer_.size() - offset_ > max_length + 1)
            return std::unexpected("line longer than " + std::to_string(max_length) + " bytes");
        const std::size_t consumed_before = offset_;
        scanned = buffer_.size();
        if (auto r = fill(); !r) return std::unexpected(std::move(r.error()));
        // With 100 bytes buffered and offset_ 60, fill drops 60 bytes and sets offset_ to 0;
        // scanned goes from 100 to 40, where the new bytes begin. Without compaction the
        // difference is 0.
        scanned -= consumed_before - offset_;  // fill may have compacted the buffer
    }
}

std::expected<std::string, std::string> TlsStream::read_exact(std::size_t n) {
    // Zero bytes succeed without touching the socket. If fill fails, what has arrived so far stays
    // in the buffer.
    while (buffer_.size() - offset_ < n) {
        if (auto r = fill(); !r) return std::unexpected(std::move(r.error()));
    }
    std::string out = buffer_.substr(offset_, n);
    offset_ += n;
    return out;
}

// May send only part of the bytes and returns how many; write_all loops over the rest. The open
// socket is checked there, not here.
std::expected<std::size_t, std::string> TlsStream::write_some(std::string_view bytes) {
    for (;;) {
        if (!ssl_) {
            // MSG_NOSIGNAL turns a vanished peer into EPIPE, so this path needs no SigpipeBlock.
            const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (auto w = wait(Wait::Write, "write"); !w) return std::unexpected(std::move(w.error()));
                continue;
            }
            if (errno == EPIPE) peer_closed_ = true;
            return std::unexpected(os_error(errno));
        }
        ERR_clear_error();
        std::size_t written = 0;
        int rc = 0;
        int saved_errno = 0;
        {
            SigpipeBlock guard;
            errno = 0;
            rc = SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &written);
            saved_errno = errno;
        }
        if (rc == 1) return written;
        const int err = SSL_get_error(ssl_.get(), rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            // A TLS write may first have to read. The retry passes the same bytes again, as
            // OpenSSL requires after an unfinished write.
            if (auto w = wait(err == SSL_ERROR_WANT_READ ? Wait::Read : Wait::Write, "write"); !w)
                return std::unexpected(std::move(w.error()));
            continue;
        }
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && saved_errno == 0)) {
            ERR_clear_error();
            peer_closed_ = true;
            return std::unexpected(PEER_CLOSED);
        }
        if (err == SSL_ERROR_SYSCALL) {
            ERR_clear_error();
            if (saved_errno == EPIPE) peer_closed_ = true;
            return std::unexpected(os_error(saved_errno));
        }
        return std::unexpected(openssl_reason("unknown TLS error"));
    }
}

// An error does not tell how much was already sent, so the caller cannot resume from it. Empty
// input succeeds without a send.
std::expected<void, std::string> TlsStream::write_all(std::string_view bytes) {
    if (!fd_) return std::unexpected("the connection is closed");
    while (!bytes.empty()) {
        auto n = write_some(bytes);
        if (!n) return std::unexpected(std::move(n.error()));
        bytes.remove_prefix(*n);
    }
    return {};
}

void TlsStream::close() {
    // Makes a second call harmless.
    if (!fd_) return;
    if (ssl_ && !peer_closed_) {
        // Only our close alert is sent; the peer's is not awaited.
        ERR_clear_error();
        SigpipeBlock guard;
        int rc = SSL_shutdown(ssl_.get());
        if (rc < 0 && SSL_get_error(ssl_.get(), rc) == SSL_ERROR_WANT_WRITE) {
            pollfd p{fd_.get(), POLLOUT, 0};
            // One retry at most, after a single bounded wait; if the alert still cannot leave,
            // closing goes on without it.
            if (::poll(&p, 1, poll_ms(io_timeout_)) > 0) SSL_shutdown(ssl_.get());
        }
        ERR_clear_error();
    }
    // Released before the descriptor it refers to, whose number the system may reuse once it is
    // closed.
    ssl_.reset();
    fd_.reset();
}

}  // namespace mail
