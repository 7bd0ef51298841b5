/*
 * Lists native_smtp_send, with its parameters account and message, for smtp_commands to hand out.
 */
#include "mail/smtp_commands.hpp"

#include "mail/smtp_send.hpp"

static constexpr cmd::Command COMMANDS[] = {
    cmd::own_thread_command<native_smtp_send>("native_smtp_send", "account", "message"),
};

std::span<const cmd::Command> smtp_commands() { return COMMANDS; }
