/*
 * Lists the DAV request command and its argument names in a static table.
 */
#include "dav/dav_commands.hpp"
#include "dav/dav_request.hpp"

namespace {

constexpr cmd::Command COMMANDS[] = {
    cmd::deferred_command<native_dav_request>("native_dav_request", "method", "url", "headers", "body"),
};

}  // namespace

std::span<const cmd::Command> dav_commands() { return COMMANDS; }
