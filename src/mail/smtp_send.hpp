#pragma once
// native_smtp_send: compose one message and hand it to the user's SMTP server.
#include "common/command.hpp"
#include "common/json.hpp"
#include "mail/smtp_compose.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

struct SmtpAccountArgs {
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string password;
};

struct MailAddressArg {
    std::optional<std::string> name;
    std::string email;
};

struct SmtpMessageArgs {
    std::optional<std::string> fromName;
    std::string fromEmail;
    std::vector<MailAddressArg> to;
    std::optional<std::vector<MailAddressArg>> cc;
    std::optional<std::vector<MailAddressArg>> bcc;
    std::string subject;
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<std::string> inReplyTo;
};

// Each reads a JSON object by field name, or an array of the field values in
// declaration order.
cmd::Decoded decode_value(const Json& v, SmtpAccountArgs& out);
cmd::Decoded decode_value(const Json& v, MailAddressArg& out);
cmd::Decoded decode_value(const Json& v, SmtpMessageArgs& out);

struct NativeSentMessage {
    std::string raw;  // the message exactly as handed to the server
};
ORLINDE_RECORD(NativeSentMessage, raw)

std::expected<NativeSentMessage, std::string> native_smtp_send(const SmtpAccountArgs& account,
                                                               const SmtpMessageArgs& message);

// The same with a given clock and token source (tests fix them).
std::expected<NativeSentMessage, std::string> smtp_send_with(const SmtpAccountArgs& account,
                                                             const SmtpMessageArgs& message,
                                                             const smtp::ComposeEnv& env);
