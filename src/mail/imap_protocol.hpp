#pragma once
// IMAP4rev1 syntax in both directions, without any I/O: encoding and checking
// of the arguments this program sends, and parsing of the server responses it
// reads. A response is handed over whole: its lines with their CRLF and every
// literal's bytes right after the "{n}" line that announced them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// ---- what the client sends -------------------------------------------------

// An IMAP quoted string: the text in double quotes with each backslash and
// double quote escaped. CR, LF and NUL cannot travel in one and are refused
// with "Invalid character in input: " and the character ('\r', '\n', '\0').
std::expected<std::string, std::string> imap_quote(std::string_view text);

// A sequence or UID set goes on the wire as given, so only digits, ",", ":"
// and "*" may appear in it; any other character is refused with "Invalid
// character in input: " and that character.
std::expected<void, std::string> check_sequence_set(std::string_view set);

// A flag of STORE: "\" followed by an atom (a system flag) or an atom (a
// keyword). CR, LF and NUL are refused as invalid characters, anything else
// that is not such an atom with "Invalid flag in input: " and the flag.
std::expected<void, std::string> check_flag(std::string_view flag);

// The text of a refused character as a character literal: '\r', '\n', '\0',
// 'x'.
std::string char_literal(std::string_view text, std::size_t pos);

// ---- what the server sends -------------------------------------------------

enum class ImapStatus { Ok, No, Bad, Bye, Preauth };

// A status response: tagged ("a3 NO [TRYCREATE] No such mailbox") or
// untagged ("* OK [UIDVALIDITY 3] Ok"). `code` is the text inside the
// brackets, `text` the human-readable rest.
struct ImapStatusResponse {
    std::string tag;  // "*" when untagged
    ImapStatus status = ImapStatus::Ok;
    std::string code;
    std::string text;
};

enum class ImapResponseKind { Tagged, Untagged, Continuation };

// The kind of a framed response and, when tagged, its tag. Fails with
// "Unable to parse status response" for a line that is none of the three.
struct ImapResponseHead {
    ImapResponseKind kind;
    std::string tag;
};
std::expected<ImapResponseHead, std::string> imap_response_head(std::string_view response);

// A tagged or untagged status response; absent for an untagged response of
// another kind (FETCH, LIST, ...). Fails with "Unable to parse status
// response" when a tagged response has no valid status.
std::expected<std::optional<ImapStatusResponse>, std::string> parse_status_response(std::string_view response);

// "* <n> EXISTS": the message count.
std::optional<std::uint32_t> parse_exists(std::string_view response);

// Capabilities from "* CAPABILITY ..." or from a status response code
// "CAPABILITY ...", upper-cased.
std::optional<std::vector<std::string>> parse_capability_response(std::string_view response);
std::optional<std::vector<std::string>> parse_capability_code(std::string_view code);

// One FETCH response. Items this program never asks for are skipped.
struct ImapFetch {
    std::uint32_t seq = 0;
    std::optional<std::uint32_t> uid;
    std::optional<std::vector<std::string>> flags;  // as received
    std::optional<std::uint32_t> size;               // RFC822.SIZE
    std::optional<std::string> header;               // RFC822.HEADER
    std::optional<std::string> body;                 // BODY[]
    std::optional<std::string> text;                 // BODY[TEXT]
};
// Absent when the response is not a FETCH; fails with "Encountered
// unexpected parse response" for a FETCH that does not parse.
std::expected<std::optional<ImapFetch>, std::string> parse_fetch_response(std::string_view response);

// One LIST response: attributes as received, the delimiter (absent for NIL)
// and the mailbox name exactly as sent (no modified UTF-7 decoding). A name
// or delimiter that is not UTF-8 fails with "Unable to parse data as UTF-8
// text".
struct ImapListEntry {
    std::vector<std::string> attributes;
    std::optional<std::string> delimiter;
    std::string name;
};
std::expected<std::optional<ImapListEntry>, std::string> parse_list_response(std::string_view response);

// The literal announced at the end of a response line ("... {123}" or the
// non-synchronising "{123+}"), if any.
std::optional<std::uint64_t> trailing_literal_size(std::string_view line);

}  // namespace mail
