/*
 * Turns text into a Url with a state machine in the shape of the WHATWG URL parser and writes it
 * back in normalised form. parse decodes the text to code points, trims it and hands it to Parser,
 * whose run method moves a pointer over it and fills one Url, consulting a base Url for relative
 * input. Components are percent-encoded as they are stored, so path and href only join finished
 * pieces. Hosts take their own route through parse_host. The form_urlencoded functions at the end
 * work apart from the parser.
 */
#include "common/url.hpp"

#include "common/owned.hpp"
#include "common/utf8.hpp"

#include <array>
#include <cstdlib>
#include <idn2.h>
#include <memory>

namespace url {

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so no input character equals it and looking
// past the end needs no separate test.
constexpr char32_t END = 0xFFFFFFFF;  // the end of the input

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
// Expects a character that is_ascii_hex accepts. 'B' is lowered to 'b' and gives 1 + 10 = 11.
int hex_value(char32_t c) {
    if (is_ascii_digit(c)) return static_cast<int>(c - '0');
    return static_cast<int>(ascii_lower(c) - 'a' + 10);
}

// Decoding first lets the parser test and step back by whole characters. The loop takes as many
// continuation bytes as the lead byte announces, with no bounds check of its own, so it relies on
// lossy_utf8 for well-formed text.
std::u32string decode_code_points(std::string_view text) {
    const std::string valid = lossy_utf8(text);
    std::u32string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // The lead byte tells the length. For the bytes C3 A9, C3 is below E0 and means two: 0x03
        // is kept from it, and 0x03 << 6 | 0x29 gives U+00E9.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}


std::string to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

// ---- percent-encode sets ---------------------------------------------------

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The sets build on each other: SpecialQuery and Path extend Query, and Userinfo extends Path, so
// a character added to Query reaches those three as well. Fragment has a list of its own.
bool in_set(char32_t c, EncodeSet set) {
    // Controls, DEL and everything beyond ASCII belong to each set, which leaves only printable
    // ASCII for the switch to decide.
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
        return in_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
               (c >= '[' && c <= ']') || c == '|';
    }
    return true;
}

// Appends c as it is or, when the set holds it, one escape for each UTF-8 byte: U+00E9 becomes
// %C3%A9. The percent sign is in none of the sets, so escapes already present in the input pass
// through and are not encoded twice.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
    if (!in_set(c, set)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string bytes;
    append_utf8(bytes, c);
    for (unsigned char b : bytes) {
        out.push_back('%');
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0xF]);
    }
}

// ---- hosts -----------------------------------------------------------------

