/*
 * Runs one IMAP conversation over a TLS stream, a command at a time. The public methods quote or
 * check their arguments and build a command line; run() tags and sends it, and finish() gathers
 * the untagged responses until the reply with that tag arrives. append() drives the first half
 * itself, because it must wait for a go-ahead, and then joins the same path at finish(). Each
 * response is charged against limits that start afresh with every command. Once reading, writing
 * or following the replies fails, broken_ is set and later commands answer "Connection Lost"
 * without sending anything.
 */
#include "mail/imap_client.hpp"

namespace mail {

namespace {

// A response line without literals is short; a longer one means a broken or
// hostile peer, not data worth buffering.
constexpr std::size_t MAX_LINE = 16 * 1024 * 1024;
// Literals carry whole messages; this bounds memory, not legitimate mail.
constexpr std::uint64_t MAX_LITERAL = 1024ull * 1024 * 1024;

const std::string CONNECTION_LOST = "Connection Lost";

// Joins flags with single spaces for a parenthesised list: \Seen and \Flagged become "\Seen
// \Flagged", and an empty span gives an empty string, sent as "()".
std::string join(std::span<const std::string> items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out.push_back(' ');
        out += item;
    }
    return out;
}

// Guards text that goes out unquoted (FETCH items, LIST patterns). A CR or LF in it would end the
// command line early and make the rest a second command: "FLAGS\r\na9 LOGOUT" is refused at index
// 5. The error names the character found.
std::expected<void, std::string> check_items(std::string_view items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == '\r' || items[i] == '\n' || items[i] == '\0')
            return std::unexpected("Invalid character in input: " + char_literal(items, i));
    return {};
}

}  // namespace

// The server speaks first in IMAP, so the greeting is read before any command can go out; left
// unread, it would turn up among the responses to the first command. Capabilities it announces are
// kept until login() clears them. If the greeting cannot be read, the local client goes out of
// scope and only the error is returned.
std::expected<ImapClient, std::string> ImapClient::connect(const std::string& host, std::uint16_t port,
                                                           const StreamOptions& options, const ImapLimits& limits) {
    auto stream = TlsStream::connect_tls(host, port, options);
    if (!stream) return std::unexpected(std::move(stream.error()));
    ImapClient client(std::move(*stream), limits);
    auto greeting = client.read_response();
    if (!greeting) return std::unexpected(greeting.error());
    client.note_capabilities(*greeting);
    return client;
}

// Turns a low-level error into the text callers see: a peer that closed the connection gives
// "Connection Lost", while other failures keep their own cause.
std::string ImapClient::stream_failure(std::string cause) {
    // After a failed read or write the conversation is out of step (a
    // response half read, a command half sent): nothing more is sent on it.
    broken_ = true;
    return stream_.peer_closed() ? CONNECTION_LOST : std::move(cause);
}

// Adds n to the bytes received for the current command, or ends the session if that would pass the
// limit. Comparing with limits_.bytes - n, after checking that n itself fits, avoids a sum that
// could wrap around for a huge announced literal. With the default limit of 1088 MiB, a 1024 MiB
// literal passes as long as no more than 64 MiB came before it.
std::expected<void, std::string> ImapClient::charge_bytes(std::uint64_t n) {
    if (n <= limits_.bytes && received_bytes_ <= limits_.bytes - n) {
        received_bytes_ += n;
        return {};
    }
    // Set in addition to broken_, so that a caller can tell a flood from an ordinary lost
    // connection.
    over_limit_ = true;
    return out_of_step("the server sent more than " + std::to_string(limits_.bytes) + " bytes in answer to one command");
}

// Bounds the number of responses separately from their bytes, since many tiny responses cost far
// more memory as separate strings than their byte count suggests.
std::expected<void, std::string> ImapClient::charge_response() {
    if (received_responses_ < limits_.responses) {
        ++received_responses_;
        return {};
    }
    over_limit_ = true;
    return out_of_step("the server sent more than " + std::to_string(limits_.responses) +
                       " responses to one command");
}

std::expected<std::string, std::string> ImapClient::read_response() {
    std::string response;
    for (;;) {
        auto line = stream_.read_line(MAX_LINE);
        if (!line) return std::unexpected(stream_failure(std::move(line.error())));
        if (auto r = charge_bytes(line->size() + 2); !r) return std::unexpected(r.error());
        response += *line;
        response += "\r\n";
        const auto literal = trailing_literal_size(*line);
        if (!literal) return response;
        // The literal is left unread when it is refused, so its bytes would be taken for response
        // lines; out_of_step() therefore ends the session.
        if (*literal > MAX_LITERAL) return out_of_step("literal of " + std::to_string(*literal) + " bytes is too large");
        // Checked before reading, so an announced flood is never taken in.
        if (auto r = charge_bytes(*literal); !r) return std::unexpected(r.error());
        auto bytes = stream_.read_exact(static_cast<std::size_t>(*literal));
        if (!bytes) return std::unexpected(stream_failure(std::move(bytes.error())));
        response += *bytes;
    }
}

