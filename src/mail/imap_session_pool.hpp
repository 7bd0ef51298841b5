#pragma once
// The IMAP session pool: one idle, logged-in session per account between
// commands, so that consecutive commands cost no new TCP, TLS and LOGIN
// round trips; a keep-alive thread sends NOOP on the idle ones every minute.
//
// Every IMAP command is one call of with_pooled_imap with its body. A body
// that fails on a pooled session (a dropped connection as much as a refusal)
// is run once more on a freshly logged-in session, unless the server had
// already acknowledged a change in it (a change is never carried out twice)
// or sent more than a command may gather (the session is dropped).
#include "common/command.hpp"
#include "common/serial_lanes.hpp"
#include "mail/imap_client.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace mail {

// The `account` argument of every IMAP command.
struct ImapAccountArgs {
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string password;
};
// An object with the four fields, or an array of the four values in order.
cmd::Decoded decode_value(const Json& v, ImapAccountArgs& out);

// Host, port and user name separated by NUL, then a salted hash of the
// password: a call with another password never rides on a session that a
// different password opened, and the password itself is not kept.
std::string imap_account_key(const ImapAccountArgs& account);

struct PooledImap {
    ImapClient session;
    // The mailbox this program last selected on the session.
    std::optional<std::string> selected;

    // SELECT unless the cache names exactly this mailbox. A failed SELECT
    // leaves the server with no mailbox selected, so it clears the cache.
    std::expected<void, std::string> ensure_selected(const std::string& mailbox);
    // SELECT whatever the cache says; answers the message count.
    std::expected<std::uint32_t, std::string> select(const std::string& mailbox);
};

namespace imap_session_pool {
struct Pool {
    std::mutex mutex;
    std::map<std::string, PooledImap> sessions;  // idle sessions only
};
// Never destroyed: the keep-alive thread may still be using it while the
// process exits.
extern Pool& POOL;
// The commands and keep-alive checks of one account key run on its lane, in
// the order they came, never two at once: a session serves one conversation
// at a time and the page's calls keep their order. Other accounts, and the
// GUI thread, never wait for a slow server.
extern SerialLanes& LANES;
}  // namespace imap_session_pool

// Runs `job` on the lane of the account's key; false when no thread could
// be started for it.
bool post_on_account_lane(const ImapAccountArgs& account, std::function<void()> job);

// Connect and LOGIN over implicit TLS, with the messages "IMAP connect to
// <host>:<port> failed: ..." and "IMAP login failed: ...".
std::expected<ImapClient, std::string> imap_login(const ImapAccountArgs& account);

// Time-outs of every IMAP socket: neither a command on the GUI thread nor the
// keep-alive sweep (which holds the pool lock) may hang on a silent server.
inline constexpr StreamOptions IMAP_STREAM_OPTIONS{std::chrono::seconds(30), std::chrono::seconds(60)};

// Starts the keep-alive thread once per process (a thread that cannot be
// created is tried again by the next command).
void ensure_imap_keepalive();
inline constexpr std::chrono::seconds IMAP_KEEPALIVE_INTERVAL{60};

// One keep-alive sweep: NOOP on every idle session, dropping (closing
// without LOGOUT) those whose NOOP fails. Each NOOP waits its turn on the
// account's lane, so it never meets a command on the wire; the sweep returns
// when all are done. The thread runs it every interval.
void imap_keepalive_sweep();

namespace detail {
std::optional<PooledImap> take_pooled_imap(const std::string& key);
void put_back_pooled_imap(const std::string& key, PooledImap session);
void discard_imap(PooledImap& session);
}  // namespace detail

template <typename Body>
auto with_pooled_imap(const ImapAccountArgs& account, Body&& body) -> std::invoke_result_t<Body&, PooledImap&> {
    ensure_imap_keepalive();
    const std::string key = imap_account_key(account);

    if (auto pooled = detail::take_pooled_imap(key)) {
        pooled->session.reset_changes_acknowledged();
        auto result = body(*pooled);
        if (result) {
            detail::put_back_pooled_imap(key, std::move(*pooled));
            return result;
        }
        const bool changed = pooled->session.changes_acknowledged() > 0;
        const bool flooded = pooled->session.over_limit();
        detail::discard_imap(*pooled);
        // The server already carried out part of this command: running it
        // again would repeat that change, so the failure is reported. A
        // server that flooded the command would only flood it again.
        if (changed || flooded) return result;
    }

    auto fresh = imap_login(account);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    PooledImap session{std::move(*fresh), std::nullopt};
    auto result = body(session);
    if (result) {
        detail::put_back_pooled_imap(key, std::move(session));
        return result;
    }
    detail::discard_imap(session);
    return result;
}

}  // namespace mail
