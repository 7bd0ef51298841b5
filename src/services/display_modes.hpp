#pragma once
// Display outputs and modes through wlr-randr.
#include "common/json.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

struct NativeDisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double refresh = 0;  // hertz; written as null when not finite
    bool current = false;
    bool preferred = false;
};
void to_json(Json& j, const NativeDisplayMode& m);

struct NativeDisplayOutput {
    std::string name;
    std::vector<NativeDisplayMode> modes;
};
ORLINDE_RECORD(NativeDisplayOutput, name, modes)

// Reads wlr-randr's human-readable listing (raw bytes).
std::vector<NativeDisplayOutput> parse_wlr_randr_listing(std::string_view bytes);

std::expected<std::vector<NativeDisplayOutput>, std::string> native_list_display_modes();
std::expected<void, std::string> native_set_display_mode(const std::string& output, const std::uint32_t& width,
                                                         const std::uint32_t& height);
