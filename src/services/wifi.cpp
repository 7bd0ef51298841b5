#include "services/wifi.hpp"

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "services/output_text.hpp"
#include "common/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Every nmcli run holds up its command's thread, so each gets a bound. Activation
// waits for NetworkManager, which gives up on its own after 90 s.
constexpr auto QUERY_TIMEOUT = 30s;
constexpr auto ACTIVATE_TIMEOUT = 120s;

std::expected<ProcessOutput, std::string> nmcli(std::vector<std::string> args,
                                                std::chrono::milliseconds timeout = QUERY_TIMEOUT) {
    args.insert(args.begin(), "nmcli");
    return run_process(args, {.timeout = timeout});
}

// Output lines of a run that started and succeeded; nothing otherwise.
std::optional<std::vector<std::string>> succeeded_lines(const std::expected<ProcessOutput, std::string>& run) {
    if (!run || !run->success()) return std::nullopt;
    return output_lines(run->out);
}

// Unsigned 8-bit decimal: an optional "+", then digits only.
std::uint8_t parse_signal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 3) return 0;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The key management for a security text, none for an open network.
std::optional<std::string> key_management(const std::optional<std::string>& security) {
    const std::string text = ascii_upper(trim_white_space(security.value_or("")));
    if (text.empty() || text == "--") return std::nullopt;
    const auto has = [&](std::string_view w) { return text.find(w) != std::string::npos; };
    if (has("WPA3") && !has("WPA2") && !has("WPA1")) return "sae";
    return "wpa-psk";
}

// A random version-4 UUID, so that the new profile can be addressed without
// ever confusing it with an older one of the same name.
std::expected<std::string, std::string> random_uuid() {
    unsigned char b[16];
    std::size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += HEX[b[i] >> 4];
        out += HEX[b[i] & 0x0F];
    }
    return out;
}

// The key in nmcli's secrets-file form, in memory only: a descriptor with no
// name on disk, handed to nmcli as /dev/fd/N, so nothing of it can be left
// behind, whatever happens to either program.
std::expected<UniqueFd, std::string> secrets_memfd(std::string_view key) {
    UniqueFd fd(::memfd_create("orlinde-wifi-secrets", MFD_CLOEXEC));
    if (!fd) return std::unexpected(os_error(errno));
    ::fchmod(fd.get(), 0600);  // readable through /proc by its owner alone
    const std::string content = "802-11-wireless-security.psk:" + std::string(key) + "\n";
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

// The number the secrets get in nmcli.
constexpr int SECRETS_FD = 3;

// The secrets file is line-based: a line break would cut the key short or
// smuggle in another setting.
bool usable_key(std::string_view key) {
    return std::none_of(key.begin(), key.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
}

// The ids of the wireless profiles called exactly `name`. Profiles of other
// types that happen to share the name are left alone.
std::vector<std::string> wireless_profiles_named(const std::string& name) {
    std::vector<std::string> ids;
    const auto lines = succeeded_lines(nmcli({"-t", "-f", "UUID,TYPE,NAME", "connection", "show"}));
    if (!lines) return ids;
    for (const auto& line : *lines) {
        const auto f = nmcli_split(line);
        if (f.size() >= 3 && !f[0].empty() && f[1].find("wireless") != std::string::npos && f[2] == name)
            ids.push_back(f[0]);
    }
    return ids;
}

}  // namespace

std::vector<std::string> nmcli_split(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 < line.size()) field += line[++i];
        } else if (c == ':') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

std::string nmcli_error(const ProcessOutput& run) {
    std::string text(trim_white_space(lossy_utf8(run.err)));
    if (text.empty()) text = trim_white_space(lossy_utf8(run.out));
    if (text.empty()) return "Could not connect to the network";
    if (text.starts_with("Error: ")) text = trim_white_space(std::string_view(text).substr(7));
    return text;
}

std::expected<std::vector<NativeWifiNetwork>, std::string> native_wifi_scan() {
    (void)nmcli({"device", "wifi", "rescan"});
    const auto list = succeeded_lines(nmcli({"-t", "-f", "ACTIVE,SIGNAL,SECURITY,SSID", "device", "wifi", "list"}));
    if (!list) return std::vector<NativeWifiNetwork>{};

    std::vector<std::string> saved_names;
    if (const auto saved = succeeded_lines(nmcli({"-t", "-f", "NAME,TYPE", "connection", "show"}))) {
        for (const auto& line : *saved) {
            auto f = nmcli_split(line);
            if (f.size() >= 2 && f[1].find("wireless") != std::string::npos) saved_names.push_back(std::move(f[0]));
        }
    }

    std::map<std::string, NativeWifiNetwork> by_name;
    for (const auto& line : *list) {
        if (trim_white_space(line).empty()) continue;
        const auto f = nmcli_split(line);
        if (f.size() < 4) continue;
        NativeWifiNetwork n;
        n.active = f[0] == "yes";
        n.signal = parse_signal(trim_white_space(f[1]));
        n.security = trim_white_space(f[2]);
        n.ssid = trim_white_space(f[3]);
        if (n.ssid.empty()) continue;
        n.saved = std::find(saved_names.begin(), saved_names.end(), n.ssid) != saved_names.end();
        auto [it, fresh] = by_name.try_emplace(n.ssid, n);
        if (fresh) continue;
        NativeWifiNetwork& stored = it->second;
        if (n.signal >= stored.signal) {
            stored.signal = n.signal;
            stored.security = std::move(n.security);
        }
        stored.active = stored.active || n.active;
        stored.saved = stored.saved || n.saved;
    }

    std::vector<NativeWifiNetwork> networks;
    networks.reserve(by_name.size());
    for (auto& [name, n] : by_name) networks.push_back(std::move(n));
    // The map already orders names byte-wise; a stable sort keeps that for ties.
    std::stable_sort(networks.begin(), networks.end(),
                     [](const NativeWifiNetwork& a, const NativeWifiNetwork& b) { return a.signal > b.signal; });
    return networks;
}

