/*
 * Collects facts about the session from the environment and the state directory. The mode comes
 * from the environment variable if its value is recognised, else from the mode file, else it is
 * "local". Problems on the way do not become errors: they leave a field empty or select the
 * default.
 */
#include "files/runtime_context.hpp"
#include "common/json_reader.hpp"

#include "common/utf8.hpp"
#include "files/config_files.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/unicode_text.hpp"
#include "files/workspace_root.hpp"

#include <cstdlib>

namespace {

// A value that is not valid UTF-8 counts as unset, so first_trimmed then tries its fallback name.
std::optional<std::string> utf8_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// The first variable that is set decides, even when it is blank.
std::optional<std::string> first_trimmed(const char* name, const char* fallback) {
    auto value = utf8_env(name);
    if (!value) value = utf8_env(fallback);
    if (!value) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A missing home, an unreadable file, bad JSON or another type all end in "local"; only the exact
// string "server" changes that.
std::string mode_from_file() {
    const auto home = resolve_home_dir();
    if (!home) return "local";
    const auto text = read_file_text(path_join(state_dir_path(*home), "mode.json"));
    if (!text) return "local";
    const auto value = json_reader::read(*text);
    if (!value || !value->is_object()) return "local";
    const auto mode = value->find("mode");
    if (mode != value->end() && mode->is_string() && mode->get_ref<const std::string&>() == "server")
        return "server";
    return "local";
}

}  // namespace

std::optional<std::string> read_hostname() { return first_trimmed("HOSTNAME", "COMPUTERNAME"); }

std::string shell_mode() {
    if (auto forced = utf8_env("OW_LOCAL_MODE")) {
        // Case and outer white space do not matter, so " TRUE " means local. An unrecognised value
        // such as "yes" falls through to the file.
        std::string v(trim_white_space(*forced));
        for (char& c : v)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (v == "1" || v == "true" || v == "local") return "local";
        if (v == "0" || v == "false" || v == "server") return "server";
    }
    return mode_from_file();
}

std::expected<NativeRuntimeContext, std::string> native_get_runtime_context() {
    const auto home = resolve_home_dir();
    return NativeRuntimeContext{
        .homeDirectory = home ? std::optional(*home) : std::nullopt,
        .platform = "linux",
        .hostname = read_hostname(),
        .userName = first_trimmed("USER", "USERNAME"),
        .shellMode = shell_mode(),
    };
}
