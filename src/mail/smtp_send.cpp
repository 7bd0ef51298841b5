/*
 * Turns the decoded arguments of a send command into one message handed to an SMTP server. The
 * decode_value overloads fill the argument structs from JSON. smtp_send_with then checks the
 * addresses, composes the text, sets up a relay and sends, and the first step that fails ends the
 * call with its error text. native_smtp_send takes the same path with the system clock and token
 * source, and no state is kept between calls.
 */
#include "mail/smtp_send.hpp"

#include "common/utf8.hpp"
#include "mail/smtp_address.hpp"
#include "mail/smtp_client.hpp"

#include <cstddef>
#include <utility>

namespace {

// All or nothing: the first address that make_mailbox refuses ends the loop and its error is
// returned unchanged, so a caller never gets a partial list. An empty list gives an empty result.
std::expected<std::vector<smtp::Mailbox>, std::string> mailboxes(const std::vector<MailAddressArg>& list) {
    std::vector<smtp::Mailbox> out;
    for (const auto& a : list) {
        auto m = smtp::make_mailbox(a.name, a.email);
        if (!m) return std::unexpected(std::move(m.error()));
        out.push_back(std::move(*m));
    }
    return out;
}

}  // namespace

cmd::Decoded decode_value(const Json& v, SmtpAccountArgs& out) {
    cmd::RecordReader r(v, "struct SmtpAccountArgs", 4);
    r.field("host", out.host).field("port", out.port).field("username", out.username).field("password", out.password);
    return r.result();
}

cmd::Decoded decode_value(const Json& v, MailAddressArg& out) {
    cmd::RecordReader r(v, "struct MailAddressArg", 2);
    r.field("name", out.name).field("email", out.email);
    return r.result();
}

cmd::Decoded decode_value(const Json& v, SmtpMessageArgs& out) {
    // The number equals the count of field calls below, and their order is the declaration order
    // by which the array form is read, so a new member changes all three places.
    cmd::RecordReader r(v, "struct SmtpMessageArgs", 9);
    r.field("fromName", out.fromName)
        .field("fromEmail", out.fromEmail)
        .field("to", out.to)
        .field("cc", out.cc)
        .field("bcc", out.bcc)
        .field("subject", out.subject)
        .field("text", out.text)
        .field("html", out.html)
        .field("inReplyTo", out.inReplyTo);
    return r.result();
}

std::expected<NativeSentMessage, std::string> smtp_send_with(const SmtpAccountArgs& account,
                                                             const SmtpMessageArgs& message,
                                                             const smtp::ComposeEnv& env) {
    // Addresses first, in the order From, To, Cc, Bcc: nothing is composed or
    // sent while one of them is invalid.
    auto from = smtp::make_mailbox(message.fromName, message.fromEmail);
    if (!from) return std::unexpected(std::move(from.error()));
    smtp::OutgoingMessage outgoing{.from = std::move(*from), .subject = message.subject};
    auto to = mailboxes(message.to);
    if (!to) return std::unexpected(std::move(to.error()));
    // An absent list counts as an empty one.
    auto cc = mailboxes(message.cc.value_or(std::vector<MailAddressArg>{}));
    if (!cc) return std::unexpected(std::move(cc.error()));
    auto bcc = mailboxes(message.bcc.value_or(std::vector<MailAddressArg>{}));
    if (!bcc) return std::unexpected(std::move(bcc.error()));
    outgoing.to = std::move(*to);
    outgoing.cc = std::move(*cc);
    outgoing.bcc = std::move(*bcc);
    outgoing.in_reply_to = message.inReplyTo;
    outgoing.text = message.text;
    outgoing.html = message.html;

    auto composed = smtp::compose(outgoing, env);
    if (!composed) return std::unexpected(std::move(composed.error()));

    // The port alone picks the TLS mode: this one port speaks TLS from the first byte, every other
    // port must upgrade through STARTTLS. The flag also picks the wording of a setup error.
    const bool implicit = account.port == smtp::IMPLICIT_TLS_PORT;
    auto relay = smtp::make_relay(account.host, implicit ? smtp::Security::ImplicitTls : smtp::Security::StartTlsRequired);
    if (!relay)
        return std::unexpected((implicit ? "SMTP relay setup failed: " : "SMTP STARTTLS setup failed: ") + relay.error());
    relay->port = account.port;
    relay->username = account.username;
    relay->password = account.password;

    // Recipients come from the envelope, not from the headers; that is how Bcc addresses are
    // reached without appearing in the text.
    if (auto sent = smtp::send_message(*relay, composed->envelope, composed->raw); !sent)
        return std::unexpected("SMTP send failed: " + sent.error());
    return NativeSentMessage{lossy_utf8(composed->raw)};
}

std::expected<NativeSentMessage, std::string> native_smtp_send(const SmtpAccountArgs& account,
                                                               const SmtpMessageArgs& message) {
    return smtp_send_with(account, message, smtp::system_compose_env());
}
