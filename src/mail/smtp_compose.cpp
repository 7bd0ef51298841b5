/*
 * Turns an OutgoingMessage into the raw text of a mail and the envelope that carries it. compose
 * gathers the recipients and the common headers, then builds a multipart/alternative, an HTML or a
 * plain text body. Each body goes through text_part, which normalizes line breaks, chooses a
 * transfer encoding and applies it, in that order. Header values are encoded first and folded last
 * by header_line, which needs the finished text to find its break points. The clock and the random
 * tokens come in through ComposeEnv, so compose itself depends on its arguments alone.
 */
#include "mail/smtp_compose.hpp"

#include <openssl/rand.h>

#include <array>
#include <ctime>
#include <random>

namespace smtp {

namespace {

constexpr std::size_t FOLD_WIDTH = 76;
// 39 bytes make a 64-character word, which fits on a line after "Subject: ".
constexpr std::size_t WORD_BYTES = 39;
// Header lines must stay under 998 octets; a raw run that long is encoded
// instead, because encoded words can be spread over several lines.
constexpr std::size_t LONGEST_RAW_RUN = 900;
// Counts the characters of a line without its CRLF.
constexpr std::size_t LONGEST_7BIT_LINE = 998;
constexpr int BOUNDARY_ATTEMPTS = 16;

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char HEX[] = "0123456789ABCDEF";

}  // namespace

std::string encode_base64(std::string_view data) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Packs three bytes into 24 bits and reads them back as four groups of six: "Man" gives
        // "TWFu". The casts come first because a negative char would spread its sign bits over the
        // other bytes.
        const unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                           static_cast<unsigned char>(data[i + 2]);
        out += BASE64[v >> 18 & 63];
        out += BASE64[v >> 12 & 63];
        out += BASE64[v >> 6 & 63];
        out += BASE64[v & 63];
    }
    // One or two bytes are left over. The missing bits are zero and '=' fills the group to four
    // characters: "M" gives "TQ==", "Ma" gives "TWE=".
    if (const std::size_t rest = data.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += BASE64[v >> 18 & 63];
        out += BASE64[v >> 12 & 63];
        out += rest == 2 ? BASE64[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

std::string base64(std::string_view data) { return encode_base64(data); }

// Length of the UTF-8 sequence that starts with this byte (1 for a stray
// continuation or an invalid byte, so that every byte is consumed).
std::size_t sequence_length(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    // The 0xE0 test above also catches 0xF5 to 0xFF, which start no UTF-8 sequence; they are set
    // back to a single byte.
    if (b >= 0xF5) n = 1;
    // Only as far as continuation bytes actually follow.
    std::size_t len = 1;
    while (len < n && at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80) ++len;
    return len;
}

// Judges one blank-free run of a subject. A blank would pass as well, but encode_subject has
// already split at blanks.
bool needs_encoding(std::string_view run) {
    if (run.size() > LONGEST_RAW_RUN) return true;
    for (const char c : run) {
        const auto u = static_cast<unsigned char>(c);
        // Outside ASCII, and every control but TAB: CR and LF could start a new
        // header line, NUL and the rest have no place in a header.
        if (u >= 0x7f || (u < 0x20 && u != '\t')) return true;
    }
    return false;
}

// Characters a display name may hold without quotes. The blank is missing on purpose of the
// format: format_mailbox quotes a name that contains one.
bool bare_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The blank after each comma, being outside quotes, gives header_line a place to fold between two
// mailboxes.
std::string join_mailboxes(const std::vector<Mailbox>& list) {
    std::string out;
    for (const auto& m : list) {
        if (!out.empty()) out += ", ";
        out += format_mailbox(m);
    }
    return out;
}

enum class Encoding { SevenBit, QuotedPrintable, Base64 };

// Makes one pass that tracks both whether the text can go out as it is and how many characters
// quoted-printable would have to escape. Expects CRLF line ends, as normalize_line_endings leaves
// them.
Encoding choose_encoding(std::string_view crlf_text) {
    bool seven_bit = true;
    std::size_t escapes = 0;
    std::size_t line = 0;
    for (std::size_t i = 0; i < crlf_text.size(); ++i) {
        const auto u = static_cast<unsigned char>(crlf_text[i]);
        // A CRLF pair is a line end, not content: it resets the length and counts as no escape.
        if (u == '\r' && i + 1 < crlf_text.size() && crlf_text[i + 1] == '\n') {
            ++i;
            line = 0;
            continue;
        }
        if (++line > LONGEST_7BIT_LINE) seven_bit = false;
        // NUL and bytes above ASCII rule out 7bit. Other controls and '=' do not, but they count
        // as escapes in case a long line or another byte does.
        if (u == 0 || u >= 0x80) seven_bit = false;
        if (u >= 0x7f || u == '=' || (u < 0x20 && u != '\t')) ++escapes;
    }
    // Quoted-printable adds two characters per escape, base64 a third of the size, so they meet at
    // one escape in six. With 600 characters and 100 escapes both come to 800, soft breaks aside,
    // and the tie goes to quoted-printable.
    if (seven_bit) return Encoding::SevenBit;
    // An escape costs three characters; base64 costs 4/3 throughout.
    return escapes * 6 <= crlf_text.size() ? Encoding::QuotedPrintable : Encoding::Base64;
}

std::string_view encoding_name(Encoding e) {
    switch (e) {
    case Encoding::SevenBit: return "7bit";
    case Encoding::QuotedPrintable: return "quoted-printable";
    case Encoding::Base64: return "base64";
    }
    return "7bit";
}

std::string encode_body(std::string_view crlf_text, Encoding e) {
    switch (e) {
    case Encoding::SevenBit: return std::string(crlf_text);
    case Encoding::QuotedPrintable: return encode_quoted_printable(crlf_text);
    case Encoding::Base64: return encode_base64_lines(crlf_text);
    }
    return std::string(crlf_text);
}

// Keeps the encoding beside the body it produced, so that the Content-Transfer-Encoding header
// names the one really applied.
struct TextPart {
    Encoding encoding;
    std::string body;  // encoded
};

TextPart text_part(std::string_view text) {
    const std::string normalized = normalize_line_endings(text);
    const Encoding e = choose_encoding(normalized);
    return {e, encode_body(normalized, e)};
}

// Adds a CRLF only where one is missing, so a text that already ends its last line gains no blank
// line.
void ensure_final_crlf(std::string& s) {
    if (!s.ends_with("\r\n")) s += "\r\n";
}

// Without an '@', rfind returns npos, npos + 1 wraps to 0 and the whole address comes back.
std::string domain_of(const std::string& address) {
    return address.substr(address.rfind('@') + 1);
}

}  // namespace

// The time is fixed when the environment is made, while the token function draws anew on each
// call. Composing twice with one environment therefore repeats the date but not the token source's
// output.
ComposeEnv system_compose_env() {
    return ComposeEnv{std::chrono::system_clock::now(), [] {
                          std::array<unsigned char, 16> bytes{};
                          // RAND_bytes reports success with 1; on any other result the bytes are
                          // all drawn again from random_device.
                          if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
                              std::random_device rd;
                              for (auto& b : bytes) b = static_cast<unsigned char>(rd());
                          }
                          std::string hex;
                          // Each byte gives two hex digits, high half first, so a token has 32
                          // characters that need no quoting in a Message-ID or a boundary.
                          for (const auto b : bytes) {
                              hex += "0123456789abcdef"[b >> 4];
                              hex += "0123456789abcdef"[b & 15];
                          }
                          return hex;
                      }};
}

