/*
 * Checks and quotes text for outgoing commands and parses framed server responses, keeping no
 * state between calls. Single-line responses are cut down with first_line, while FETCH and LIST
 * are read whole because a literal can run past the first line. Except for plain status lines,
 * parsing goes through Reader, a cursor that moves forward over the caller's buffer. The status,
 * FETCH and LIST parsers have three outcomes: an error for broken syntax, an empty optional for a
 * response of another kind, and a value. A caller can therefore offer one response to several
 * parsers in turn.
 */
#include "mail/imap_protocol.hpp"

#include "common/numbers.hpp"
#include "common/utf8.hpp"

#include <algorithm>

namespace mail {

namespace {

const std::string UNPARSABLE_STATUS = "Unable to parse status response";
const std::string UNEXPECTED = "Encountered unexpected parse response";
const std::string NOT_UTF8 = "Unable to parse data as UTF-8 text";

// A plain range test, independent of the locale and defined for negative char values, which
// std::isdigit is not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Changes ASCII letters only; other bytes, including those of UTF-8 sequences, pass through and
// the length stays the same.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// atom-char: any 7-bit character except atom-specials.
bool is_atom_char(unsigned char c) {
    // The parameter is unsigned, so bytes from 0x80 up fall under the second test instead of
    // turning negative and slipping past it.
    if (c <= 0x1F || c >= 0x7F) return false;
    switch (c) {
    case '(': case ')': case '{': case ' ': case '%': case '*': case '"': case '\\': case ']': return false;
    default: return true;
    }
}

// A cursor over one framed response.
class Reader {
public:
    // Keeps a view, not a copy: the buffer must outlive the Reader and the views that atom() and
    // item_name() return. A failed read may leave the cursor part of the way in, so the parsers
    // give up after a failure and do not try another form.
    explicit Reader(std::string_view s) : s_(s) {}

    // A lone LF counts as the end only when it is the last byte left, whereas CRLF counts even
    // with more data behind it.
    bool at_end() const { return pos_ >= s_.size() || rest().starts_with("\r\n") || rest() == "\n"; }
    // Gives NUL at the end of the buffer, so callers can compare without a bounds check. A real
    // NUL byte looks the same, so the scanning loops test pos_ instead.
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    std::string_view rest() const { return s_.substr(std::min(pos_, s_.size())); }
    bool eat(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // Matches a prefix without regard to case and does not check for a word boundary. The parsers
    // test what follows FETCH, LIST, EXISTS and CAPABILITY themselves.
    bool eat_word(std::string_view w) {
        if (rest().size() < w.size() || !iequals(rest().substr(0, w.size()), w)) return false;
        pos_ += w.size();
        return true;
    }
    void skip_spaces() {
        while (peek() == ' ') ++pos_;
    }

    // Characters up to a space, a parenthesis or the line end.
    std::string_view atom() {
        // Stops in front of the delimiter without consuming it, so the result is empty when the
        // cursor already stands on one. A loop over atoms must leave on an empty result, or it
        // would never advance.
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n') break;
            ++pos_;
        }
        return s_.substr(start, pos_ - start);
    }

    // A fetch item name: an atom that may carry "[section]" (with spaces
    // and parentheses inside) and "<origin>".
    std::string_view item_name() {
        // For "BODY[HEADER.FIELDS (DATE FROM)]<0> " the jump to "]" carries the cursor over the
        // inner spaces and parentheses, and the jump to ">" over the origin; the last space then
        // ends the name. An unclosed bracket gives an empty name, which callers treat as a
        // failure.
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '[') {
                const auto close = s_.find(']', pos_);
                if (close == std::string_view::npos) return {};
                pos_ = close + 1;
                continue;
            }
            if (c == '<') {
                const auto close = s_.find('>', pos_);
                if (close == std::string_view::npos) return {};
                pos_ = close + 1;
                continue;
            }
            if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n') break;
            ++pos_;
        }
        return s_.substr(start, pos_ - start);
    }

