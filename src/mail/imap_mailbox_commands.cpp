/*
 * Carries out the mailbox-level commands on a pooled session of the account. Each function passes
 * with_pooled_imap() a lambda that makes one client call and puts the name of the IMAP command in
 * front of any error. Deleting and renaming also clear the session's record of the selected
 * mailbox, which the message commands rely on to decide whether a SELECT is needed.
 */
#include "mail/imap_mailbox_commands.hpp"

namespace mail {

// The comparison is exact, so "\Noselect" becomes "\NoSelect" while "\noselect" passes through
// unchanged.
std::string name_attr_to_string(std::string_view attribute) {
    if (attribute == "\\Noinferiors") return "\\NoInferiors";
    if (attribute == "\\Noselect") return "\\NoSelect";
    return std::string(attribute);  // \Marked, \Unmarked and all others as received
}

// An empty reference with the pattern "*" asks for all mailboxes at every level of the hierarchy.
std::expected<std::vector<NativeMailbox>, std::string> native_imap_list_mailboxes(const ImapAccountArgs& account) {
    return with_pooled_imap(account, [](PooledImap& imap) -> std::expected<std::vector<NativeMailbox>, std::string> {
        auto entries = imap.session.list("", "*");
        if (!entries) return std::unexpected("IMAP LIST failed: " + entries.error());
        std::vector<NativeMailbox> out;
        out.reserve(entries->size());
        for (auto& e : *entries) {
            NativeMailbox box;
            // Name and path hold the same text. The copy has to come before the move on the next
            // line, which leaves e.name without a reliable value.
            box.name = e.name;
            box.path = std::move(e.name);
            for (const auto& a : e.attributes) box.attributes.push_back(name_attr_to_string(a));
            box.delimiter = std::move(e.delimiter);
            out.push_back(std::move(box));
        }
        return out;
    });
}

// Creating a mailbox does not change which one is selected, so the record of the selection is
// kept.
std::expected<void, std::string> native_imap_create_mailbox(const ImapAccountArgs& account, const std::string& name) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        if (auto r = imap.session.create(name); !r)
            return std::unexpected("IMAP CREATE " + name + " failed: " + r.error());
        return {};
    });
}

// DELETE and RENAME forget the selected mailbox whatever they name: renaming
// or deleting a parent changes its children too, and the cache cannot tell.
std::expected<void, std::string> native_imap_delete_mailbox(const ImapAccountArgs& account, const std::string& name) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        // Cleared before the command is sent, so that even a DELETE that fails, or whose answer is
        // lost, leaves no stale selection behind.
        imap.selected.reset();
        if (auto r = imap.session.delete_mailbox(name); !r)
            return std::unexpected("IMAP DELETE " + name + " failed: " + r.error());
        return {};
    });
}

std::expected<void, std::string> native_imap_rename_mailbox(const ImapAccountArgs& account, const std::string& from,
                                                            const std::string& to) {
    return with_pooled_imap(account, [&](PooledImap& imap) -> std::expected<void, std::string> {
        // Cleared first for the same reason as in the delete: if the answer is lost, the old name
        // may or may not still exist.
        imap.selected.reset();
        if (auto r = imap.session.rename(from, to); !r)
            return std::unexpected("IMAP RENAME " + from + " -> " + to + " failed: " + r.error());
        return {};
    });
}

}  // namespace mail
