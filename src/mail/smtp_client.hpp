#pragma once
// A small SMTP submission client over the TLS stream: one connection per
// message, TLS before anything else is said (implicit on port 465, required
// STARTTLS otherwise), AUTH PLAIN else LOGIN, no retry. Nothing of the
// dialogue is logged.
#include "mail/smtp_compose.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace smtp {

inline constexpr std::uint16_t IMPLICIT_TLS_PORT = 465;
inline constexpr std::chrono::milliseconds OPERATION_TIMEOUT{60'000};

enum class Security { ImplicitTls, StartTlsRequired };

struct Relay {
    std::string host;
    Security security = Security::StartTlsRequired;
    std::uint16_t port = 587;
    std::string username;
    std::string password;
    std::chrono::milliseconds timeout = OPERATION_TIMEOUT;  // connect and each wait
};

// Checks the host as a name or address to connect to and verify. Fails with
// the cause only.
std::expected<Relay, std::string> make_relay(const std::string& host, Security security);

// Greeting, EHLO, TLS, EHLO again after STARTTLS, AUTH, MAIL FROM, RCPT TO for
// each recipient, DATA, QUIT. Fails with the client's description:
// "permanent error (<code>): <text>", "transient error (<code>): <text>",
// "Connection error: <cause>", or what else went wrong.
std::expected<void, std::string> send_message(const Relay& relay, const Envelope& envelope, std::string_view message);

// The message as DATA carries it: lines starting with "." get another ".",
// then the terminating ".\r\n". The message must end with CRLF.
std::string dot_stuff(std::string_view message);

}  // namespace smtp
