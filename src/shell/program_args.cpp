/*
 * Keeps one process-wide copy of the arguments, empty until set_program_args fills it.
 */
#include "shell/program_args.hpp"

#include <algorithm>

namespace {
std::vector<std::string>& storage() {
    static std::vector<std::string> args;
    return args;
}
}  // namespace

const std::vector<std::string>& program_args() { return storage(); }

void set_program_args(int argc, char** argv) {
    storage().assign(argv, argv + argc);
}

bool automation_requested() {
    const auto& args = program_args();
    // The program's own path is skipped; on an empty list the offset must be 0, or the search
    // would start past the end.
    return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), AUTOMATION_ARG) != args.end();
}
