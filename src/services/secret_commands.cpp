/*
 * Binds the secret functions to command names, with argument names in parameter order, and returns
 * the table as a span over static storage.
 */
#include "services/secret_commands.hpp"
#include "services/secret_store.hpp"

namespace {

constexpr cmd::Command COMMANDS[] = {
    cmd::command<native_secret_set>("native_secret_set", "account", "secret"),
    cmd::command<native_secret_get>("native_secret_get", "account"),
    cmd::command<native_secret_delete>("native_secret_delete", "account"),
};

}  // namespace

std::span<const cmd::Command> secret_commands() { return COMMANDS; }