bool is_forbidden_host(char32_t c) {
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain(char32_t c) {
    // Domains are percent-decoded before this check, so a '%' still present is refused rather than
    // decoded a second time. Opaque hosts keep their escapes and are held to the shorter list
    // alone.
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

using HostResult = std::expected<std::string, std::string>;

// Fills eight 16-bit pieces from left to right; the text comes without its brackets. compress
// remembers where the pieces after "::" begin, -1 for none, and those pieces move to the right end
// once their number is known.
std::expected<std::array<std::uint16_t, 8>, std::string> parse_ipv6(std::u32string_view in) {
    const auto fail = std::unexpected(std::string("invalid IPv6 address"));
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : END; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail;
        p += 2;
        // The "::" takes up a piece of its own, so it stands for at least one zero.
        compress = ++piece;
    }
    while (at(p) != END) {
        if (piece == 8) return fail;
        if (at(p) == ':') {
            // With a second "::" nobody could tell how many zeros each of them stands for.
            if (compress != -1) return fail;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0, length = 0;
        // Four hex digits at most, so the value fits into 16 bits. A fifth digit is neither a
        // colon nor the end and fails below.
        while (length < 4 && is_ascii_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return fail;
            // The digits just read as hex begin a dotted IPv4 tail, so go back and read them again
            // as decimal. The tail fills two pieces, hence piece may be 6 at most.
            p -= length;
            if (piece > 6) return fail;
            int numbers_seen = 0;
            while (at(p) != END) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return fail;
                }
                if (!is_ascii_digit(at(p))) return fail;
                while (is_ascii_digit(at(p))) {
                    const int number = static_cast<int>(at(p) - '0');
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return fail;
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return fail;
                    ++p;
                }
                // Two decimal numbers share one piece: 192.168 gives 192 * 256 + 168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A single colon at the end fails here. In "1::" the second colon is still ahead, and
            // the next round records it as the compression.
            if (at(p) == END) return fail;
        } else if (at(p) != END) {
            return fail;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        // For "1::2:3" the pieces read are 1, 0, 2, 3, with compress 2 and piece 4, so swaps is 2.
        // Slot 3 trades places with slot 7 and slot 2 with slot 6, which leaves 1:0:0:0:0:0:2:3.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (a[i] != 0) { ++i; continue; }
        int j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best_len) { best = i; best_len = j - i; }
        i = j;
    }
    std::string out = "[";
    static constexpr char HEX[] = "0123456789abcdef";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // The piece before the run has already written its colon, so one more completes the
            // "::"; at index 0 nothing precedes it and both are written. 1:0:0:0:0:0:0:2 comes out
            // as [1::2].
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        unsigned v = a[i];
        // The lowest digit is produced first, hence the insertion at the front. The body runs once
        // even for 0, which gives "0" and not an empty piece.
        do { piece.insert(piece.begin(), HEX[v & 0xF]); v >>= 4; } while (v);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// An IPv4 part: decimal, 0x-prefixed hex or 0-prefixed octal. Values beyond
// 2^32 only need to be told apart from valid ones, so they saturate.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
    if (in.empty()) return std::nullopt;
    int radix = 10;
    if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
        radix = 16;
        in.remove_prefix(2);
    } else if (in.size() >= 2 && in[0] == '0') {
        radix = 8;
        in.remove_prefix(1);
    }
    // Reached by a bare "0x", which counts as 0. A plain "0" is one character long and takes the
    // decimal route.
    if (in.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : in) {
        int d;
        if (radix == 16 && is_ascii_hex(static_cast<unsigned char>(c))) d = hex_value(static_cast<unsigned char>(c));
        else if (radix == 10 && is_ascii_digit(static_cast<unsigned char>(c))) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Capping in each round keeps the next multiplication in range, since 2^40 * 16 is only
        // 2^44. The cap lies above 2^32, so parse_ipv4 still refuses the number.
        if (value > (1ull << 40)) value = 1ull << 40;
    }
    return value;
}

// Gives at least one part, an empty one for empty text, so callers may use back() without a test.
// A final dot adds an empty part: "a.b." splits into "a", "b" and "".
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// Decides whether a domain has to be read as IPv4. One final dot is ignored, so "1.2.3.4." counts.
// All-digit parts are accepted before parse_ipv4_number is asked, because it rejects "09" as
// octal; such a host then fails in parse_ipv4 instead of passing for a name.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

// Takes one to four parts, the last of which covers all the bytes that the others leave. "127.1"
// becomes (127 << 24) + 1, that is 127.0.0.1.
HostResult parse_ipv4(std::string_view domain) {
    const auto fail = std::unexpected(std::string("invalid IPv4 address"));
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return fail;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail;
    const std::size_t n = numbers.size();
    // With n parts the last may fill 5 - n bytes: below 2^32 when it stands alone, below 256 when
    // it is the fourth.
    if (numbers.back() >= (1ull << (8 * (5 - n)))) return fail;
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < n; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((ipv4 >> shift) & 0xFF);
    }
    return out;
}