// Line and CRLF go out in one write. The line must not contain a line break of its own, which is
// why callers quote or check their arguments first.
std::expected<void, std::string> ImapClient::send_line(std::string_view line) {
    std::string wire;
    wire.reserve(line.size() + 2);
    wire += line;
    wire += "\r\n";
    if (auto r = stream_.write_all(wire); !r) return std::unexpected(stream_failure(std::move(r.error())));
    return {};
}

// Tags run a1, a2, a3 and so on for the life of the client, so a completion can be matched to
// exactly the command that is waiting for it.
std::string ImapClient::next_tag() { return "a" + std::to_string(next_tag_++); }

// Takes a capability list from either place a server may put it: a CAPABILITY response, or the
// bracketed code of a status response such as "* OK [CAPABILITY IMAP4rev1 UIDPLUS] ready". A new
// list replaces the old one as a whole; a response without one leaves the old list alone.
void ImapClient::note_capabilities(std::string_view response) {
    if (auto caps = parse_capability_response(response)) {
        capabilities_ = std::move(*caps);
        return;
    }
    auto status = parse_status_response(response);
    if (status && *status)
        if (auto caps = parse_capability_code((*status)->code)) capabilities_ = std::move(*caps);
}

// The command text comes without tag or CRLF. The broken_ test comes first so that nothing is
// written into a conversation whose replies can no longer be matched, and the counters are reset
// before the command's first response can arrive.
std::expected<std::vector<std::string>, std::string> ImapClient::run(std::string_view command, Change change) {
    if (broken_ || !stream_.is_open()) return std::unexpected(CONNECTION_LOST);
    start_command();
    const std::string tag = next_tag();
    if (auto r = send_line(tag + " " + std::string(command)); !r) return std::unexpected(r.error());
    return finish(tag, change);
}

// Returns only at the tagged completion or on a failure. Untagged responses are handed back in the
// order they came, but are dropped when the server answers NO or BAD.
std::expected<std::vector<std::string>, std::string> ImapClient::finish(const std::string& tag, Change change) {
    std::vector<std::string> untagged;
    for (;;) {
        auto response = read_response();
        if (!response) return std::unexpected(response.error());
        if (auto r = charge_response(); !r) return std::unexpected(r.error());
        auto head = imap_response_head(*response);
        if (!head) return out_of_step(head.error());
        // No command is still waiting for a go-ahead here: run() sends whole commands, and
        // append() consumes its continuation before calling this. A "+" response therefore means
        // the two sides disagree.
        if (head->kind == ImapResponseKind::Continuation)
            return out_of_step("Encountered unexpected parse response");
        if (head->kind == ImapResponseKind::Untagged) {
            note_capabilities(*response);
            untagged.push_back(std::move(*response));
            continue;
        }
        // Only one command is ever under way, so a completion with another tag cannot belong to
        // it.
        if (head->tag != tag) return out_of_step("Encountered unexpected parse response");
        auto status = parse_status_response(*response);
        // From here on the completion has been read in full, so the conversation is still in step:
        // a NO, a BAD or an unreadable status fails this command but leaves the session usable.
        if (!status) return std::unexpected(status.error());
        if (!*status) return std::unexpected(std::string("Unable to parse status response"));
        switch ((*status)->status) {
        case ImapStatus::Ok:
            if (auto caps = parse_capability_code((*status)->code)) capabilities_ = std::move(*caps);
            // Counted only on OK, so a change whose reply was lost or refused is not reported as
            // acknowledged.
            if (change == Change::Yes) ++changes_acknowledged_;
            return untagged;
        case ImapStatus::No: return std::unexpected("No Response: " + (*status)->text);
        case ImapStatus::Bad: return std::unexpected("Bad Response: " + (*status)->text);
        default: return std::unexpected(std::string("Unable to parse status response"));
        }
    }
}

