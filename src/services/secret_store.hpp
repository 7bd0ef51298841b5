#pragma once
// The credential store: secrets kept by the desktop's Secret Service (GNOME
// Keyring, KWallet), keyed by the application identifier and an account name.
// Nothing is ever written anywhere else, and no secret appears in a message.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace secret_store {
// The commands run on the GUI thread; the Secret Service may hang (a prompt
// nobody answers, a daemon that never starts), so each call gives up after
// this long.
inline constexpr std::chrono::milliseconds TIME_LIMIT{std::chrono::seconds(30)};

std::expected<void, std::string> set(const std::string& account, const std::string& secret,
                                     std::chrono::milliseconds limit);
std::expected<std::optional<std::string>, std::string> get(const std::string& account, std::chrono::milliseconds limit);
std::expected<void, std::string> remove(const std::string& account, std::chrono::milliseconds limit);
}  // namespace secret_store

std::expected<void, std::string> native_secret_set(const std::string& account, const std::string& secret);
std::expected<std::optional<std::string>, std::string> native_secret_get(const std::string& account);
std::expected<void, std::string> native_secret_delete(const std::string& account);
