#include "services/device_commands.hpp"

#include "services/autostart.hpp"
#include "services/battery.hpp"
#include "services/display_modes.hpp"
#include "services/notifications.hpp"
#include "services/screen_capture.hpp"
#include "services/wifi.hpp"

namespace {
constexpr cmd::Command COMMANDS[] = {
    // Each waits on NetworkManager and, through it, on the radio and the
    // access point (a connection up to two minutes): never on the GUI thread.
    cmd::own_thread_command<native_wifi_scan>("native_wifi_scan"),
    cmd::own_thread_command<native_wifi_status>("native_wifi_status"),
    cmd::own_thread_command<native_wifi_connect>("native_wifi_connect", "ssid", "password", "security"),
    cmd::command<native_list_display_modes>("native_list_display_modes"),
    cmd::command<native_set_display_mode>("native_set_display_mode", "output", "width", "height"),
    cmd::command<native_get_battery_info>("native_get_battery_info"),
    cmd::command<native_show_notification>("native_show_notification", "title", "body"),
    cmd::command<native_capture_screen>("native_capture_screen"),
    cmd::command<native_get_autostart_state>("native_get_autostart_state"),
    cmd::command<native_set_autostart_enabled>("native_set_autostart_enabled", "enabled"),
};
}  // namespace

std::span<const cmd::Command> device_commands() { return COMMANDS; }
