// The product's commands: each subsystem contributes its fragment.
#include "shell/dispatcher.hpp"
#include "shell/insets.hpp"
#include "shell/launch_files.hpp"
#include "dav/dav_commands.hpp"
#include "files/file_commands.hpp"
#include "mail/imap_commands.hpp"
#include "mail/smtp_commands.hpp"
#include "services/device_commands.hpp"
#include "services/secret_commands.hpp"
#include "services/terminal_commands.hpp"
#include "webviews/webview_commands.hpp"

namespace {
constexpr cmd::Command SHELL_COMMANDS[] = {
    cmd::command<native_get_main_window_insets>("native_get_main_window_insets"),
    cmd::command<native_take_pending_open_path>("native_take_pending_open_path"),
};
}  // namespace

// The table is built on the first call and shared by later ones; a name found in two fragments
// aborts the program at that moment. The dispatcher keeps pointers into the fragments, so the
// arrays behind them must live as long as the table, as SHELL_COMMANDS does.
const CommandDispatcher& product_commands() {
    static const CommandDispatcher TABLE{
        SHELL_COMMANDS,
        file_commands(),
        device_commands(),
        terminal_commands(),
        mail::imap_commands(),
        smtp_commands(),
        dav_commands(),
        secret_commands(),
        webview_commands(),
    };
    return TABLE;
}