    std::optional<std::uint64_t> number() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
        if (pos_ == start) return std::nullopt;
        return parse_u64(s_.substr(start, pos_ - start));
    }

    // The range test comes before the cast, so 4294967296 gives no value instead of wrapping to 0.
    std::optional<std::uint32_t> number32() {
        auto n = number();
        if (!n || *n > UINT32_MAX) return std::nullopt;
        return static_cast<std::uint32_t>(*n);
    }

    // A backslash is dropped and the character after it taken as it is: "a\"b" yields a"b. An
    // unescaped line end or a missing closing quote is a failure.
    std::optional<std::string> quoted() {
        if (!eat('"')) return std::nullopt;
        std::string out;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return out;
            if (c == '\r' || c == '\n') return std::nullopt;
            if (c == '\\') {
                if (pos_ >= s_.size()) return std::nullopt;
                out.push_back(s_[pos_++]);
                continue;
            }
            out.push_back(c);
        }
        return std::nullopt;
    }

    // "{5}\r\nhello" yields hello and leaves the cursor right behind it. The content is taken by
    // count, so quotes, parentheses and line ends in it have no meaning here.
    std::optional<std::string> literal() {
        if (!eat('{')) return std::nullopt;
        auto n = number();
        eat('+');
        if (!n || !eat('}')) return std::nullopt;
        eat('\r');
        if (!eat('\n')) return std::nullopt;
        // substr would quietly return a shorter string if fewer bytes were left, so the count is
        // checked first. pos_ is at most the size here, so the subtraction cannot wrap.
        if (*n > s_.size() - pos_) return std::nullopt;
        std::string out(s_.substr(pos_, static_cast<std::size_t>(*n)));
        pos_ += static_cast<std::size_t>(*n);
        return out;
    }

    // string / NIL
    std::optional<std::optional<std::string>> nstring() {
        // The outer optional tells whether the syntax was valid, the inner one whether there was a
        // string. An empty quoted string is therefore a present, empty value and differs from NIL.
        if (peek() == '"') {
            auto q = quoted();
            if (!q) return std::nullopt;
            return std::optional<std::string>(std::move(*q));
        }
        if (peek() == '{') {
            auto l = literal();
            if (!l) return std::nullopt;
            return std::optional<std::string>(std::move(*l));
        }
        // The empty inner optional is wrapped in an engaged outer one, which keeps NIL apart from
        // the failure below.
        if (eat_word("NIL")) return std::optional<std::string>();
        return std::nullopt;
    }

    // astring: atom, quoted string or literal.
    std::optional<std::string> astring() {
        // Unlike nstring(), an unquoted NIL is ordinary text here, so a mailbox of that name stays
        // a name.
        if (peek() == '"') return quoted();
        if (peek() == '{') return literal();
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n' || c == '{' || c == '"') break;
            ++pos_;
        }
        if (pos_ == start) return std::nullopt;
        return std::string(s_.substr(start, pos_ - start));
    }

    // Any value: skips a parenthesised list, string, literal or atom.
    bool skip_value(int depth = 0) {
        // Nesting is set by the server, so the recursion is bounded: depths 0 to 64 are handled,
        // and anything deeper fails before it can use up the stack.
        if (depth > 64) return false;
        if (peek() == '(') {
            ++pos_;
            for (;;) {
                skip_spaces();
                if (eat(')')) return true;
                if (pos_ >= s_.size() || at_end()) return false;
                if (!skip_value(depth + 1)) return false;
            }
        }
        if (peek() == '"') return quoted().has_value();
        if (peek() == '{') return literal().has_value();
        // Numbers, NIL and other bare words all go through item_name(). An empty result means no
        // progress was made and has to count as a failure.
        return !item_name().empty();
    }

    // "(" atom *(SP atom) ")" as used for flags and mailbox attributes.
    std::optional<std::vector<std::string>> atom_list() {
        // "()" yields an empty vector, not a failure, so a message without flags is still a valid
        // answer.
        if (!eat('(')) return std::nullopt;
        std::vector<std::string> out;
        for (;;) {
            skip_spaces();
            if (eat(')')) return out;
            auto a = atom();
            // Reached at a nested "(" or at the line end, where atom() cannot advance; returning
            // here is what ends the loop.
            if (a.empty()) return std::nullopt;
            out.emplace_back(a);
        }
    }

