#pragma once
#include <optional>
#include <string_view>

// Kiosk mode from OW_KIOSK: "1", "true", "yes" or "on" (blanks around and
// letter case ignored).
bool kiosk_mode();
bool kiosk_value_on(std::string_view value);