// libidn2 is asked only for a domain with a non-ASCII byte or with a label that starts with
// "xn--". Other names are just lowercased and so are not held to the library's rules for labels.
HostResult domain_to_ascii(const std::string& domain) {
    bool ascii = true;
    for (unsigned char c : domain) ascii = ascii && c < 0x80;
    bool ace_label = false;
    if (ascii) {
        // Setting bit 0x20 lowers a letter, so "XN--" is found as well.
        for (auto label : split_dots(domain))
            if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
                label[3] == '-')
                ace_label = true;
    }
    if (ascii && !ace_label) {
        std::string out = domain;
        for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
        return out;
    }
    // UTS #46 mapping and Punycode, non-transitional, as browsers do.
    char* mapped = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&mapped), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    // Takes the buffer over before the result is examined, so that both returns below release it.
    std::unique_ptr<char, decltype(&idn2_free)> owned(mapped, &idn2_free);
    if (rc != IDN2_OK || !mapped || !*mapped) return std::unexpected(std::string("invalid international domain name"));
    std::string out = mapped;
    for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return out;
}

// Brackets mean IPv6. An opaque host, the kind a non-special scheme has, is only checked and
// encoded. The rest is a domain, which may still turn out to be an IPv4 address.
HostResult parse_host(std::u32string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::unexpected(std::string("invalid IPv6 address"));
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        return serialise_ipv6(*address);
    }
    if (is_opaque) {
        std::string out;
        for (char32_t c : input) {
            if (is_forbidden_host(c)) return std::unexpected(std::string("invalid domain character"));
            percent_encode(out, c, EncodeSet::C0Control);
        }
        return out;
    }
    // Decoding precedes the checks, so "ex%61mple.com" equals "example.com", and a forbidden
    // character hidden in an escape, such as %2F, is caught below.
    const std::string domain = lossy_utf8(percent_decode(to_utf8(input)));
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return ascii;
    if (ascii->empty()) return std::unexpected(std::string("empty host"));
    // Tested on the mapped name, since the mapping can yield characters that the input did not
    // have.
    for (unsigned char c : *ascii)
        if (is_forbidden_domain(c)) return std::unexpected(std::string("invalid domain character"));
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

// ---- path helpers ----------------------------------------------------------

bool is_windows_drive_letter(std::u32string_view s, bool normalized_only = false) {
    // Raw input may write the colon as '|'. normalized_only is for a stored first segment, where
    // the Path state has already turned "C|" into "C:".
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}
bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
           (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

// The letter has to fill its segment: "C:" and "C:/x" count, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Only a is lowered, so b has to be given in lower case.
bool iequals_ascii(std::u32string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != static_cast<unsigned char>(b[i])) return false;
    return true;
}

// An escaped dot counts as a dot, so "%2E%2e" climbs just as ".." does. Both tests expect the raw
// text of a segment, before it is encoded.
bool is_single_dot(std::u32string_view s) { return s == U"." || iequals_ascii(s, "%2e"); }
bool is_double_dot(std::u32string_view s) {
    return s == U".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") || iequals_ascii(s, "%2e%2e");
}

}  // namespace

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits after
// it stays. The bytes need not form valid UTF-8, which is why the host and form code pass them
// through lossy_utf8.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex(static_cast<unsigned char>(in[i + 1])) &&
            is_ascii_hex(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

// ---- the parser ------------------------------------------------------------

class Parser {
public:
    // base is borrowed, may be null and has to outlive run. run moves the finished Url out, so a
    // Parser serves for one parse.
    Parser(std::u32string input, const Url* base) : in_(std::move(input)), base_(base) {}

    std::expected<Url, std::string> run();

private:
    // A state that finds a character meant for its successor steps the pointer back by one; the
    // loop's ++p then shows the same character again under the new state.
    enum class State {
        SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
        SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash,
        FileHost, PathStart, Path, OpaquePath, Query, Fragment,
    };

    char32_t at(std::size_t i) const { return i < in_.size() ? in_[i] : END; }
    std::u32string_view remaining_from(std::size_t i) const {
        return i < in_.size() ? std::u32string_view(in_).substr(i) : std::u32string_view();
    }
    bool special() const { return is_special_scheme(url_.scheme_); }
    void shorten_path() {
        auto& p = url_.segments_;
        if (url_.scheme_ == "file" && p.size() == 1 && is_windows_drive_letter(p[0], true)) return;
        if (!p.empty()) p.pop_back();
    }
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }

    std::u32string in_;
    const Url* base_;
    Url url_;
};

