#pragma once
// Reading any file, and changing files inside the workspace root.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

std::expected<std::string, std::string> native_read_text_file(const std::string& path);
std::expected<std::vector<std::uint8_t>, std::string> native_read_binary_file(const std::string& path);
std::expected<void, std::string> native_write_file(const std::string& path, const std::string& content);
std::expected<void, std::string> native_write_binary_file(const std::string& path,
                                                          const std::vector<std::uint8_t>& bytes);
std::expected<void, std::string> native_make_dir(const std::string& path);
std::expected<void, std::string> native_delete_path(const std::string& path);
std::expected<void, std::string> native_rename_path(const std::string& path, const std::string& newName);
