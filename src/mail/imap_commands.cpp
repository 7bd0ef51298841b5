/*
 * Binds the IMAP functions to command names and moves their work off the calling thread. Each
 * table entry names a function and its argument keys; the template works out the argument types
 * from the function's signature, so a new command needs only a new row. When a command is called,
 * its arguments are copied into a job, the job is posted on the account's lane, and the result or
 * the error goes back through the done callback.
 */
#include "mail/imap_commands.hpp"

#include "mail/imap_mailbox_commands.hpp"
#include "mail/imap_message_commands.hpp"

#include <type_traits>

namespace mail {

namespace {

// An IMAP command as the channel runs it: its arguments are decoded where
// the call arrives, then the command waits its turn on the account's lane
// and answers from there, so a slow or silent server never holds the GUI
// thread.
template <auto Fn, typename Sig = decltype(Fn)>
struct OnAccountLane;

// Matches functions that take the account first and return std::expected with a string error,
// splitting off R and the remaining parameter types. A function of another shape finds only the
// undefined primary template and does not compile.
template <auto Fn, typename R, typename... A>
struct OnAccountLane<Fn, std::expected<R, std::string> (*)(const ImapAccountArgs&, A...)> {
    static void start(cmd::Done<R> done, const ImapAccountArgs& account, A... args) {
        // The parameters are mostly const references, which would dangle once start() returns;
        // std::decay_t turns each into a value the job owns.
        auto job = [done, account, ... copies = std::decay_t<A>(args)] {
            // Starts as an error because a default-constructed expected would count as success.
            std::expected<R, std::string> result = std::unexpected(std::string());
            try {
                result = Fn(account, copies...);
            } catch (const std::exception& e) {
                // An exception must not escape into the lane's thread, and the caller still needs
                // an answer, so it becomes an ordinary error.
                result = std::unexpected(std::string("IMAP command failed: ") + e.what());
            }
            done(std::move(result));
        };
        // The job captured done by copy, so the callback is still usable here after the job was
        // moved away.
        if (!post_on_account_lane(account, std::move(job)))
            done(std::unexpected(std::string("IMAP command failed: no thread could be started")));
    }
};

template <auto Fn, typename... Keys>
constexpr cmd::Command on_account_lane(std::string_view name, Keys... keys) {
    return cmd::deferred_command<&OnAccountLane<Fn>::start>(name, keys...);
}

// The keys stand in the order of each function's parameters, account first. The compiler cannot
// notice a swap: "add" and "remove", for example, have the same type, so exchanging them would
// silently reverse the command.
constexpr cmd::Command COMMANDS[] = {
    on_account_lane<native_imap_list_mailboxes>("native_imap_list_mailboxes", "account"),
    on_account_lane<native_imap_create_mailbox>("native_imap_create_mailbox", "account", "name"),
    on_account_lane<native_imap_delete_mailbox>("native_imap_delete_mailbox", "account", "name"),
    on_account_lane<native_imap_rename_mailbox>("native_imap_rename_mailbox", "account", "from", "to"),
    on_account_lane<native_imap_list_messages>("native_imap_list_messages", "account", "mailbox", "limit"),
    on_account_lane<native_imap_fetch_message>("native_imap_fetch_message", "account", "mailbox", "uid"),
    on_account_lane<native_imap_fetch_attachment>("native_imap_fetch_attachment", "account", "mailbox", "uid",
                                                  "partId"),
    on_account_lane<native_imap_store_flags>("native_imap_store_flags", "account", "mailbox", "uids", "add",
                                             "remove"),
    on_account_lane<native_imap_expunge>("native_imap_expunge", "account", "mailbox"),
    on_account_lane<native_imap_append>("native_imap_append", "account", "mailbox", "content", "flags"),
    on_account_lane<native_imap_move>("native_imap_move", "account", "mailbox", "uids", "dest"),
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const cmd::Command> imap_commands() { return COMMANDS; }

}  // namespace mail
