#include "mail/smtp_send.hpp"

#include "common/utf8.hpp"
#include "mail/smtp_address.hpp"
#include "mail/smtp_client.hpp"

#include <cstddef>
#include <utility>

namespace {

// Reads a record given either as an object (by field name; a missing
// required field fails, unknown keys are ignored) or as an array holding
// exactly the field values in order.
class FieldReader {
public:
    FieldReader(const Json& v, std::string_view record, std::size_t field_count) : v_(v) {
        if (v.is_array()) {
            if (v.size() < field_count)
                error_ = "invalid length " + std::to_string(v.size()) + ", expected " + std::string(record) + " with " +
                         std::to_string(field_count) + " elements";
            else if (v.size() > field_count)
                error_ = "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
        } else if (!v.is_object()) {
            error_ = cmd::invalid_type(v, record);
        }
    }

    template <typename T>
    FieldReader& field(std::string_view key, T& out) {
        if (error_) return *this;
        const Json* item = nullptr;
        if (v_.is_array()) {
            item = &v_[index_];
        } else if (auto it = v_.find(key); it != v_.end()) {
            item = &*it;
        }
        ++index_;
        using cmd::decode_value;
        if (!item) {
            if constexpr (cmd::is_optional_arg<T>::value) out.reset();
            else error_ = "missing field `" + std::string(key) + "`";
            return *this;
        }
        if (auto r = decode_value(*item, out); !r) error_ = r.error();
        return *this;
    }

    cmd::Decoded result() const { return error_ ? cmd::Decoded(std::unexpected(*error_)) : cmd::Decoded{}; }

private:
    const Json& v_;
    std::size_t index_ = 0;
    std::optional<std::string> error_;
};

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
    FieldReader r(v, "struct SmtpAccountArgs", 4);
    r.field("host", out.host).field("port", out.port).field("username", out.username).field("password", out.password);
    return r.result();
}

cmd::Decoded decode_value(const Json& v, MailAddressArg& out) {
    FieldReader r(v, "struct MailAddressArg", 2);
    r.field("name", out.name).field("email", out.email);
    return r.result();
}

cmd::Decoded decode_value(const Json& v, SmtpMessageArgs& out) {
    FieldReader r(v, "struct SmtpMessageArgs", 9);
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

    const bool implicit = account.port == smtp::IMPLICIT_TLS_PORT;
    auto relay = smtp::make_relay(account.host, implicit ? smtp::Security::ImplicitTls : smtp::Security::StartTlsRequired);
    if (!relay)
        return std::unexpected((implicit ? "SMTP relay setup failed: " : "SMTP STARTTLS setup failed: ") + relay.error());
    relay->port = account.port;
    relay->username = account.username;
    relay->password = account.password;

    if (auto sent = smtp::send_message(*relay, composed->envelope, composed->raw); !sent)
        return std::unexpected("SMTP send failed: " + sent.error());
    return NativeSentMessage{lossy_utf8(composed->raw)};
}

std::expected<NativeSentMessage, std::string> native_smtp_send(const SmtpAccountArgs& account,
                                                               const SmtpMessageArgs& message) {
    return smtp_send_with(account, message, smtp::system_compose_env());
}