// Both strings are quoted before anything is sent, so a name or password that cannot be quoted
// never reaches the wire. Every failure, a refused login included, goes through fail(), which
// closes the stream.
std::expected<void, std::string> ImapClient::login(std::string_view username, std::string_view password) {
    auto fail = [this](std::string why) -> std::expected<void, std::string> {
        close();
        return std::unexpected(std::move(why));
    };
    auto user = imap_quote(username);
    if (!user) return fail(user.error());
    auto pass = imap_quote(password);
    if (!pass) return fail(pass.error());
    // Capabilities announced before authentication need not hold after it.
    capabilities_.reset();
    auto r = run("LOGIN " + *user + " " + *pass);
    if (!r) return fail(r.error());
    return {};
}

// Answers 0 when the server sends no EXISTS; if it sends several, the last one wins, being the
// most recent count.
std::expected<std::uint32_t, std::string> ImapClient::select(std::string_view mailbox) {
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    auto r = run("SELECT " + *name);
    if (!r) return std::unexpected(r.error());
    std::uint32_t exists = 0;
    for (const auto& response : *r)
        if (auto n = parse_exists(response)) exists = *n;
    return exists;
}

namespace {
// Keeps the FETCH responses and skips other untagged ones, such as EXISTS, which parse to an empty
// optional. One malformed FETCH response fails the whole result.
std::expected<std::vector<ImapFetch>, std::string> collect_fetches(const std::vector<std::string>& responses) {
    std::vector<ImapFetch> out;
    for (const auto& response : responses) {
        auto f = parse_fetch_response(response);
        if (!f) return std::unexpected(f.error());
        if (*f) out.push_back(std::move(**f));
    }
    return out;
}
}  // namespace

// The set holds message sequence numbers, which shift when messages are expunged; uid_fetch()
// takes the lasting UIDs instead.
std::expected<std::vector<ImapFetch>, std::string> ImapClient::fetch(std::string_view set, std::string_view items) {
    if (set.empty()) return std::vector<ImapFetch>();
    if (auto c = check_sequence_set(set); !c) return std::unexpected(c.error());
    if (auto c = check_items(items); !c) return std::unexpected(c.error());
    auto r = run("FETCH " + std::string(set) + " " + std::string(items));
    if (!r) return std::unexpected(r.error());
    return collect_fetches(*r);
}

std::expected<std::vector<ImapFetch>, std::string> ImapClient::uid_fetch(std::string_view set,
                                                                         std::string_view items) {
    if (set.empty()) return std::vector<ImapFetch>();
    if (auto c = check_sequence_set(set); !c) return std::unexpected(c.error());
    if (auto c = check_items(items); !c) return std::unexpected(c.error());
    auto r = run("UID FETCH " + std::string(set) + " " + std::string(items));
    if (!r) return std::unexpected(r.error());
    return collect_fetches(*r);
}

