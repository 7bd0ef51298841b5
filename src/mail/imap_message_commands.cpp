/*
 * Lists, fetches, flags, appends, expunges and moves messages on a pooled IMAP session. Commands
 * that act on existing messages first make sure the right mailbox is selected, because sequence
 * numbers and UIDs mean something only within it. Fetched bytes go through the MIME parser before
 * they become results. Commands that change messages check their arguments before the first
 * command goes out, so bad input does not leave a change half made.
 */
#include "mail/imap_message_commands.hpp"

#include "common/numbers.hpp"

#include <algorithm>

namespace mail {

namespace {

// None of the three item lists marks a message as read: RFC822.HEADER and BODY.PEEK[] both leave
// \Seen alone, which plain BODY[] would not.
constexpr std::string_view LIST_ITEMS = "(UID FLAGS RFC822.SIZE RFC822.HEADER)";
constexpr std::string_view MESSAGE_ITEMS = "(UID FLAGS RFC822.SIZE BODY.PEEK[])";
// Flags and size are left out because the attachment code uses only the message bytes. The UID
// stays, since response_with_body() matches on it.
constexpr std::string_view ATTACHMENT_ITEMS = "(UID BODY.PEEK[])";

// Builds the UID set for a command: "3", "5" and "9" with a comma become "3,5,9". No entries give
// an empty string.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Flags the server did not send and an empty flag list both come out as an empty vector.
std::vector<std::string> flag_texts(const std::optional<std::vector<std::string>>& flags) {
    std::vector<std::string> out;
    if (flags)
        for (const auto& f : *flags) out.push_back(flag_to_string(f));
    return out;
}

// The FETCH response that carries the message asked for. A server may send
// other FETCH responses in between (flag changes of other messages), so the
// first one is not necessarily it.
const ImapFetch* response_with_body(const std::vector<ImapFetch>& responses, const std::string& uid) {
    // For UID 42, a flag update for message 7 is skipped because it has no body, and a body that
    // reports another UID is skipped as well. A body without a UID is accepted, as nothing
    // contradicts it. The pointer returned points into the vector and lives only as long as it
    // does.
    const auto wanted = parse_u64(uid);
    for (const auto& f : responses) {
        if (!f.body && !f.text) continue;
        if (wanted && f.uid && *f.uid != *wanted) continue;
        return &f;
    }
    return nullptr;
}

// Items of the chosen message that the server sent in a separate response.
template <typename T>
std::optional<T> item_of_message(const std::vector<ImapFetch>& responses, const ImapFetch& chosen,
                                 std::optional<T> ImapFetch::*item) {
    // The chosen response's own value wins. Otherwise the first response with the same sequence
    // number supplies it: if the body of message 3 comes without flags, a separate "* 3 FETCH
    // (FLAGS (\Seen))" fills them in.
    if (chosen.*item) return chosen.*item;
    for (const auto& f : responses)
        if (f.seq == chosen.seq && f.*item) return f.*item;
    return std::nullopt;
}

struct FetchedMessage {
    std::string bytes;
    std::vector<std::string> flags;
    std::optional<std::uint32_t> size;
};

// Shared by the message and attachment commands. The UID is checked before selecting, so a
// malformed one costs no round trip. A server simply sends no body for a UID that does not exist,
// which is reported as "message not found" rather than as a failed command.
std::expected<FetchedMessage, std::string> fetch_one(PooledImap& imap, const std::string& mailbox,
                                                     const std::string& uid, std::string_view items) {
    if (auto c = check_sequence_set(uid); !c) return std::unexpected("IMAP UID FETCH failed: " + c.error());
    if (auto r = imap.ensure_selected(mailbox); !r) return std::unexpected(r.error());
    auto responses = imap.session.uid_fetch(uid, items);
    if (!responses) return std::unexpected("IMAP UID FETCH failed: " + responses.error());
    const ImapFetch* f = response_with_body(*responses, uid);
    if (!f) return std::unexpected(std::string("message not found"));
    FetchedMessage m;
    // response_with_body() returns only entries that have a body or a text, so the second
    // dereference always has a value.
    m.bytes = f->body ? *f->body : *f->text;
    m.flags = flag_texts(item_of_message(*responses, *f, &ImapFetch::flags));
    m.size = item_of_message(*responses, *f, &ImapFetch::size);
    return m;
}

}  // namespace

// The newest messages have the highest sequence numbers. With 100 messages and a limit of 20, back
// is 19 and the set is "81:100"; with 5 messages it is "1:5". A limit of 0 is treated as 1 and
// gives "100:100". The comparison before the subtraction keeps the unsigned start from wrapping.
// An empty mailbox would give "1:0", so callers must handle it first.
std::string newest_messages_set(std::uint32_t exists, std::uint32_t limit) {
    const std::uint32_t back = limit > 0 ? limit - 1 : 0;
    const std::uint32_t start = back >= exists ? 1 : exists - back;
    return std::to_string(start) + ":" + std::to_string(exists);
}

std::expected<std::vector<NativeMessageHeader>, std::string> native_imap_list_messages(
    const ImapAccountArgs& account, const std::string& mailbox, const std::uint32_t& limit) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<std::vector<NativeMessageHeader>, std::string> {
        // Always selected, even when cached: SELECT reports the message count.
        auto exists = imap.select(mailbox);
        if (!exists) return std::unexpected(exists.error());
        std::vector<NativeMessageHeader> out;
        // An empty mailbox has no valid sequence range, so the command ends here without a FETCH.
        if (*exists == 0) return out;
        auto responses = imap.session.fetch(newest_messages_set(*exists, limit), LIST_ITEMS);
        if (!responses) return std::unexpected("IMAP FETCH failed: " + responses.error());
        out.reserve(responses->size());
        for (const auto& f : *responses) {
            // An unsolicited flag update carries none of the items asked for
            // and is not a message of the list.
            if (!f.uid && !f.size && !f.header) continue;
            // The added CRLF makes sure the header block ends with an empty line, and gives the
            // parser something to read when the server sent no header.
            auto parsed = parse_mime_message(f.header.value_or("") + "\r\n");
            if (!parsed) return std::unexpected("parse header failed: " + parsed.error());
            // Missing items get neutral values: an empty UID, a size of 0 and no flags.
            out.push_back(message_header_from_parsed(f.uid ? std::to_string(*f.uid) : std::string(),
                                                     flag_texts(f.flags), f.size.value_or(0),
                                                     message_headers(parsed->get())));
        }
        // Servers normally answer in ascending sequence order, so reversing puts the newest
        // message first.
        std::reverse(out.begin(), out.end());
        return out;
    });
}