// Reads the end of the input as a character of its own, so that each state can finish what is
// pending. buffer gathers raw text until a delimiter settles what it is, and has to be empty again
// before another state uses it; the drive letter in FileHost is the deliberate exception.
std::expected<Url, std::string> Parser::run() {
    using enum State;
    State state = SchemeStart;
    std::u32string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    // The pointer may step back one before the start ("start over").
    std::ptrdiff_t p = 0;
    const auto fail = [](const char* why) { return std::unexpected(std::string(why)); };

    for (;; ++p) {
        const char32_t c = at(static_cast<std::size_t>(p));
        switch (state) {
        case SchemeStart:
            if (is_ascii_alpha(c)) {
                buffer += ascii_lower(c);
                state = Scheme;
            } else {
                state = NoScheme;
                --p;
            }
            break;

        case Scheme:
            if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
                buffer += ascii_lower(c);
            } else if (c == ':') {
                url_.scheme_ = to_utf8(buffer);
                buffer.clear();
                if (url_.scheme_ == "file") {
                    state = File;
                } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
                    // "https:page" against an https base is relative to that base unless two
                    // slashes follow the colon.
                    state = SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = SpecialAuthoritySlashes;
                } else if (at(static_cast<std::size_t>(p) + 1) == '/') {
                    state = PathOrAuthority;
                    ++p;
                } else {
                    // Without a slash, as in "data:text", the rest is one opaque string, kept as a
                    // single segment that is not split or resolved.
                    url_.opaque_path_ = true;
                    url_.segments_.assign(1, std::string());
                    state = OpaquePath;
                }
            } else {
                buffer.clear();
                state = NoScheme;
                // The text was no scheme, as in "a/b", so reading starts again: ++p turns -1 into
                // 0.
                p = -1;
            }
            break;

        case NoScheme:
            if (!base_) return fail("relative URL without a base");
            // An opaque base has no segments to resolve against, so a fragment is all that can be
            // added to it.
            if (base_->opaque_path_ && c != '#') return fail("relative URL with a cannot-be-a-base base");
            if (base_->opaque_path_) {
                url_.scheme_ = base_->scheme_;
                url_.opaque_path_ = true;
                url_.segments_ = base_->segments_;
                url_.query_ = base_->query_;
                url_.fragment_ = std::string();
                state = Fragment;
            } else if (base_->scheme_ != "file") {
                state = Relative;
                --p;
            } else {
                state = File;
                --p;
            }
            break;

        case SpecialRelativeOrAuthority:
            if (c == '/' && at(static_cast<std::size_t>(p) + 1) == '/') {
                state = SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = Relative;
                --p;
            }
            break;

        case PathOrAuthority:
            if (c == '/') {
                state = Authority;
            } else {
                state = Path;
                --p;
            }
            break;

        case Relative:
            // Copied before the test below, because special() reads the scheme from url_.
            url_.scheme_ = base_->scheme_;
            if (c == '/' || (special() && c == '\\')) {
                state = RelativeSlash;
            } else {
                // Begins with the base's parts and lets the next character decide what goes: '?'
                // replaces the query, '#' keeps it, other text drops it with the last segment, and
                // an empty reference keeps path and query.
                copy_authority_from_base();
                url_.segments_ = base_->segments_;
                url_.query_ = base_->query_;
                if (c == '?') {
                    url_.query_ = std::string();
                    state = Query;
                } else if (c == '#') {
                    url_.fragment_ = std::string();
                    state = Fragment;
                } else if (c != END) {
                    url_.query_.reset();
                    // Against the base path /a/b the reference "c" first leaves /a and so ends as
                    // /a/c.
                    shorten_path();
                    state = Path;
                    --p;
                }
            }
            break;

        case RelativeSlash:
            // A second slash begins a new authority, so only the base's scheme is kept. After a
            // single slash the authority is kept too, and the path starts empty.
            if (special() && (c == '/' || c == '\\')) {
                state = SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = Authority;
            } else {
                copy_authority_from_base();
                state = Path;
                --p;
            }
            break;

        case SpecialAuthoritySlashes:
            state = SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(static_cast<std::size_t>(p) + 1) == '/') ++p;
            else --p;
            break;

        case SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = Authority;
                --p;
            }
            break;

        case Authority:
            if (c == '@') {
                // A further '@' shows that the one before it belonged to the credentials, so it is
                // put back in escaped form: "a@b@host" gives the user name "a%40b".
                if (at_sign_seen) buffer.insert(0, U"%40");
                at_sign_seen = true;
                for (char32_t b : buffer) {
                    // Only the first colon parts name from password; later ones are encoded into
                    // the password as %3A.
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    percent_encode(password_token_seen ? url_.password_ : url_.username_, b, EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return fail("empty host");
                // What is buffered holds no '@' and is therefore the host: go back to its first
                // character for the Host state. After "host" the pointer moves from 4 to -1, and
                // ++p makes it 0.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = Host;
            } else {
                buffer += c;
            }
            break;

        case Host:
            // Between brackets a colon belongs to the IPv6 address and does not begin a port.
            if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return fail("empty host");
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url_.host_ = std::move(*host);
                buffer.clear();
                state = Port;
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                --p;
                if (special() && buffer.empty()) return fail("empty host");
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url_.host_ = std::move(*host);
                buffer.clear();
                state = PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += c;
            }
            break;

        case Port:
            if (is_ascii_digit(c)) {
                buffer += c;
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                // A colon without digits is accepted and leaves the port unset.
                if (!buffer.empty()) {
                    std::uint32_t port = 0;
                    for (char32_t d : buffer) {
                        port = port * 10 + (d - '0');
                        // Tested after each digit, so the sum cannot grow past 65535 * 10 + 9 and
                        // overflow.
                        if (port > 65535) return fail("invalid port number");
                    }
                    if (default_port(url_.scheme_) == port) url_.port_.reset();
                    else url_.port_ = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = PathStart;
                --p;
            } else {
                return fail("invalid port number");
            }
            break;

        case File:
            url_.scheme_ = "file";
            url_.host_ = std::string();
            if (c == '/' || c == '\\') {
                state = FileSlash;
            } else if (base_ && base_->scheme_ == "file") {
                url_.host_ = base_->host_;
                url_.segments_ = base_->segments_;
                url_.query_ = base_->query_;
                if (c == '?') {
                    url_.query_ = std::string();
                    state = Query;
                } else if (c == '#') {
                    url_.fragment_ = std::string();
                    state = Fragment;
                } else if (c != END) {
                    url_.query_.reset();
                    // A drive letter in the reference replaces the whole base path; otherwise only
                    // the last segment goes. The test looks ahead without moving the pointer.
                    if (!starts_with_windows_drive_letter(remaining_from(static_cast<std::size_t>(p))))
                        shorten_path();
                    else
                        url_.segments_.clear();
                    state = Path;
                    --p;
                }
            } else {
                state = Path;
                --p;
            }
            break;

        case FileSlash:
            if (c == '/' || c == '\\') {
                state = FileHost;
            } else {
                if (base_ && base_->scheme_ == "file") {
                    url_.host_ = base_->host_;
                    if (!starts_with_windows_drive_letter(remaining_from(static_cast<std::size_t>(p))) &&
                        !base_->segments_.empty() && is_windows_drive_letter(base_->segments_[0], true))
                        url_.segments_.push_back(base_->segments_[0]);
                }
                state = Path;
                --p;
            }
            break;

        case FileHost:
            if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(std::u32string_view(buffer))) {
                    // The drive letter stays in the buffer and becomes the first segment.
                    state = Path;
                } else if (buffer.empty()) {
                    url_.host_ = std::string();
                    state = PathStart;
                } else {
                    auto host = parse_host(buffer, !special());
                    if (!host) return std::unexpected(host.error());
                    if (*host == "localhost") host->clear();
                    url_.host_ = std::move(*host);
                    buffer.clear();
                    state = PathStart;
                }
            } else {
                buffer += c;
            }
            break;

        case PathStart:
            if (special()) {
                state = Path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url_.query_ = std::string();
                state = Query;
            } else if (c == '#') {
                url_.fragment_ = std::string();
                state = Fragment;
            } else if (c != END) {
                state = Path;
                if (c != '/') --p;
            }
            break;

        case Path:
            if (c == END || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special() && c == '\\');
                // A dot segment at the very end leaves an empty segment behind, so that the path
                // keeps its final slash: "/a/b/.." gives "/a/". Followed by a slash it adds
                // nothing, and "/a/./b" gives "/a/b".
                if (is_double_dot(buffer)) {
                    shorten_path();
                    if (!slash) url_.segments_.emplace_back();
                } else if (is_single_dot(buffer) && !slash) {
                    url_.segments_.emplace_back();
                } else if (!is_single_dot(buffer)) {
                    // A leading "C|" is stored as "C:", the form that shorten_path and a later
                    // resolution against this URL look for.
                    if (url_.scheme_ == "file" && url_.segments_.empty() &&
                        is_windows_drive_letter(std::u32string_view(buffer)))
                        buffer[1] = ':';
                    std::string segment;
                    for (char32_t b : buffer) percent_encode(segment, b, EncodeSet::Path);
                    url_.segments_.push_back(std::move(segment));
                }
                buffer.clear();
                if (c == '?') {
                    url_.query_ = std::string();
                    state = Query;
                } else if (c == '#') {
                    url_.fragment_ = std::string();
                    state = Fragment;
                }
            } else {
                buffer += c;
            }
            break;

        case OpaquePath:
            if (c == '?') {
                url_.query_ = std::string();
                state = Query;
            } else if (c == '#') {
                url_.fragment_ = std::string();
                state = Fragment;
            } else if (c != END) {
                // The smallest set applies, so an inner space stays as it is while controls and
                // characters beyond ASCII are encoded.
                percent_encode(url_.segments_[0], c, EncodeSet::C0Control);
            }
            break;

        case Query:
            if (c == '#' || c == END) {
                // Special schemes encode the apostrophe too: under https "?a='b'" becomes
                // "?a=%27b%27".
                const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                for (char32_t b : buffer) percent_encode(*url_.query_, b, set);
                buffer.clear();
                if (c == '#') {
                    url_.fragment_ = std::string();
                    state = Fragment;
                }
            } else {
                buffer += c;
            }
            break;

        case Fragment:
            // Nothing but the end of the input closes a fragment, so a further '#' is kept as
            // plain text.
            if (c != END) percent_encode(*url_.fragment_, c, EncodeSet::Fragment);
            break;
        }
        // The position is tested besides c because a state may meet the end and step back, as
        // Authority does to let Host read its text. That needs more rounds, and the loop stops
        // only where the pointer stayed at the end.
        if (c == END && p >= static_cast<std::ptrdiff_t>(in_.size())) break;
    }
    return std::move(url_);
}

