/*
 * Reads one JSON file from the state directory into a checked record. The text must be readable,
 * decode against a fixed list of string fields, and carry status words from the two lists below,
 * tested in that order. A file that is absent is a normal result with "unknown" statuses, while
 * one that fails a test gives an error naming its path.
 */
#include "files/recovery_telemetry.hpp"

#include "files/config_files.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/strict_json.hpp"
#include "files/workspace_root.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 4> BACKUP_STATUSES = {"healthy", "warning", "critical", "unknown"};
constexpr std::array<std::string_view, 3> RESTORE_READINESS = {"ready", "not_ready", "unknown"};

}  // namespace

std::expected<NativeRecoveryTelemetry, std::string> native_get_recovery_telemetry() {
    const auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    const std::string path = path_join(state_dir_path(*home), "recovery-telemetry.json");
    // Tested before reading, so that absence is told apart from a read failure.
    if (!stat_path(path)) return NativeRecoveryTelemetry{std::nullopt, "unknown", "unknown", std::nullopt, std::nullopt};

    const auto text = read_file_text(path);
    if (!text) return std::unexpected("Failed to read recovery telemetry " + path + ": " + text.error().text);
    static constexpr StringField FIELDS[] = {
        {"lastBackupAt", false},   {"backupStatus", true},    {"restoreReadiness", true},
        {"airgapExportAt", false}, {"airgapImportAt", false},
    };
    auto fields = decode_string_record(*text, "struct NativeRecoveryTelemetry", FIELDS);
    if (!fields) return std::unexpected("Failed to decode recovery telemetry " + path + ": " + fields.error());
    // These lookups rely on the decoder: on success it leaves an entry for every listed field, and
    // a required one holds a string.
    NativeRecoveryTelemetry t{
        .lastBackupAt = fields->at("lastBackupAt"),
        .backupStatus = *fields->at("backupStatus"),
        .restoreReadiness = *fields->at("restoreReadiness"),
        .airgapExportAt = fields->at("airgapExportAt"),
        .airgapImportAt = fields->at("airgapImportAt"),
    };
    // The comparison is exact, so "Healthy" is refused.
    if (std::ranges::find(BACKUP_STATUSES, t.backupStatus) == BACKUP_STATUSES.end())
        return std::unexpected("Invalid recovery telemetry backupStatus in " + path + ": " + t.backupStatus);
    if (std::ranges::find(RESTORE_READINESS, t.restoreReadiness) == RESTORE_READINESS.end())
        return std::unexpected("Invalid recovery telemetry restoreReadiness in " + path + ": " + t.restoreReadiness);
    return t;
}
