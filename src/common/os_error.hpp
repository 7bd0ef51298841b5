#pragma once
#include <string>

// The system's description of an errno value with its number:
// "No such file or directory (os error 2)".
std::string os_error(int err);