// ---- public interface ------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    // This is the answer for "file" too, which is special but has no port.
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::expected<Url, std::string> parse(std::string_view input, const Url* base) {
    std::u32string cps = decode_code_points(input);
    // Leading and trailing C0 controls and spaces go, and so do tabs and
    // newlines anywhere (a URL wrapped across lines).
    std::size_t first = 0, last = cps.size();
    while (first < last && cps[first] <= 0x20) ++first;
    while (last > first && cps[last - 1] <= 0x20) --last;
    std::u32string cleaned;
    cleaned.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        if (cps[i] != 0x09 && cps[i] != 0x0A && cps[i] != 0x0D) cleaned.push_back(cps[i]);
    return Parser(std::move(cleaned), base).run();
}

std::optional<std::uint16_t> Url::port_or_default() const {
    if (port_) return port_;
    return default_port(scheme_);
}

std::string Url::path() const {
    // An opaque path gets no leading slash. In the other form each segment brings its own, so an
    // empty last segment shows as a trailing slash.
    if (opaque_path_) return segments_.empty() ? std::string() : segments_[0];
    std::string out;
    for (const auto& s : segments_) {
        out += '/';
        out += s;
    }
    return out;
}

std::optional<Origin> Url::origin() const {
    // A blob URL takes the origin of the URL inside its path, provided that one is http or https;
    // the inner call therefore goes no deeper than one level.
    if (scheme_ == "blob") {
        auto inner = parse(path());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return std::nullopt;
    }
    // These schemes all have a default port, so port_or_default holds a value and may be
    // dereferenced.
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp")
        return Origin{scheme_, host_.value_or(""), *port_or_default()};
    return std::nullopt;
}

