#include "mail/imap_commands.hpp"

#include "mail/imap_mailbox_commands.hpp"
#include "mail/imap_message_commands.hpp"

namespace mail {

namespace {
constexpr cmd::Command COMMANDS[] = {
    cmd::command<native_imap_list_mailboxes>("native_imap_list_mailboxes", "account"),
    cmd::command<native_imap_create_mailbox>("native_imap_create_mailbox", "account", "name"),
    cmd::command<native_imap_delete_mailbox>("native_imap_delete_mailbox", "account", "name"),
    cmd::command<native_imap_rename_mailbox>("native_imap_rename_mailbox", "account", "from", "to"),
    cmd::command<native_imap_list_messages>("native_imap_list_messages", "account", "mailbox", "limit"),
    cmd::command<native_imap_fetch_message>("native_imap_fetch_message", "account", "mailbox", "uid"),
    cmd::command<native_imap_fetch_attachment>("native_imap_fetch_attachment", "account", "mailbox", "uid", "partId"),
    cmd::command<native_imap_store_flags>("native_imap_store_flags", "account", "mailbox", "uids", "add", "remove"),
    cmd::command<native_imap_expunge>("native_imap_expunge", "account", "mailbox"),
    cmd::command<native_imap_append>("native_imap_append", "account", "mailbox", "content", "flags"),
    cmd::command<native_imap_move>("native_imap_move", "account", "mailbox", "uids", "dest"),
};
}  // namespace

std::span<const cmd::Command> imap_commands() { return COMMANDS; }

}  // namespace mail
