#pragma once
// Backup and recovery state that other software on the machine records; the
// shell only reads and checks it.
#include "common/json.hpp"

#include <expected>
#include <optional>
#include <string>

struct NativeRecoveryTelemetry {
    std::optional<std::string> lastBackupAt;
    std::string backupStatus;      // "healthy", "warning", "critical", "unknown"
    std::string restoreReadiness;  // "ready", "not_ready", "unknown"
    std::optional<std::string> airgapExportAt;
    std::optional<std::string> airgapImportAt;
};
ORLINDE_RECORD(NativeRecoveryTelemetry, lastBackupAt, backupStatus, restoreReadiness, airgapExportAt, airgapImportAt)

std::expected<NativeRecoveryTelemetry, std::string> native_get_recovery_telemetry();