std::string Url::origin_text() const {
    const auto o = origin();
    // URLs without an origin all read "null" here, so equal texts do not prove equal origins;
    // same_origin tells them apart.
    if (!o) return "null";
    std::string out = o->scheme + "://" + o->host;
    if (default_port(o->scheme) != o->port) out += ":" + std::to_string(o->port);
    return out;
}

std::string Url::href_without_fragment() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ":" + password_;
            out += '@';
        }
        out += *host_;
        if (port_) out += ":" + std::to_string(*port_);
    } else if (!opaque_path_ && segments_.size() > 1 && segments_[0].empty()) {
        // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
        out += "/.";
    }
    out += path();
    if (query_) out += "?" + *query_;
    return out;
}

std::string Url::href() const {
    std::string out = href_without_fragment();
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// False as well when neither has an origin, so two file URLs do not match even if they are
// identical.
bool same_origin(const Url& a, const Url& b) {
    const auto oa = a.origin(), ob = b.origin();
    return oa && ob && *oa == *ob;
}

// Keeps the pairs in order, repeated names included. "a=1&&b&=2" gives a with "1", b with an empty
// value and an empty name with "2"; the empty item between the ampersands is skipped.
std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto decode = [](std::string_view part) {
        // Pluses turn into spaces before the escapes are decoded, so that an escaped plus, %2B,
        // survives as '+'.
        std::string spaced(part);
        for (char& c : spaced)
            if (c == '+') c = ' ';
        return lossy_utf8(percent_decode(spaced));
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        // When no ampersand is left, amp is npos and substr takes the rest, so the last item needs
        // no case of its own.
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        // Only the first '=' separates, so "a=b=c" gives the value "b=c".
        const std::size_t eq = item.find('=');
        pairs.emplace_back(decode(item.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : decode(item.substr(eq + 1)));
    }
    return pairs;
}

// Works on bytes, so a character beyond ASCII gives one escape for each of its UTF-8 bytes. A plus
// is written as %2B, which keeps it apart from the '+' that stands for a space when
// form_urlencoded_parse reads the text back.
std::string form_urlencoded_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : text) {
        if (is_ascii_alpha(b) || is_ascii_digit(b) || b == '*' || b == '-' || b == '.' || b == '_') {
            out.push_back(static_cast<char>(b));
        } else if (b == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0xF]);
        }
    }
    return out;
}

}  // namespace url
