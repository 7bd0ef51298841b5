/*
 * Sends one message through a mail server as a strict exchange of commands and replies.
 * send_message opens the stream and closes it again whether converse succeeds or fails. converse
 * walks the session in the order SMTP demands, through a Dialogue that writes a line, reads the
 * whole reply and compares its code with the expected one. The first failure before the message is
 * accepted ends the session and travels back as text, without a QUIT. The server's EHLO reply
 * decides on STARTTLS and the login method.
 */
#include "mail/smtp_client.hpp"

#include "common/utf8.hpp"
#include "mail/tls_stream.hpp"

#include <vector>

namespace smtp {

namespace {

constexpr std::string_view EHLO_NAME = "[127.0.0.1]";
constexpr std::size_t LONGEST_REPLY_LINE = 8192;
// Bounds what read_reply collects from a server that keeps sending continuation lines; a reply of
// exactly 1000 lines still passes.
constexpr std::size_t MOST_REPLY_LINES = 1000;

struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // texts after the code and its separator

    std::string text() const {
        std::string out;
        for (const auto& l : lines) {
            if (!out.empty()) out += ' ';
            out += l;
        }
        return lossy_utf8(out);
    }
};

std::string connection_error(const std::string& cause) { return "Connection error: " + cause; }

// Collects lines until one has a blank, or nothing, after its code; a '-' there announces another
// line. "250-a", "250-b", "250 c" become code 250 with the texts "a", "b" and "c".
std::expected<Reply, std::string> read_reply(mail::TlsStream& stream) {
    Reply reply;
    for (;;) {
        auto line = stream.read_line(LONGEST_REPLY_LINE);
        if (!line) return std::unexpected(connection_error(line.error()));
        const std::string& l = *line;
        const bool digits = l.size() >= 3 && l[0] >= '2' && l[0] <= '5' && l[1] >= '0' && l[1] <= '9' &&
                            l[2] >= '0' && l[2] <= '9';
        if (!digits || (l.size() > 3 && l[3] != ' ' && l[3] != '-'))
            return std::unexpected(std::string("invalid reply from the server"));
        const int code = (l[0] - '0') * 100 + (l[1] - '0') * 10 + (l[2] - '0');
        // Every line of a reply must repeat the same code. Zero marks that none was read yet and
        // cannot clash with a real one, as the smallest accepted code is 200.
        if (reply.code != 0 && code != reply.code) return std::unexpected(std::string("invalid reply from the server"));
        reply.code = code;
        reply.lines.push_back(l.size() > 4 ? l.substr(4) : std::string());
        if (l.size() == 3 || l[3] == ' ') return reply;
        if (reply.lines.size() >= MOST_REPLY_LINES)
            return std::unexpected(std::string("invalid reply from the server"));
    }
}

// Also handles codes below 400: a 250 where 354 was due is no error by its number, but the
// dialogue cannot go on from it.
std::string refusal(const Reply& reply) {
    const std::string code = std::to_string(reply.code);
    if (reply.code >= 500) return "permanent error (" + code + "): " + reply.text();
    if (reply.code >= 400) return "transient error (" + code + "): " + reply.text();
    return "unexpected reply (" + code + "): " + reply.text();
}

class Dialogue {
public:
    explicit Dialogue(mail::TlsStream& stream) : stream_(stream) {}

    // Adds the CRLF itself, so the line must come without one. A zero in also means that no second
    // code is accepted.
    std::expected<Reply, std::string> command(std::string_view line, int expected, int also = 0) {
        if (auto w = stream_.write_all(std::string(line) + "\r\n"); !w) return std::unexpected(connection_error(w.error()));
        return expect(expected, also);
    }

