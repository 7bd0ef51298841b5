#pragma once
#include "common/command.hpp"

#include <span>

// The embedded-webview, page-bridge, office-window, sign-in and browser commands.
std::span<const cmd::Command> webview_commands();
