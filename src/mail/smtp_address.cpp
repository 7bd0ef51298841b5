/*
 * Decides whether an address may go into a header and an SMTP command, and builds a Mailbox from
 * one that passes. check_address tests in a fixed order: bracket balance, blanks and controls,
 * brackets at all, then the split at the last '@', whose halves go to valid_user and valid_domain.
 * The first test to fail picks the reason, and make_mailbox puts the address in front of it.
 */
#include "mail/smtp_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace smtp {

namespace {

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// RFC 5322 atext.
bool is_atext(char c) {
    static constexpr std::string_view specials = "!#$%&'*+-/=?^_`{|}~";
    return is_alnum(c) || specials.find(c) != std::string_view::npos;
}

// A dot-atom local part: atext runs joined by single dots. Quoted local parts
// are not accepted: they exist for blanks and specials, which an address must
// not carry here.
bool valid_user(std::string_view user) {
    if (user.empty() || user.size() > 64 || user.front() == '.' || user.back() == '.') return false;
    char previous = 0;
    for (const char c : user) {
        // A dot is judged by its predecessor, any other character by is_atext: "a.b" passes,
        // "a..b" fails at the second dot.
        if (c == '.' ? previous == '.' : !is_atext(c)) return false;
        previous = c;
    }
    return true;
}

bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label)
        if (!is_alnum(c) && c != '-') return false;
    return true;
}

bool valid_domain(std::string_view domain) {
    if (domain.size() >= 2 && domain.front() == '[' && domain.back() == ']') {
        // inet_pton needs a NUL-terminated string, so the text between the brackets is copied out
        // of the view.
        std::string literal(domain.substr(1, domain.size() - 2));
        in_addr a4;
        in6_addr a6;
        if (literal.starts_with("IPv6:")) return inet_pton(AF_INET6, literal.c_str() + 5, &a6) == 1;
        return inet_pton(AF_INET, literal.c_str(), &a4) == 1;
    }
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t start = 0;
    for (;;) {
        const auto dot = domain.find('.', start);
        // With no dot left, the count npos - start runs past the end and substr yields the last
        // label. A trailing dot leaves an empty label, which valid_label refuses.
        if (!valid_label(domain.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

std::expected<void, std::string> check_address(std::string_view address) {
    int depth = 0;
    bool has_bracket = false;
    for (const char c : address) {
        if (c == '<') {
            ++depth;
            has_bracket = true;
        } else if (c == '>') {
            // Stops at depth -1, so "><" counts as unbalanced although its brackets pair up in
            // number.
            if (--depth < 0) break;
            has_bracket = true;
        }
    }
    if (depth != 0) return std::unexpected("Unbalanced angle bracket");
    // Blanks, controls (CR, LF, NUL among them) and angle brackets would change
    // the meaning of the header or the SMTP command the address goes into.
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return std::unexpected("Invalid input");
    }
    if (has_bracket) return std::unexpected("Invalid input");

    // An earlier '@' falls into the user part and fails there, since it is not atext: "a@b@c"
    // splits into "a@b" and "c".
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size())
        return std::unexpected("Missing domain or user");
    if (!valid_user(address.substr(0, at))) return std::unexpected("Invalid email user");
    if (!valid_domain(address.substr(at + 1))) return std::unexpected("Invalid email domain");
    return {};
}

std::expected<Mailbox, std::string> make_mailbox(const std::optional<std::string>& name, const std::string& address) {
    if (auto ok = check_address(address); !ok)
        return std::unexpected("invalid address '" + address + "': " + ok.error());
    return Mailbox{name, address};
}

}  // namespace smtp
