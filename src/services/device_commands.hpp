#pragma once
#include "common/command.hpp"

#include <span>

// Wi-Fi, displays, battery, notifications, screen capture and autostart.
std::span<const cmd::Command> device_commands();
