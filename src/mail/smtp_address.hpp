#pragma once
// Mailboxes for outgoing mail: a display name and a checked address.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace smtp {

struct Mailbox {
    std::optional<std::string> name;  // taken as given; an empty name stays empty
    std::string address;
};

// Checks an address for use in a header and in the SMTP envelope. Returns the
// reason on failure: "Missing domain or user", "Unbalanced angle bracket",
// "Invalid email user", "Invalid email domain" or "Invalid input".
std::expected<void, std::string> check_address(std::string_view address);

// "invalid address '<address>': <reason>" on failure.
std::expected<Mailbox, std::string> make_mailbox(const std::optional<std::string>& name, const std::string& address);

}  // namespace smtp