private:
    std::string_view s_;
    // Index of the next unread byte; it only ever grows.
    std::size_t pos_ = 0;
};

// "[code] text" after the status word.
void split_resp_text(std::string_view rest, std::string& code, std::string& text) {
    // "[UIDVALIDITY 3] Ok" splits into the code "UIDVALIDITY 3" and the text "Ok". Without a
    // closing bracket the whole of it becomes the text, and code keeps the value the caller passed
    // in.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close != std::string_view::npos) {
            code = lossy_utf8(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
            if (rest.starts_with(' ')) rest.remove_prefix(1);
        }
    }
    while (rest.ends_with('\n') || rest.ends_with('\r')) rest.remove_suffix(1);
    text = lossy_utf8(rest);
}

std::optional<ImapStatus> status_word(std::string_view w) {
    const std::string u = upper(w);
    if (u == "OK") return ImapStatus::Ok;
    if (u == "NO") return ImapStatus::No;
    if (u == "BAD") return ImapStatus::Bad;
    if (u == "BYE") return ImapStatus::Bye;
    if (u == "PREAUTH") return ImapStatus::Preauth;
    return std::nullopt;
}

// The first line of a response, without its line end.
std::string_view first_line(std::string_view response) {
    // Without an LF, find gives npos and substr then takes the whole input.
    const auto lf = response.find('\n');
    std::string_view line = response.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

// pos must be below text.size(), since operator[] on a string_view does no bounds check.
std::string char_literal(std::string_view text, std::size_t pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    switch (c) {
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case '\t': return "'\\t'";
    case '\0': return "'\\0'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string s = "'\\u{";
        if (c >= 0x10) s += hex[c >> 4];
        s += hex[c & 15];
        return s + "}'";
    }
    if (c < 0x80) return std::string("'") + static_cast<char>(c) + "'";
    // A non-ASCII character: the whole UTF-8 sequence, or U+FFFD for a
    // stray byte.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // substr clamps at the end of the text, so a sequence cut short there is smaller than len and
    // is shown as U+FFFD.
    const std::string_view seq = text.substr(pos, len);
    return "'" + (seq.size() == len && is_valid_utf8(seq) ? std::string(seq) : std::string("\xEF\xBF\xBD")) + "'";
}

namespace {
// Stops at the first refused character. CR and LF matter because they would end the command line
// and let the rest of the argument be read as a new command.
std::expected<void, std::string> check_line_safe(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n' || c == '\0')
            return std::unexpected("Invalid character in input: " + char_literal(text, i));
    }
    return {};
}
}  // namespace

std::expected<std::string, std::string> imap_quote(std::string_view text) {
    if (auto r = check_line_safe(text); !r) return std::unexpected(r.error());
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        // The escape goes in front of the character, so a"b is sent as "a\"b", the form
        // Reader::quoted() undoes.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Tests single characters, not the order they come in: "1:3,7" passes, and so does an empty set,
// for which the loop never runs.
std::expected<void, std::string> check_sequence_set(std::string_view set) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        const char c = set[i];
        if (!is_digit(c) && c != ',' && c != ':' && c != '*')
            return std::unexpected("Invalid character in input: " + char_literal(set, i));
    }
    return {};
}

std::expected<void, std::string> check_flag(std::string_view flag) {
    // Runs before the atom test so that a line break is reported as an invalid character and not
    // as an invalid flag.
    if (auto r = check_line_safe(flag); !r) return r;
    std::string_view atom = flag;
    // Only one backslash is removed: \Seen is checked as Seen, while a second backslash fails
    // because it is no atom character.
    if (atom.starts_with('\\')) atom.remove_prefix(1);
    // all_of is true for an empty range, so the explicit emptiness test is what refuses "" and a
    // lone backslash.
    const bool ok = !atom.empty() && std::all_of(atom.begin(), atom.end(), [](char c) {
        return is_atom_char(static_cast<unsigned char>(c));
    });
    if (ok) return {};
    std::string shown;
    for (char c : lossy_utf8(flag)) {
        if (c == '"' || c == '\\') shown.push_back('\\');
        shown.push_back(c);
    }
    return std::unexpected("Invalid flag in input: \"" + shown + "\"");
}

