#pragma once
// Listing, creating, deleting and renaming the mailboxes of an IMAP account.
#include "common/json.hpp"
#include "mail/imap_session_pool.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct NativeMailbox {
    std::string name;  // as the server sent it (modified UTF-7 left as it is)
    std::string path;
    std::vector<std::string> attributes;
    std::optional<std::string> delimiter;
};
ORLINDE_RECORD(NativeMailbox, name, path, attributes, delimiter)

// The four attributes of the base protocol, in their exact spelling, get a
// fixed capitalisation; anything else stays as received.
std::string name_attr_to_string(std::string_view attribute);

std::expected<std::vector<NativeMailbox>, std::string> native_imap_list_mailboxes(const ImapAccountArgs& account);
std::expected<void, std::string> native_imap_create_mailbox(const ImapAccountArgs& account, const std::string& name);
std::expected<void, std::string> native_imap_delete_mailbox(const ImapAccountArgs& account, const std::string& name);
std::expected<void, std::string> native_imap_rename_mailbox(const ImapAccountArgs& account, const std::string& from,
                                                            const std::string& to);

}  // namespace mail