std::expected<NativeMessageFull, std::string> native_imap_fetch_message(const ImapAccountArgs& account,
                                                                        const std::string& mailbox,
                                                                        const std::string& uid) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<NativeMessageFull, std::string> {
        auto m = fetch_one(imap, mailbox, uid, MESSAGE_ITEMS);
        if (!m) return std::unexpected(m.error());
        // The size the server reports is preferred. Without one the byte count is used, capped at
        // the largest 32-bit value because a plain cast would wrap to a small number.
        const std::uint32_t size =
            m->size.value_or(m->bytes.size() > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(m->bytes.size()));
        auto full = message_full_from_bytes(uid, std::move(m->flags), size, m->bytes);
        if (!full) return std::unexpected("parse message failed: " + full.error());
        return std::move(*full);
    });
}

// Fetches and parses the whole message again and then looks for the part in it, so nothing has to
// be kept from an earlier fetch. The bytes are taken out while the parsed message is still alive.
std::expected<std::vector<std::uint8_t>, std::string> native_imap_fetch_attachment(const ImapAccountArgs& account,
                                                                                   const std::string& mailbox,
                                                                                   const std::string& uid,
                                                                                   const std::string& partId) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<std::vector<std::uint8_t>, std::string> {
        auto m = fetch_one(imap, mailbox, uid, ATTACHMENT_ITEMS);
        if (!m) return std::unexpected(m.error());
        auto parsed = parse_mime_message(m->bytes);
        if (!parsed) return std::unexpected("parse message failed: " + parsed.error());
        std::uint32_t counter = 0;
        auto bytes = find_attachment_bytes(message_root(parsed->get()), partId, counter);
        if (!bytes) return std::unexpected("attachment part '" + partId + "' not found");
        return std::move(*bytes);
    });
}