// Takes day and month names from its own tables, because strftime would follow the locale while
// mail dates use the English names.
std::string format_date(std::chrono::system_clock::time_point when) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // floor rounds towards the past, also before 1970: half a second before the epoch becomes -1,
    // not 0.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm tm{};
    // Converts to UTC, which the fixed "+0000" at the end relies on, and fills the local tm
    // instead of a buffer shared between threads.
    gmtime_r(&t, &tm);
    // Writes exactly two digits, 7 as "07"; the value must lie between 0 and 99.
    auto two = [](int v) { return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; };
    std::string year = std::to_string(tm.tm_year + 1900);
    while (year.size() < 4) year.insert(0, "0");
    return std::string(DAYS[tm.tm_wday]) + ", " + two(tm.tm_mday) + " " + MONTHS[tm.tm_mon] + " " + year + " " +
           two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec) + " +0000";
}

// Cuts the text into words of at most WORD_BYTES and joins them with blanks, where header_line can
// fold. Readers drop those blanks when they decode, so the text comes back whole.
std::string encoded_words(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size()) {
            const std::size_t n = sequence_length(text, end);
            // Stops before a character that would not fit entirely, so that each word decodes by
            // itself. Of twenty 2-byte characters, 19 fill 38 bytes and the last opens a new word.
            // A sequence has at most 4 bytes, so each pass takes at least one and the outer loop
            // ends.
            if (end - at + n > WORD_BYTES) break;
            end += n;
        }
        if (!out.empty()) out += ' ';
        out += "=?utf-8?b?" + base64(text.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

// Shows the name in the simplest form it allows: bare, quoted or as encoded words. Without a name
// the address stands alone, with no angle brackets; an empty name counts as bare and still gets
// them.
std::string format_mailbox(const Mailbox& mailbox) {
    if (!mailbox.name) return mailbox.address;
    const std::string& name = *mailbox.name;
    std::string shown;
    bool bare = true;
    bool quotable = true;
    for (const char c : name) {
        if (bare_name_char(c)) continue;
        bare = false;
        // Anything beyond a blank, a quote or a backslash goes to encoded words, the comma
        // included: "Smith, J" is encoded, "J Smith" is quoted.
        if (c != ' ' && c != '"' && c != '\\') quotable = false;
    }
    if (bare) {
        shown = name;
    } else if (quotable) {
        shown = "\"";
        for (const char c : name) {
            if (c == '"' || c == '\\') shown += '\\';
            shown += c;
        }
        shown += '"';
    } else {
        shown = encoded_words(name);
    }
    return shown + " <" + mailbox.address + ">";
}

// Encodes only the runs that need it and leaves the plain words around them readable.
std::string encode_subject(std::string_view subject) {
    std::vector<std::string_view> runs;
    for (std::size_t start = 0;;) {
        const auto blank = subject.find(' ', start);
        // Adjacent blanks produce empty runs, so that joining with single blanks restores them: "a
        // b" splits into "a", "" and "b".
        runs.push_back(subject.substr(start, blank - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < runs.size();) {
        if (i > 0) out += ' ';
        if (!needs_encoding(runs[i])) {
            out += runs[i++];
            continue;
        }
        // Readers drop the blanks between two encoded words, so encoded runs
        // separated only by blanks are encoded together with those blanks.
        std::size_t last = i;
        // Extends the group to the last run that needs encoding and stops at the first plain word.
        // In "é  ü x" the group covers "é", the empty run and "ü", while "x" stays raw.
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (needs_encoding(runs[j])) last = j;
            else if (!runs[j].empty()) break;
        }
        // The runs are views into subject, so their pointers give offsets into it, and the slice
        // between them includes the original blanks.
        const auto begin = runs[i].data() - subject.data();
        const auto end = runs[last].data() + runs[last].size() - subject.data();
        out += encoded_words(subject.substr(begin, end - begin));
        i = last + 1;
    }
    return out;
}

// Copies the value as it stands, so the caller must have kept CR and LF out of it; the line breaks
// added here are the folds and the final CRLF.
std::string header_line(std::string_view name, std::string_view value) {
    const std::string line = std::string(name) + ": " + std::string(value);
    // Break points: a blank outside a quoted string that a non-blank follows,
    // never the one after the colon.
    std::vector<std::size_t> breaks;
    bool quoted = false;
    for (std::size_t i = name.size() + 2; i < line.size(); ++i) {
        const char c = line[i];
        // Skips the escaped character too, so that \" inside a quoted string does not end it.
        if (quoted && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ' ' && i + 1 < line.size() && line[i + 1] != ' ') breaks.push_back(i);
    }
    std::string out;
    std::size_t column = 0;
    std::size_t from = 0;
    // The end of the line serves as the last break, so the loop also writes the piece after the
    // last blank.
    breaks.push_back(line.size());
    for (const std::size_t to : breaks) {
        const std::string_view piece(line.data() + from, to - from);
        // A piece starts with its blank, so the CRLF put before it leaves that blank at the start
        // of the next line, which marks a continuation. The first piece stays with the header
        // name, and a piece wider than 76 is not split.
        if (from > 0 && column + piece.size() > FOLD_WIDTH) {
            out += "\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
        from = to;
    }
    return out + "\r\n";
}

// Turns each CRLF, lone CR and lone LF into one CRLF: "a\rb\nc\r\nd" becomes four lines.
std::string normalize_line_endings(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Swallows the LF of a pair, which would otherwise count as a second line break.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string encode_base64_lines(std::string_view data) {
    const std::string all = base64(data);
    std::string out;
    out.reserve(all.size() + all.size() / 38 + 2);
    // 76 characters are 19 whole groups, or 57 bytes, per line. append stops at the end of the
    // data, and no CRLF follows the last line; the callers add it.
    for (std::size_t at = 0; at < all.size(); at += 76) {
        if (at > 0) out += "\r\n";
        out.append(all, at, 76);
    }
    return out;
}

std::string encode_quoted_printable(std::string_view crlf_text) {
    std::string out;
    out.reserve(crlf_text.size() * 11 / 10);
    std::size_t start = 0;
    for (;;) {
        // Only a CRLF pair stays a line break; a lone CR or LF inside a line is escaped as =0D or
        // =0A.
        const auto eol = crlf_text.find("\r\n", start);
        const std::string_view line = crlf_text.substr(start, eol == std::string_view::npos ? eol : eol - start);
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size();) {
            // One unit is a whole character, so its escapes stay on one line.
            const std::size_t n = sequence_length(line, i);
            std::string unit;
            for (std::size_t k = i; k < i + n; ++k) {
                const auto u = static_cast<unsigned char>(line[k]);
                const bool last_on_line = k + 1 == line.size();
                // A blank or TAB that ends a line is escaped, since mail systems may strip it
                // there: "a " becomes "a=20". Elsewhere both stay literal.
                const bool literal = (u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !last_on_line);
                if (literal) {
                    unit += static_cast<char>(u);
                } else {
                    unit += '=';
                    unit += HEX[u >> 4];
                    unit += HEX[u & 15];
                }
            }
            // A soft break "=" must fit too: 75 characters and the "=".
            if (column + unit.size() > FOLD_WIDTH - 1) {
                // A blank just before a soft break can stay literal, because the "=" follows it on
                // the line.
                out += "=\r\n";
                column = 0;
            }
            out += unit;
            column += unit.size();
            i += n;
        }
        // If the text ends in CRLF, the last round sees an empty line and adds nothing, so the
        // number of line breaks is unchanged.
        if (eol == std::string_view::npos) break;
        out += "\r\n";
        start = eol + 2;
    }
    return out;
}

// Fails on a line break or NUL in In-Reply-To, on an empty recipient list, or when no boundary can
// be found. The addresses are taken as they are, so they should have come through make_mailbox.
std::expected<Composed, std::string> compose(const OutgoingMessage& message, const ComposeEnv& env) {
    // The length 3 is given because the literal would otherwise end at its NUL and that character
    // would go unchecked.
    if (message.in_reply_to && message.in_reply_to->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return std::unexpected("compose failed: In-Reply-To must not contain a carriage return, line feed or NUL");

    // Bcc addresses enter the envelope only; no header below mentions them. An address present in
    // two lists is entered twice.
    Envelope envelope{message.from.address, {}};
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const auto& m : *list) envelope.recipients.push_back(m.address);
    if (envelope.recipients.empty()) return std::unexpected("compose failed: missing destination address, invalid envelope");

    std::string head;
    head += header_line("From", format_mailbox(message.from));
    head += header_line("Subject", encode_subject(message.subject));
    if (!message.to.empty()) head += header_line("To", join_mailboxes(message.to));
    if (!message.cc.empty()) head += header_line("Cc", join_mailboxes(message.cc));
    if (message.in_reply_to) head += header_line("In-Reply-To", *message.in_reply_to);
    head += header_line("Message-ID", "<" + env.unique_token() + "@" + domain_of(message.from.address) + ">");
    const std::string date = header_line("Date", format_date(env.now));

    std::string raw;
    if (message.html && message.text) {
        const TextPart plain = text_part(*message.text);
        const TextPart html = text_part(*message.html);
        std::string boundary;
        // The bodies are searched in their encoded form, since that is what a reader scans for the
        // delimiter. The limit is tested before drawing, so 16 tokens are tried before giving up.
        for (int attempt = 0;; ++attempt) {
            if (attempt == BOUNDARY_ATTEMPTS) return std::unexpected("compose failed: no usable multipart boundary");
            // "=_" cannot occur in quoted-printable or base64 output, so only a 7bit body can
            // contain the delimiter.
            boundary = "=_" + env.unique_token();
            const std::string delimiter = "--" + boundary;
            if (plain.body.find(delimiter) == std::string::npos && html.body.find(delimiter) == std::string::npos)
                break;
        }
        raw = head + header_line("MIME-Version", "1.0") + date +
              header_line("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"") + "\r\n";
        // Plain text goes first and HTML last, because multipart/alternative lists its versions in
        // rising order of preference.
        for (const auto* part : {&plain, &html}) {
            raw += "--" + boundary + "\r\n";
            raw += header_line("Content-Type", part == &plain ? "text/plain; charset=utf-8" : "text/html; charset=utf-8");
            raw += header_line("Content-Transfer-Encoding", encoding_name(part->encoding));
            // The CRLF before a delimiter belongs to the delimiter, so a body's
            // own final line break survives.
            raw += "\r\n" + part->body + "\r\n";
        }
        // The two dashes after the boundary mark the end of the last part.
        raw += "--" + boundary + "--\r\n";
    } else if (message.html) {
        const TextPart html = text_part(*message.html);
        raw = head + header_line("MIME-Version", "1.0") + date +
              header_line("Content-Type", "text/html; charset=utf-8") +
              header_line("Content-Transfer-Encoding", encoding_name(html.encoding)) + "\r\n" + html.body;
        // Quoted-printable and base64 bodies may end without a line break, but dot_stuff expects
        // one. With an empty body, the CRLF of the blank line after the headers already satisfies
        // this.
        ensure_final_crlf(raw);
    } else {
        // Text only, or no body at all. MIME-Version and the charset make
        // non-ASCII text readable.
        const TextPart plain = text_part(message.text.value_or(""));
        raw = head + header_line("Content-Transfer-Encoding", encoding_name(plain.encoding)) +
              header_line("MIME-Version", "1.0") + date + header_line("Content-Type", "text/plain; charset=utf-8") +
              "\r\n" + plain.body;
        ensure_final_crlf(raw);
    }
    return Composed{std::move(raw), std::move(envelope)};
}

}  // namespace smtp
