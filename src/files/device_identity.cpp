/*
 * Keeps one identity record per user as a JSON file in the state directory, reading it if present
 * and creating it otherwise. A new record is written to a temporary file and linked into place, so
 * callers racing each other all end up with the one that got there first. A file that exists but
 * cannot be read or decoded is an error and is not replaced by a new identity.
 */
#include "files/device_identity.hpp"

#include "files/atomic_write.hpp"
#include "files/config_files.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/runtime_context.hpp"
#include "files/strict_json.hpp"
#include "files/workspace_root.hpp"

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text outside ASCII is written as it is. Invalid UTF-8, possible in a hostname, is replaced by
// U+FFFD; with the default handler dump would throw.
std::string json_string(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string new_device_id() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t nanos = 0;
    // Widened before multiplying, so the product is computed in 64 unsigned bits. Process 4242 at
    // 1700000000 s and 5 ns gives "device-4242-1700000000000000005"; a clock set before 1970 gives
    // 0 for the last part.
    if (now.tv_sec >= 0)
        nanos = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
    return "device-" + std::to_string(::getpid()) + "-" + std::to_string(nanos);
}

std::expected<NativeDeviceIdentity, std::string> read_identity(const std::string& path) {
    const auto text = read_file_text(path);
    if (!text) return std::unexpected("Failed to read device identity " + path + ": " + text.error().text);
    auto identity = decode_device_identity(*text);
    if (!identity) return std::unexpected("Failed to decode device identity " + path + ": " + identity.error());
    return identity;
}

}  // namespace

// A missing hostname is written as null, so all three keys are present in the file. Strings go
// through json_string, which adds the quotes and escapes.
std::string device_identity_file_text(const NativeDeviceIdentity& id) {
    return "{\n  \"deviceId\": " + json_string(id.deviceId) + ",\n  \"platform\": " + json_string(id.platform) +
           ",\n  \"hostname\": " + (id.hostname ? json_string(*id.hostname) : std::string("null")) + "\n}";
}

std::expected<NativeDeviceIdentity, std::string> decode_device_identity(std::string_view text) {
    // The flag marks a field that must be there. deviceId and platform are dereferenced below
    // without a test, so turning their flag off would need a check there; hostname is passed on as
    // an optional.
    static constexpr StringField FIELDS[] = {{"deviceId", true}, {"platform", true}, {"hostname", false}};
    auto fields = decode_string_record(text, "struct NativeDeviceIdentity", FIELDS);
    if (!fields) return std::unexpected(fields.error());
    return NativeDeviceIdentity{
        .deviceId = *fields->at("deviceId"),
        .platform = *fields->at("platform"),
        .hostname = fields->at("hostname"),
    };
}

std::expected<NativeDeviceIdentity, std::string> native_get_or_create_device_identity() {
    const auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    const std::string dir = state_dir_path(*home);
    constexpr const char* NAME = "device-identity.json";
    const std::string path = path_join(dir, NAME);
    // Only a shortcut for the usual case. Two callers may both find nothing here; link_as settles
    // which one wins.
    if (stat_path(path)) return read_identity(path);

    const NativeDeviceIdentity fresh{.deviceId = new_device_id(), .platform = "linux", .hostname = read_hostname()};
    if (auto r = create_state_dir(dir); !r)
        return std::unexpected("Failed to create device identity dir " + dir + ": " + r.error());
    auto temp = TempFile::create_beside(path, 0600);
    if (!temp) return std::unexpected("Failed to create device identity " + path + ": " + temp.error().text);
    // The file mask may have removed bits; 0600 exactly before any byte.
    if (::fchmod(temp->fd(), 0600) != 0)
        return std::unexpected("Failed to secure device identity " + path + ": " + FsError::os(errno).text);
    // From here on a failed step returns with the file under its temporary name only, and the
    // TempFile removes it. No half-written identity is left for the next call to read.
    if (auto r = write_all(temp->fd(), device_identity_file_text(fresh)); !r)
        return std::unexpected("Failed to persist device identity " + path + ": " + r.error().text);
    if (auto r = temp->finish(); !r)
        return std::unexpected("Failed to persist device identity " + path + ": " + r.error().text);
    // Only a complete file ever appears, and only once: when another caller
    // got there first, its identity is the one, and is read back below.
    if (auto r = temp->link_as(NAME); !r)
        return std::unexpected("Failed to persist device identity " + path + ": " + r.error().text);
    // link_as returning false is not an error and also leads here. If A and B both created a
    // record and A linked first, both return A's deviceId; returning `fresh` would give B an
    // identity that was never stored.
    return read_identity(path);
}
