/*
 * Reads battery level and charging state from a tree of small attribute files, one directory per
 * power supply. The tree is filtered down to the machine's own batteries, the first by path is
 * read, and its charge ratio becomes a whole percentage. Having no usable battery is not an error:
 * the caller gets the default record, with present false and no percentage.
 */
#include "services/battery.hpp"

#include "common/numbers.hpp"
#include "services/output_text.hpp"
#include "common/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

enum class BatteryState { Undetermined, Charging, Discharging, Empty, Full };

struct Battery {
    double state_of_charge = 0;  // 0 to 1, may stray outside with worn cells
    BatteryState state = BatteryState::Undetermined;
};

std::optional<std::string> read_attribute(const std::filesystem::path& dir, const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // Attribute files end in a line break, which has to go before callers compare words or parse
    // numbers.
    return std::string(trim_white_space(text.str()));
}

std::optional<double> read_number(const std::filesystem::path& dir, const char* name) {
    const auto text = read_attribute(dir, name);
    if (!text) return std::nullopt;
    const auto value = parse_i64(*text);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// The machine's own batteries, by directory name; a mouse or headset reports
// itself with the "Device" scope and is no battery of this machine.
std::vector<std::filesystem::path> list_batteries(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(root, ec);
    if (ec) return found;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& dir = it->path();
        // A missing attribute equals no word, so a supply without a type is skipped while a
        // battery without a scope is kept.
        if (read_attribute(dir, "type") != "Battery") continue;
        if (read_attribute(dir, "scope") == "Device") continue;
        found.push_back(dir);
    }
    // Directory order is unspecified; sorting makes the caller's front() a stable choice, BAT0
    // before BAT1.
    std::sort(found.begin(), found.end());
    return found;
}

// Energy counters are the most precise source, then charge counters, then
// the kernel's own percentage.
std::optional<Battery> read_battery(const std::filesystem::path& dir) {
    Battery b;
    const auto ratio = [&](const char* now, const char* full) -> std::optional<double> {
        const auto n = read_number(dir, now);
        const auto f = read_number(dir, full);
        // A full value of zero cannot be divided by, so the next source is tried.
        if (!n || !f || *f <= 0) return std::nullopt;
        return *n / *f;
    };
    // For example 30000000 of 40000000 gives 0.75, and a capacity of 75 is divided by 100 to reach
    // the same scale.
    if (auto r = ratio("energy_now", "energy_full")) b.state_of_charge = *r;
    else if (auto c = ratio("charge_now", "charge_full")) b.state_of_charge = *c;
    else if (auto cap = read_number(dir, "capacity")) b.state_of_charge = *cap / 100.0;
    else return std::nullopt;

    // Words not listed below, such as "Not charging", leave the state Undetermined, which is
    // reported as not charging.
    const auto status = read_attribute(dir, "status").value_or("Unknown");
    if (status == "Charging") b.state = BatteryState::Charging;
    else if (status == "Full") b.state = BatteryState::Full;
    else if (status == "Discharging") b.state = BatteryState::Discharging;
    else if (status == "Empty") b.state = BatteryState::Empty;
    return b;
}

}  // namespace

NativeBatteryInfo battery_info_from(const std::filesystem::path& root) {
    const auto batteries = list_batteries(root);
    if (batteries.empty()) return {};
    const auto battery = read_battery(batteries.front());
    if (!battery) return {};
    const double scaled = std::round(battery->state_of_charge * 100.0);
    // A ratio of 1.03 scales to 103 and is held at 100. The value must be in range before the
    // cast, because converting a double that does not fit in eight bits is undefined.
    const double held = std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, 100.0);
    return NativeBatteryInfo{
        .present = true,
        .percentage = static_cast<std::uint8_t>(held),
        .charging = battery->state == BatteryState::Charging || battery->state == BatteryState::Full,
    };
}

std::expected<NativeBatteryInfo, std::string> native_get_battery_info() { return battery_info_from(POWER_SUPPLY_ROOT); }
