#pragma once
#include <string>
#include <vector>

// The program's arguments as given, the program's own path first.
const std::vector<std::string>& program_args();
void set_program_args(int argc, char** argv);

// The WebKitWebDriver convention: a program started with this argument lets
// an automation session drive its main window.
inline constexpr const char* AUTOMATION_ARG = "--automation";
bool automation_requested();
