#pragma once
#include "common/command.hpp"

#include <span>

namespace mail {
// The eleven IMAP mailbox and message commands.
std::span<const cmd::Command> imap_commands();
}  // namespace mail