// Flags are sent bare inside the parentheses, so each is checked before the command is built and
// one bad flag stops the whole store. The action is sent exactly as given.
std::expected<void, std::string> ImapClient::uid_store(std::string_view set, std::string_view action,
                                                       std::span<const std::string> flags) {
    if (auto c = check_sequence_set(set); !c) return c;
    for (const auto& flag : flags)
        if (auto c = check_flag(flag); !c) return c;
    auto r = run("UID STORE " + std::string(set) + " " + std::string(action) + " (" + join(flags) + ")", Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// MOVE is an extension, so a server without it answers with an error; the session remains usable
// and the caller can fall back to uid_copy().
std::expected<void, std::string> ImapClient::uid_move(std::string_view set, std::string_view mailbox) {
    if (auto c = check_sequence_set(set); !c) return c;
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    auto r = run("UID MOVE " + std::string(set) + " " + *name, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<void, std::string> ImapClient::uid_copy(std::string_view set, std::string_view mailbox) {
    if (auto c = check_sequence_set(set); !c) return c;
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    auto r = run("UID COPY " + std::string(set) + " " + *name, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Removes only those messages of the set that are marked \Deleted. It needs the UIDPLUS extension,
// which callers can ask about through has_capability().
std::expected<void, std::string> ImapClient::uid_expunge(std::string_view set) {
    if (auto c = check_sequence_set(set); !c) return c;
    auto r = run("UID EXPUNGE " + std::string(set), Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Removes every message marked \Deleted in the selected mailbox, whoever marked it.
std::expected<void, std::string> ImapClient::expunge() {
    auto r = run("EXPUNGE", Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Works in two steps: the command line announces the size of the content, and the content follows
// once the server agrees. It repeats the opening of run() because run() would go straight on to
// wait for the completion.
std::expected<void, std::string> ImapClient::append(std::string_view mailbox, std::span<const std::string> flags,
                                                    std::string_view content) {
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    for (const auto& flag : flags)
        if (auto c = check_flag(flag); !c) return c;
    if (broken_ || !stream_.is_open()) return std::unexpected(CONNECTION_LOST);
    start_command();
    const std::string tag = next_tag();
    // The announced size counts the content alone. For 120 bytes the line ends in "{120}", and the
    // CRLF sent after the content ends the command rather than belonging to the message.
    const std::string line =
        tag + " APPEND " + *name + " (" + join(flags) + ") {" + std::to_string(content.size()) + "}";
    if (auto r = send_line(line); !r) return r;
    // The message goes only after the server's go-ahead; a completion instead
    // of it means the server will not take the message.
    for (;;) {
        auto response = read_response();
        if (!response) return std::unexpected(response.error());
        if (auto r = charge_response(); !r) return std::unexpected(r.error());
        auto head = imap_response_head(*response);
        if (!head) return out_of_step(head.error());
        if (head->kind == ImapResponseKind::Continuation) break;
        // The refusal is a complete reply and no content has been sent, so the session stays in
        // step and can take the next command.
        if (head->kind == ImapResponseKind::Tagged) return std::unexpected(std::string("Could not append mail to mailbox"));
        // Untagged responses may arrive before the go-ahead; only the capabilities in them are
        // kept.
        note_capabilities(*response);
    }
    std::string wire;
    wire.reserve(content.size() + 2);
    wire += content;
    wire += "\r\n";
    if (auto r = stream_.write_all(wire); !r) return std::unexpected(stream_failure(std::move(r.error())));
    // The counters are not reset here, so responses before and after the content count towards the
    // same limits.
    auto r = finish(tag, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// The reference is quoted but the pattern goes out as given, so a pattern with spaces must already
// carry its own quotes. Responses that are not LIST entries are skipped.
std::expected<std::vector<ImapListEntry>, std::string> ImapClient::list(std::string_view reference,
                                                                        std::string_view pattern) {
    auto ref = imap_quote(reference);
    if (!ref) return std::unexpected(ref.error());
    if (auto c = check_items(pattern); !c) return std::unexpected(c.error());
    auto r = run("LIST " + *ref + " " + std::string(pattern));
    if (!r) return std::unexpected(r.error());
    std::vector<ImapListEntry> out;
    for (const auto& response : *r) {
        auto e = parse_list_response(response);
        if (!e) return std::unexpected(e.error());
        if (*e) out.push_back(std::move(**e));
    }
    return out;
}

std::expected<void, std::string> ImapClient::create(std::string_view mailbox) {
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    auto r = run("CREATE " + *name, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<void, std::string> ImapClient::delete_mailbox(std::string_view mailbox) {
    auto name = imap_quote(mailbox);
    if (!name) return std::unexpected(name.error());
    auto r = run("DELETE " + *name, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

// Both names are quoted before anything is sent, so an unusable target name leaves the source
// mailbox untouched.
std::expected<void, std::string> ImapClient::rename(std::string_view from, std::string_view to) {
    auto a = imap_quote(from);
    if (!a) return std::unexpected(a.error());
    auto b = imap_quote(to);
    if (!b) return std::unexpected(b.error());
    auto r = run("RENAME " + *a + " " + *b, Change::Yes);
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<void, std::string> ImapClient::noop() {
    auto r = run("NOOP");
    if (!r) return std::unexpected(r.error());
    return {};
}

// Only ends the IMAP session; the stream stays open on this side until close().
std::expected<void, std::string> ImapClient::logout() {
    auto r = run("LOGOUT");
    if (!r) return std::unexpected(r.error());
    return {};
}

// Asks the server at most once while the list is unknown, then answers from the stored list. Names
// are compared exactly, so "uidplus" does not match "UIDPLUS".
std::expected<bool, std::string> ImapClient::has_capability(std::string_view name) {
    if (!capabilities_) {
        auto r = run("CAPABILITY");
        if (!r) return std::unexpected(r.error());
        // A server may answer OK without listing anything. Storing an empty list records that, so
        // later calls answer false instead of asking again.
        if (!capabilities_) capabilities_.emplace();
    }
    for (const auto& cap : *capabilities_)
        if (cap == name) return true;
    return false;
}

void ImapClient::close() { stream_.close(); }

// For replies that did arrive but cannot be followed or were cut off. Unlike stream_failure() it
// keeps the reason as it is, since the connection itself may still be up.
std::unexpected<std::string> ImapClient::out_of_step(std::string why) {
    broken_ = true;
    return std::unexpected(std::move(why));
}

}  // namespace mail