std::expected<ImapResponseHead, std::string> imap_response_head(std::string_view response) {
    const std::string_view line = first_line(response);
    if (line.starts_with('+')) return ImapResponseHead{ImapResponseKind::Continuation, "+"};
    if (line.starts_with("* ")) return ImapResponseHead{ImapResponseKind::Untagged, "*"};
    const auto sp = line.find(' ');
    // A space at position 0 would mean an empty tag.
    if (sp == std::string_view::npos || sp == 0) return std::unexpected(UNPARSABLE_STATUS);
    const std::string_view tag = line.substr(0, sp);
    // "+" passes is_atom_char, so it is excluded by hand; "*" already fails there, which refuses a
    // line such as "*OK done".
    for (char c : tag)
        if (!is_atom_char(static_cast<unsigned char>(c)) || c == '+') return std::unexpected(UNPARSABLE_STATUS);
    return ImapResponseHead{ImapResponseKind::Tagged, std::string(tag)};
}

std::expected<std::optional<ImapStatusResponse>, std::string> parse_status_response(std::string_view response) {
    auto head = imap_response_head(response);
    if (!head) return std::unexpected(head.error());
    if (head->kind == ImapResponseKind::Continuation) return std::optional<ImapStatusResponse>();
    const std::string_view line = first_line(response);
    // Works for both kinds because an untagged head carries "*" as its tag, so the tag's size is
    // always the length to drop.
    std::string_view rest = line.substr(head->tag.size());
    if (!rest.starts_with(' ')) return std::unexpected(UNPARSABLE_STATUS);
    rest.remove_prefix(1);
    const auto sp = rest.find(' ');
    const auto word = rest.substr(0, sp);
    const auto status = status_word(word);
    if (!status) {
        // A tagged line must carry a status, so anything else is an error. An untagged one may be
        // data: in "* 5 EXISTS" the word is "5", and the result is simply absent.
        if (head->kind == ImapResponseKind::Tagged) return std::unexpected(UNPARSABLE_STATUS);
        return std::optional<ImapStatusResponse>();
    }
    ImapStatusResponse r;
    r.tag = head->tag;
    r.status = *status;
    // "a3 OK" has no second space, so code and text both stay empty.
    split_resp_text(sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1), r.code, r.text);
    return r;
}

std::optional<std::uint32_t> parse_exists(std::string_view response) {
    Reader r(first_line(response));
    if (!r.eat('*') || !r.eat(' ')) return std::nullopt;
    auto n = r.number32();
    // The at_end() test makes the match exact: "* 23 EXISTS" gives 23, but further text after the
    // word gives nothing.
    if (!n || !r.eat(' ') || !r.eat_word("EXISTS") || !r.at_end()) return std::nullopt;
    return n;
}

std::optional<std::vector<std::string>> parse_capability_code(std::string_view code) {
    Reader r(code);
    // The character after the word must be a space or the end, so a longer word that merely begins
    // with CAPABILITY is refused. The bare word yields an empty list.
    if (!r.eat_word("CAPABILITY") || (r.peek() != ' ' && !r.at_end())) return std::nullopt;
    std::vector<std::string> caps;
    for (;;) {
        r.skip_spaces();
        if (r.at_end()) break;
        auto a = r.atom();
        // A parenthesis stops atom() without moving the cursor; leaving the loop keeps the names
        // gathered so far.
        if (a.empty()) break;
        caps.push_back(upper(a));
    }
    return caps;
}

std::optional<std::vector<std::string>> parse_capability_response(std::string_view response) {
    std::string_view line = first_line(response);
    if (!line.starts_with("* ")) return std::nullopt;
    // Dropping "* " leaves the same form as the status code, so one parser serves both.
    return parse_capability_code(line.substr(2));
}

