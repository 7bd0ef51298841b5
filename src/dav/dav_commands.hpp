/*
 * Declares access to the table of DAV commands.
 */
#pragma once
#include "common/command.hpp"

#include <span>

std::span<const cmd::Command> dav_commands();