    std::expected<Reply, std::string> expect(int expected, int also = 0) {
        auto reply = read_reply(stream_);
        if (!reply) return reply;
        if (reply->code != expected && (also == 0 || reply->code != also)) return std::unexpected(refusal(*reply));
        return reply;
    }

private:
    // Held by reference, so the stream must outlive the Dialogue.
    mail::TlsStream& stream_;
};

struct Capabilities {
    bool starttls = false;
    bool auth_plain = false;
    bool auth_login = false;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Splitting at '=' as well as at blanks makes "AUTH=PLAIN LOGIN" read like "AUTH PLAIN LOGIN".
// Runs of separators produce no empty words.
std::vector<std::string> words_upper(const std::string& line) {
    std::vector<std::string> words;
    std::string current;
    for (const char c : line) {
        if (c == ' ' || c == '=') {
            if (!current.empty()) words.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            current.clear();
        } else {
            current += upper(c);
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

Capabilities parse_ehlo(const Reply& reply) {
    Capabilities caps;
    // The first line names the server; the keywords follow.
    for (std::size_t i = 1; i < reply.lines.size(); ++i) {
        const auto words = words_upper(reply.lines[i]);
        if (words.empty()) continue;
        if (words[0] == "STARTTLS") caps.starttls = true;
        if (words[0] == "AUTH") {
            for (std::size_t k = 1; k < words.size(); ++k) {
                if (words[k] == "PLAIN") caps.auth_plain = true;
                if (words[k] == "LOGIN") caps.auth_login = true;
            }
        }
    }
    return caps;
}

std::expected<Capabilities, std::string> ehlo(Dialogue& d) {
    auto reply = d.command("EHLO " + std::string(EHLO_NAME), 250);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_ehlo(*reply);
}

std::expected<void, std::string> authenticate(Dialogue& d, const Capabilities& caps, const Relay& relay) {
    if (caps.auth_plain) {
        // The token is NUL, user name, NUL, password; the empty field in front leaves the
        // authorization identity to the server. The NULs are built by count because a "\0" literal
        // would convert to an empty string. For "ab" and "cd" the token has 6 bytes.
        const std::string token = std::string(1, '\0') + relay.username + std::string(1, '\0') + relay.password;
        if (auto r = d.command("AUTH PLAIN " + encode_base64(token), 235); !r) return std::unexpected(r.error());
        return {};
    }
    if (caps.auth_login) {
        // Each 334 asks for the next item: first the user name, then the password. The prompt
        // texts are not examined, so the order alone decides what is sent.
        if (auto r = d.command("AUTH LOGIN", 334); !r) return std::unexpected(r.error());
        if (auto r = d.command(encode_base64(relay.username), 334); !r) return std::unexpected(r.error());
        if (auto r = d.command(encode_base64(relay.password), 235); !r) return std::unexpected(r.error());
        return {};
    }
    return std::unexpected(std::string("the server offers no supported authentication mechanism (PLAIN or LOGIN)"));
}

std::expected<void, std::string> converse(mail::TlsStream& stream, const Relay& relay, const Envelope& envelope,
                                          std::string_view message) {
    Dialogue d(stream);
    // The server speaks first; sending EHLO before its 220 would put commands and replies out of
    // step.
    if (auto greeting = d.expect(220); !greeting) return std::unexpected(greeting.error());
    auto caps = ehlo(d);
    if (!caps) return std::unexpected(caps.error());

    if (!stream.is_tls()) {
        // Without TLS the password would travel in the clear: no fallback.
        if (!caps->starttls) return std::unexpected(std::string("the server does not offer STARTTLS"));
        // The handshake may begin only after the 220, because until then the server still expects
        // plain SMTP lines.
        if (auto r = d.command("STARTTLS", 220); !r) return std::unexpected(r.error());
        if (auto up = stream.start_tls(); !up) return std::unexpected(connection_error(up.error()));
        // What the server said before TLS is forgotten; ask again.
        caps = ehlo(d);
        if (!caps) return std::unexpected(caps.error());
    }

    if (auto a = authenticate(d, *caps, relay); !a) return a;
    if (auto r = d.command("MAIL FROM:<" + envelope.from + ">", 250); !r) return std::unexpected(r.error());
    // One refused recipient aborts the whole message. As this happens before DATA, nothing has
    // been delivered to the recipients accepted earlier.
    for (const auto& rcpt : envelope.recipients) {
        // 251: not local, but the server forwards it.
        if (auto r = d.command("RCPT TO:<" + rcpt + ">", 250, 251); !r) return std::unexpected(r.error());
    }
    if (auto r = d.command("DATA", 354); !r) return std::unexpected(r.error());
    // Written directly and not through command, which would append another CRLF after the
    // terminating dot line. The 250 read next is the server's acceptance of the message.
    if (auto w = stream.write_all(dot_stuff(message)); !w) return std::unexpected(connection_error(w.error()));
    if (auto r = d.expect(250); !r) return std::unexpected(r.error());

    // The message is accepted; how the server takes QUIT changes nothing.
    (void)d.command("QUIT", 221);
    return {};
}

}  // namespace

// Fills in host and security only. The port stays at its default of 587 even for ImplicitTls, so
// the caller sets the port and the credentials.
std::expected<Relay, std::string> make_relay(const std::string& host, Security security) {
    if (host.empty()) return std::unexpected(std::string("empty host name"));
    if (host.size() > 253) return std::unexpected(std::string("host name too long"));
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::unexpected("invalid host name '" + lossy_utf8(host) + "'");
    }
    Relay relay;
    relay.host = host;
    relay.security = security;
    return relay;
}

std::string dot_stuff(std::string_view message) {
    std::string out;
    // Leaves room for about one added dot per 64 bytes, plus the closing CRLF and the terminator;
    // more dots merely make the string grow.
    out.reserve(message.size() + message.size() / 64 + 8);
    bool line_start = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (line_start && c == '.') out += '.';
        out += c;
        // A line starts only after a full CRLF, so a dot behind a lone LF is left as it is.
        // "a\r\n.b" becomes "a\r\n..b\r\n.\r\n".
        line_start = c == '\n' && i > 0 && message[i - 1] == '\r';
    }
    // An empty message needs no line break and gives just ".\r\n".
    if (!message.empty() && !message.ends_with("\r\n")) out += "\r\n";
    out += ".\r\n";
    return out;
}

std::expected<void, std::string> send_message(const Relay& relay, const Envelope& envelope, std::string_view message) {
    const mail::StreamOptions options{.connect_timeout = relay.timeout, .io_timeout = relay.timeout};
    auto stream = relay.security == Security::ImplicitTls ? mail::TlsStream::connect_tls(relay.host, relay.port, options)
                                                          : mail::TlsStream::connect_plain(relay.host, relay.port, options);
    if (!stream) return std::unexpected(connection_error(stream.error()));
    auto result = converse(*stream, relay, envelope, message);
    stream->close();
    return result;
}

}  // namespace smtp
