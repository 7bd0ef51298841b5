#pragma once
// Reading any file, and changing files inside the workspace root.
#include "common/json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

std::expected<std::string, std::string> native_read_text_file(const std::string& path);
// A piece of a text file: `text` ends on a whole character, `next` is the
// offset of the first byte not in it and `size` the file's size, so that a
// large file can be read piece by piece without one long reply.
struct NativeTextFilePart {
    std::string text;
    std::uint64_t next = 0;
    std::uint64_t size = 0;
};
ORLINDE_RECORD(NativeTextFilePart, text, next, size)

// The most one piece carries; a larger length is read as this much.
inline constexpr std::uint64_t MAX_TEXT_PART_BYTES = 16ull << 20;

std::expected<NativeTextFilePart, std::string> native_read_text_file_part(const std::string& path,
                                                                          std::uint64_t offset,
                                                                          std::uint64_t length);
std::expected<std::vector<std::uint8_t>, std::string> native_read_binary_file(const std::string& path);
std::expected<void, std::string> native_write_file(const std::string& path, const std::string& content);
std::expected<void, std::string> native_write_binary_file(const std::string& path,
                                                          const std::vector<std::uint8_t>& bytes);
std::expected<void, std::string> native_make_dir(const std::string& path);
std::expected<void, std::string> native_delete_path(const std::string& path);
std::expected<void, std::string> native_rename_path(const std::string& path, const std::string& newName);
