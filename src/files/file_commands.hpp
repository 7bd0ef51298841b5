#pragma once
// The workspace files, configuration files, runtime context, device identity
// and save dialog commands.
#include "common/command.hpp"

#include <span>

std::span<const cmd::Command> file_commands();