std::expected<std::optional<ImapFetch>, std::string> parse_fetch_response(std::string_view response) {
    Reader r(response);
    if (!r.eat('*') || !r.eat(' ')) return std::optional<ImapFetch>();
    auto seq = r.number32();
    // Up to this point a mismatch means another kind of response; once FETCH has matched, broken
    // syntax is an error.
    if (!seq || !r.eat(' ') || !r.eat_word("FETCH") || r.peek() != ' ') return std::optional<ImapFetch>();
    r.skip_spaces();
    ImapFetch f;
    f.seq = *seq;
    if (!r.eat('(')) return std::unexpected(UNEXPECTED);
    for (;;) {
        r.skip_spaces();
        if (r.eat(')')) break;
        if (r.at_end()) return std::unexpected(UNEXPECTED);
        // Names are compared in upper case and in full, so "BODY[]<0>" is not taken for "BODY[]"
        // and its value is skipped.
        const std::string name = upper(r.item_name());
        if (name.empty() || !r.eat(' ')) return std::unexpected(UNEXPECTED);
        r.skip_spaces();
        if (name == "UID") {
            f.uid = r.number32();
            if (!f.uid) return std::unexpected(UNEXPECTED);
        } else if (name == "RFC822.SIZE") {
            f.size = r.number32();
            if (!f.size) return std::unexpected(UNEXPECTED);
        } else if (name == "FLAGS") {
            f.flags = r.atom_list();
            if (!f.flags) return std::unexpected(UNEXPECTED);
        } else if (name == "RFC822.HEADER" || name == "BODY[]" || name == "BODY[TEXT]") {
            auto value = r.nstring();
            if (!value) return std::unexpected(UNEXPECTED);
            // NIL leaves the field unset, so it looks the same as an item the server did not send.
            if (*value) {
                auto& slot = name == "RFC822.HEADER" ? f.header : name == "BODY[]" ? f.body : f.text;
                slot = std::move(**value);
            }
        } else if (!r.skip_value()) {
            return std::unexpected(UNEXPECTED);
        }
    }
    return f;
}

std::expected<std::optional<ImapListEntry>, std::string> parse_list_response(std::string_view response) {
    Reader r(response);
    // For * LIST (\Noselect) "/" Work the steps below give one attribute, the delimiter "/" and
    // the name Work.
    if (!r.eat('*') || !r.eat(' ') || !r.eat_word("LIST") || r.peek() != ' ') return std::optional<ImapListEntry>();
    r.skip_spaces();
    ImapListEntry e;
    auto attrs = r.atom_list();
    if (!attrs || !r.eat(' ')) return std::unexpected(UNEXPECTED);
    e.attributes = std::move(*attrs);
    r.skip_spaces();
    auto delimiter = r.nstring();
    if (!delimiter || !r.eat(' ')) return std::unexpected(UNEXPECTED);
    r.skip_spaces();
    auto name = r.astring();
    if (!name) return std::unexpected(UNEXPECTED);
    // NIL leaves the inner optional empty, so it is tested before the delimiter is read.
    if (!is_valid_utf8(*name) || (*delimiter && !is_valid_utf8(**delimiter))) return std::unexpected(NOT_UTF8);
    for (const auto& a : e.attributes)
        if (!is_valid_utf8(a)) return std::unexpected(NOT_UTF8);
    e.delimiter = std::move(*delimiter);
    e.name = std::move(*name);
    return e;
}

// A line ending in "{123}" gives 123, the number of bytes that follow its line end;
// Reader::literal() later reads the same announcement from the framed response.
std::optional<std::uint64_t> trailing_literal_size(std::string_view line) {
    while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
    if (!line.ends_with('}')) return std::nullopt;
    line.remove_suffix(1);
    if (line.ends_with('+')) line.remove_suffix(1);
    // Searches from the right, so an earlier "{" in the line does not matter.
    const auto open = line.rfind('{');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view digits = line.substr(open + 1);
    // Refuses "{}" and braces around other text, so parse_u64 is given digits only.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    return parse_u64(digits);
}

}  // namespace mail
