#pragma once
#include "common/command.hpp"

#include <span>

// Shell sessions on pseudo-terminals.
std::span<const cmd::Command> terminal_commands();
