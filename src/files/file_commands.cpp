/*
 * Joins the file functions to the names under which they are called, in one constant table handed
 * out as a span. Each entry ties a function, given as a template argument, to a command name and
 * to the names of its parameters.
 */
#include "files/file_commands.hpp"

#include "files/config_files.hpp"
#include "files/device_identity.hpp"
#include "files/directory_listing.hpp"
#include "files/file_access.hpp"
#include "files/recovery_telemetry.hpp"
#include "files/runtime_context.hpp"
#include "files/save_dialog.hpp"
#include "files/workspace_root.hpp"

namespace {

// Parameter names follow the order of the function's own parameters: native_rename_path has "path"
// for its first and "newName" for its second. Functions without parameters list none. Changing a
// signature in its header means changing its row here.
constexpr cmd::Command COMMANDS[] = {
    cmd::command<native_list_directory>("native_list_directory", "path"),
    cmd::command<native_read_text_file>("native_read_text_file", "path"),
    cmd::command<native_read_text_file_part>("native_read_text_file_part", "path", "offset", "length"),
    cmd::command<native_read_binary_file>("native_read_binary_file", "path"),
    cmd::command<native_write_file>("native_write_file", "path", "content"),
    cmd::command<native_write_binary_file>("native_write_binary_file", "path", "bytes"),
    cmd::command<native_make_dir>("native_make_dir", "path"),
    cmd::command<native_delete_path>("native_delete_path", "path"),
    cmd::command<native_rename_path>("native_rename_path", "path", "newName"),
    cmd::command<native_get_workspace_root>("native_get_workspace_root"),
    cmd::command<native_read_config_file>("native_read_config_file", "name"),
    cmd::command<native_write_config_file>("native_write_config_file", "name", "content"),
    cmd::command<native_save_file_dialog>("native_save_file_dialog", "defaultName", "content", "filters"),
    cmd::command<native_get_runtime_context>("native_get_runtime_context"),
    cmd::command<native_get_or_create_device_identity>("native_get_or_create_device_identity"),
    cmd::command<native_get_recovery_telemetry>("native_get_recovery_telemetry"),
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run and needs no copy.
std::span<const cmd::Command> file_commands() { return COMMANDS; }
