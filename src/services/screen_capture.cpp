/*
 * Reports screen capture as unsupported, without attempting any capture call.
 */
#include "services/screen_capture.hpp"

std::expected<void, std::string> native_capture_screen() {
    return std::unexpected("native screen capture is not supported on this platform yet");
}
