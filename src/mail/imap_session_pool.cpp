#include "mail/imap_session_pool.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <random>
#include <thread>

namespace mail {

cmd::Decoded decode_value(const Json& v, ImapAccountArgs& out) {
    cmd::RecordReader r(v, "struct ImapAccountArgs", 4);
    r.field("host", out.host).field("port", out.port).field("username", out.username).field("password", out.password);
    return r.result();
}

namespace {

// A per-process random salt: the keys in memory reveal nothing about the
// password, not even across accounts that share it.
const std::array<unsigned char, 32>& key_salt() {
    static const std::array<unsigned char, 32> salt = [] {
        std::array<unsigned char, 32> s{};
        if (RAND_bytes(s.data(), static_cast<int>(s.size())) != 1) {
            std::random_device rd;
            for (auto& b : s) b = static_cast<unsigned char>(rd());
        }
        return s;
    }();
    return salt;
}

std::string password_tag(const std::string& password) {
    const auto& salt = key_salt();
    std::string input(reinterpret_cast<const char*>(salt.data()), salt.size());
    input += password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t len = 0;
    if (EVP_Q_digest(nullptr, "SHA256", nullptr, input.data(), input.size(), digest, &len) != 1) {
        // Without a digest the password cannot be told apart safely; a tag
        // that never matches keeps such calls off shared sessions.
        static std::atomic<unsigned> unique{0};
        return "unhashed-" + std::to_string(unique++);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string imap_account_key(const ImapAccountArgs& account) {
    std::string key = account.host;
    key += '\0';
    key += std::to_string(account.port);
    key += '\0';
    key += account.username;
    key += '\0';
    key += password_tag(account.password);
    return key;
}

std::expected<void, std::string> PooledImap::ensure_selected(const std::string& mailbox) {
    if (selected && *selected == mailbox) return {};
    if (auto r = select(mailbox); !r) return std::unexpected(r.error());
    return {};
}

std::expected<std::uint32_t, std::string> PooledImap::select(const std::string& mailbox) {
    auto exists = session.select(mailbox);
    if (!exists) {
        selected.reset();
        return std::unexpected("IMAP SELECT " + mailbox + " failed: " + exists.error());
    }
    selected = mailbox;
    return *exists;
}

namespace imap_session_pool {
Pool& POOL = *new Pool();
SerialLanes& LANES = *new SerialLanes();
}  // namespace imap_session_pool

bool post_on_account_lane(const ImapAccountArgs& account, std::function<void()> job) {
    return imap_session_pool::LANES.post(imap_account_key(account), std::move(job));
}

std::expected<ImapClient, std::string> imap_login(const ImapAccountArgs& account) {
    auto client = ImapClient::connect(account.host, account.port, IMAP_STREAM_OPTIONS);
    if (!client) {
        const std::string& cause = client.error();
        // The TLS context is built as part of connecting; its failure is not
        // a failure to reach the server.
        if (cause.starts_with("cannot set up TLS: ") || cause.starts_with("cannot load the system certificate store"))
            return std::unexpected("TLS init failed: " + cause);
        return std::unexpected("IMAP connect to " + account.host + ":" + std::to_string(account.port) +
                               " failed: " + cause);
    }
    if (auto r = client->login(account.username, account.password); !r)
        return std::unexpected("IMAP login failed: " + r.error());
    return std::move(*client);
}

namespace detail {

std::optional<PooledImap> take_pooled_imap(const std::string& key) {
    auto& pool = imap_session_pool::POOL;
    std::lock_guard lock(pool.mutex);
    auto it = pool.sessions.find(key);
    if (it == pool.sessions.end()) return std::nullopt;
    PooledImap session = std::move(it->second);
    pool.sessions.erase(it);
    return session;
}

void put_back_pooled_imap(const std::string& key, PooledImap session) {
    auto& pool = imap_session_pool::POOL;
    std::optional<PooledImap> replaced;
    {
        std::lock_guard lock(pool.mutex);
        auto it = pool.sessions.find(key);
        if (it != pool.sessions.end()) {
            replaced = std::move(it->second);
            it->second = std::move(session);
        } else {
            pool.sessions.emplace(key, std::move(session));
        }
    }
    if (replaced) replaced->session.close();
}

void discard_imap(PooledImap& session) {
    (void)session.session.logout();
    session.session.close();
}

}  // namespace detail

namespace {
// NOOP on the idle session of one key, if it is still idle by its turn.
void keep_alive(const std::string& key) {
    auto pooled = detail::take_pooled_imap(key);
    if (!pooled) return;
    if (pooled->session.noop()) {
        detail::put_back_pooled_imap(key, std::move(*pooled));
        return;
    }
    pooled->session.close();
}
}  // namespace

void imap_keepalive_sweep() {
    std::vector<std::string> keys;
    {
        auto& pool = imap_session_pool::POOL;
        std::lock_guard lock(pool.mutex);
        for (const auto& [key, session] : pool.sessions) keys.push_back(key);
    }
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t left = 0;
    };
    auto pending = std::make_shared<Pending>();
    for (const auto& key : keys) {
        {
            std::lock_guard lock(pending->mutex);
            ++pending->left;
        }
        const bool posted = imap_session_pool::LANES.post(key, [key, pending] {
            try {
                keep_alive(key);
            } catch (...) {
                // Out of memory: the session is tried again next sweep.
            }
            std::lock_guard lock(pending->mutex);
            if (--pending->left == 0) pending->done.notify_all();
        });
        if (!posted) {
            std::lock_guard lock(pending->mutex);
            --pending->left;
        }
    }
    std::unique_lock lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->left == 0; });
}

void ensure_imap_keepalive() {
    static std::once_flag STARTED;
    try {
        std::call_once(STARTED, [] {
            std::thread([] {
                for (;;) {
                    std::this_thread::sleep_for(IMAP_KEEPALIVE_INTERVAL);
                    try {
                        imap_keepalive_sweep();
                    } catch (...) {
                        // Out of memory in a sweep: try again next time.
                    }
                }
            }).detach();
        });
    } catch (const std::system_error&) {
        // No thread now; the once flag stays unset, so the next command tries
        // again. Sessions still work, they are only not kept alive meanwhile.
    }
}

}  // namespace mail
