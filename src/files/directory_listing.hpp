#pragma once
#include "common/json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

struct NativeFileEntry {
    std::string name;
    std::string type;  // "folder" or "file"
    std::uint64_t modifiedEpochMs = 0;
    std::string size;
};
ORLINDE_RECORD(NativeFileEntry, name, type, modifiedEpochMs, size)

// "0 B" .. "1023 B", "1.0 KB" .. "1024.0 KB", then "1.0 MB" and up.
std::string size_text(std::uint64_t bytes);

// Folders first, then by the lower-cased name compared byte by byte; entries
// whose lower-cased names are equal keep their order.
void sort_entries(std::vector<NativeFileEntry>& entries);

std::expected<std::vector<NativeFileEntry>, std::string> native_list_directory(const std::string& path);