std::expected<NativeWifiStatus, std::string> native_wifi_status() {
    NativeWifiStatus status;
    const auto devices = succeeded_lines(nmcli({"-t", "-f", "TYPE,STATE,CONNECTION", "device", "status"}));
    if (!devices) return status;
    for (const auto& line : *devices) {
        const auto f = nmcli_split(line);
        if (f.size() < 3 || f[0] != "wifi") continue;
        status.available = true;
        if (f[1].find("connected") != std::string::npos && f[1].find("disconnected") == std::string::npos) {
            status.connected = true;
            const std::string_view name = trim_white_space(f[2]);
            if (!name.empty() && name != "--") status.ssid = std::string(name);
        }
    }
    const auto radio = nmcli({"-t", "-f", "WIFI", "radio"});
    status.enabled = radio && radio->success() && trim_white_space(lossy_utf8(radio->out)) == "enabled";
    return status;
}

std::expected<void, std::string> native_wifi_connect(const std::string& ssid_arg,
                                                     const std::optional<std::string>& password,
                                                     const std::optional<std::string>& security) {
    const std::string ssid(trim_white_space(ssid_arg));
    if (ssid.empty()) return std::unexpected("Network name is required");

    std::optional<std::string> device;
    if (const auto lines = succeeded_lines(nmcli({"-t", "-f", "DEVICE,TYPE", "device", "status"}))) {
        for (const auto& line : *lines) {
            auto f = nmcli_split(line);
            if (f.size() >= 2 && f[1] == "wifi" && !f[0].empty()) {
                device = std::move(f[0]);
                break;
            }
        }
    }
    if (!device) return std::unexpected("No Wi-Fi device available");

    const auto key_mgmt = key_management(security);
    std::optional<std::string> key;
    if (password && !trim_white_space(*password).empty()) key = std::string(trim_white_space(*password));
    if (key_mgmt && !key) return std::unexpected("A password is required for this network");
    if (!key_mgmt) key.reset();
    if (key && !usable_key(*key)) return std::unexpected("The password must not contain line breaks");

    const auto uuid = random_uuid();
    if (!uuid) return std::unexpected("Failed to create the network profile: " + uuid.error());

    // The new profile is added beside any old one of the same name, and the
    // old ones go only once the new one is up, so a failed attempt never
    // costs the user a working profile.
    const auto previous = wireless_profiles_named(ssid);

    std::vector<std::string> add = {"connection", "add",    "type", "wifi", "con-name", ssid, "ifname", *device,
                                    "ssid",       ssid,     "connection.autoconnect", "yes",
                                    "connection.uuid", *uuid};
    if (key_mgmt) {
        add.push_back("wifi-sec.key-mgmt");
        add.push_back(*key_mgmt);
    }
    const auto added = nmcli(add);
    if (!added) return std::unexpected("Failed to run nmcli (is NetworkManager installed?): " + added.error());
    if (!added->success()) return std::unexpected(nmcli_error(*added));

    // The key travels in a secrets file named on the command line, never in
    // the argument list itself. NetworkManager stores the secret it receives
    // this way in the profile, so the network is joined again later.
    std::vector<std::string> up = {"nmcli", "connection", "up", "uuid", *uuid};
    ProcessOptions options{.timeout = ACTIVATE_TIMEOUT};
    UniqueFd secrets;
    if (key) {
        auto fd = secrets_memfd(*key);
        if (!fd) {
            (void)nmcli({"connection", "delete", "uuid", *uuid});
            return std::unexpected("Failed to hand the password to nmcli: " + fd.error());
        }
        secrets = std::move(*fd);
        up.push_back("passwd-file");
        up.push_back("/dev/fd/" + std::to_string(SECRETS_FD));
        options.pass_fds.emplace_back(secrets.get(), SECRETS_FD);
    }
    const auto activated = run_process(up, options);
    secrets.reset();
    if (!activated) return std::unexpected("Failed to run nmcli: " + activated.error());
    if (!activated->success()) {
        (void)nmcli({"connection", "delete", "uuid", *uuid});
        return std::unexpected(nmcli_error(*activated));
    }
    for (const auto& old : previous) (void)nmcli({"connection", "delete", "uuid", old});
    return {};
}
