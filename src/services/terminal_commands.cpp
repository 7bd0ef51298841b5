/*
 * Maps command names to the terminal session functions and names their arguments. The sessionId
 * the other commands take is the id from native_terminal_start. The table has static storage, so
 * the returned span stays valid.
 */
#include "services/terminal_commands.hpp"

#include "services/terminal_sessions.hpp"

namespace {
constexpr cmd::Command COMMANDS[] = {
    cmd::command<native_terminal_start>("native_terminal_start", "cwd", "cols", "rows"),
    cmd::command<native_terminal_write>("native_terminal_write", "sessionId", "data"),
    cmd::command<native_terminal_drain>("native_terminal_drain", "sessionId"),
    cmd::command<native_terminal_resize>("native_terminal_resize", "sessionId", "cols", "rows"),
    cmd::command<native_terminal_stop>("native_terminal_stop", "sessionId"),
};
}  // namespace

std::span<const cmd::Command> terminal_commands() { return COMMANDS; }