std::expected<void, std::string> native_imap_store_flags(const ImapAccountArgs& account, const std::string& mailbox,
                                                         const std::vector<std::string>& uids,
                                                         const std::vector<std::string>& add,
                                                         const std::vector<std::string>& remove) {
    // One set serves both STORE commands, so additions and removals apply to the same messages.
    const std::string set = join(uids, ",");
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        // Everything is checked before anything is sent, so that a bad flag
        // in `remove` cannot leave the `add` half done.
        if (!add.empty() || !remove.empty())
            if (auto c = check_sequence_set(set); !c)
                return std::unexpected(std::string(add.empty() ? "IMAP STORE -FLAGS failed: " : "IMAP STORE +FLAGS failed: ") +
                                       c.error());
        for (const auto& f : add)
            if (auto c = check_flag(f); !c) return std::unexpected("IMAP STORE +FLAGS failed: " + c.error());
        for (const auto& f : remove)
            if (auto c = check_flag(f); !c) return std::unexpected("IMAP STORE -FLAGS failed: " + c.error());
        if (auto r = imap.ensure_selected(mailbox); !r) return r;
        // Additions go first, so a flag named in both lists ends up removed. If the removal fails,
        // the additions stay in place.
        if (!add.empty())
            if (auto r = imap.session.uid_store(set, "+FLAGS", add); !r)
                return std::unexpected("IMAP STORE +FLAGS failed: " + r.error());
        if (!remove.empty())
            if (auto r = imap.session.uid_store(set, "-FLAGS", remove); !r)
                return std::unexpected("IMAP STORE -FLAGS failed: " + r.error());
        return {};
    });
}

// Purges every message marked \Deleted in the mailbox, not only those marked through this program.
std::expected<void, std::string> native_imap_expunge(const ImapAccountArgs& account, const std::string& mailbox) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        if (auto r = imap.ensure_selected(mailbox); !r) return r;
        if (auto r = imap.session.expunge(); !r) return std::unexpected("IMAP EXPUNGE failed: " + r.error());
        return {};
    });
}

std::expected<void, std::string> native_imap_append(const ImapAccountArgs& account, const std::string& mailbox,
                                                    const std::string& content,
                                                    const std::vector<std::string>& flags) {
    // Only \Seen is carried over (once per entry that is exactly "\Seen").
    std::vector<std::string> kept;
    for (const auto& f : flags)
        if (f == "\\Seen") kept.push_back(f);
    // APPEND names its target mailbox itself, so nothing is selected and the current selection is
    // left as it is.
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        if (auto r = imap.session.append(mailbox, kept, content); !r)
            return std::unexpected("IMAP APPEND to " + mailbox + " failed: " + r.error());
        return {};
    });
}

// Tries UID MOVE first and falls back to copy, mark and expunge. The order of the fallback
// matters: originals are marked only after the copy has been acknowledged, so a failure on the way
// can leave a message in both mailboxes but not in neither.
std::expected<void, std::string> native_imap_move(const ImapAccountArgs& account, const std::string& mailbox,
                                                  const std::vector<std::string>& uids, const std::string& dest) {
    const std::string set = join(uids, ",");
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        // A set or destination that cannot be sent fails the copy of the
        // fallback too; it is refused before anything goes out.
        if (auto c = check_sequence_set(set); !c)
            return std::unexpected("IMAP UID COPY to " + dest + " failed: " + c.error());
        if (auto c = imap_quote(dest); !c) return std::unexpected("IMAP UID COPY to " + dest + " failed: " + c.error());
        if (auto r = imap.ensure_selected(mailbox); !r) return r;
        // Any failure leads to the fallback, not only a missing MOVE. If the connection was lost,
        // the copy fails at once with "Connection Lost", and the error then names UID COPY.
        if (imap.session.uid_move(set, dest)) return {};
        // Without MOVE: copy, mark the originals deleted and expunge them.
        if (auto r = imap.session.uid_copy(set, dest); !r)
            return std::unexpected("IMAP UID COPY to " + dest + " failed: " + r.error());
        static const std::vector<std::string> DELETED{"\\Deleted"};
        if (auto r = imap.session.uid_store(set, "+FLAGS", DELETED); !r)
            return std::unexpected("IMAP STORE \\Deleted failed: " + r.error());
        // With UIDPLUS only the moved messages are expunged; a plain EXPUNGE
        // would also purge whatever else the user had marked \Deleted.
        auto uidplus = imap.session.has_capability("UIDPLUS");
        if (!uidplus) return std::unexpected("IMAP EXPUNGE failed: " + uidplus.error());
        // For the set "3,5", UID EXPUNGE leaves a message 9 that was already marked \Deleted in
        // place, while EXPUNGE removes it too.
        auto r = *uidplus ? imap.session.uid_expunge(set) : imap.session.expunge();
        if (!r) return std::unexpected("IMAP EXPUNGE failed: " + r.error());
        return {};
    });
}

}  // namespace mail
