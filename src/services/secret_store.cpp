/*
 * Stores, reads and deletes secrets through libsecret, turning its asynchronous calls into waits
 * of bounded length. Each operation fixes one deadline, gets the service and the attribute table
 * from open_entry, then runs its own request against that same deadline. run_bounded drives a
 * private main context until on_ready delivers a result, and the matching finish function turns it
 * into a value or a GError, which cause puts into words for the caller.
 */
#include "services/secret_store.hpp"
#include "common/utf8.hpp"
#include "manifest/identity.hpp"
#include "common/glib_handles.hpp"

#include <libsecret/secret.h>

namespace {

using Clock = std::chrono::steady_clock;

// The generic schema keeps the entries readable with the desktop's own tools
// (secret-tool lookup service <id> account <name>).
const SecretSchema SCHEMA = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

using SecretValuePtr = Owned<SecretValue, secret_value_unref>;

// ---- one asynchronous call, bounded in time ----------------------------------

struct Pending {
    glib::ObjectPtr<GAsyncResult> result;
    // While false, run_bounded owns this object; once true, on_ready deletes it.
    bool abandoned = false;
};

void on_ready(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->abandoned) {
        delete pending;
        return;
    }
    // The result is only lent for the length of the callback, so a reference is kept for the
    // finish call made after the loop.
    pending->result = glib::retain(result);
}

struct Finished {
    glib::ObjectPtr<GAsyncResult> result;  // empty when even the cancellation got no answer
    bool cancelled = false;                // the time limit was reached
};

// libsecret's blocking calls have no time limit and would run on the GUI
// thread; instead each call runs asynchronously on a private main context
// (so no GUI event is dispatched meanwhile) until it completes or the
// deadline passes, and is then cancelled.
template <typename Start>
Finished run_bounded(Clock::time_point deadline, Start start) {
    // Must be in place before start runs: a GIO call delivers its callback to the context that was
    // the thread default when it began.
    glib::ThreadDefaultContext context;
    glib::ObjectPtr<GCancellable> cancellable(g_cancellable_new());
    // On the heap because the callback may come after this function has returned.
    auto* pending = new Pending;
    start(cancellable.get(), &on_ready, pending);

    Finished finished;
    auto until = deadline;
    while (!pending->result) {
        const auto now = Clock::now();
        if (now >= until) {
            // The first expiry cancels the call and grants two more seconds for the cancellation
            // to be answered; the second ends the loop without a result. A deadline 30 s away thus
            // means a wait of about 32 s at most.
            if (finished.cancelled) break;
            g_cancellable_cancel(cancellable.get());
            finished.cancelled = true;
            until = now + std::chrono::seconds(2);
            continue;
        }
        // Rounded up: a remainder of 0.4 ms cut down to 0 would make the loop spin until the
        // deadline.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        // The blocking iteration below needs something that fires at the time limit, or a silent
        // service would hold it forever. Waking is all the callback has to do.
        glib::SourcePtr wake(g_timeout_source_new(static_cast<guint>(wait.count())));
        g_source_set_callback(wake.get(), [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake.get(), context.get());
        g_main_context_iteration(context.get(), TRUE);
    }

    if (pending->result) {
        finished.result = std::move(pending->result);
        delete pending;
    } else {
        // Its callback, should it ever run, frees it.
        pending->abandoned = true;
    }
    return finished;
}

// A cancelled call is reported as a timeout even if it delivered an error, which would normally
// say only that it was cancelled. The limit is cut to whole seconds: 30000 ms reads "30 s", 1500
// ms reads "1 s".
std::string cause(const GError* error, const Finished& f, std::chrono::milliseconds limit) {
    if (f.cancelled || !f.result) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        return "the Secret Service did not answer within " + std::to_string(seconds) + " s";
    }
    return error && error->message ? lossy_utf8(error->message) : std::string("unknown error");
}

// ---- entries -------------------------------------------------------------------

struct Entry {
    glib::ObjectPtr<SecretService> service;
    glib::HashTablePtr attributes;  // service and account
};

std::expected<Entry, std::string> open_entry(const std::string& account, Clock::time_point deadline,
                                             std::chrono::milliseconds limit) {
    // D-Bus strings end at a NUL; "a\0b" would silently become "a".
    if (account.find('\0') != std::string::npos)
        return std::unexpected(std::string("keychain entry error: an account name cannot hold a NUL character"));
    if (!is_valid_utf8(account))
        return std::unexpected(std::string("keychain entry error: an account name must be UTF-8"));

    // Opening the session here puts its negotiation under this deadline instead of leaving it to
    // the later request.
    Finished f = run_bounded(deadline, [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, c, cb, data);
    });
    GError* raw = nullptr;
    SecretService* service = f.result ? secret_service_get_finish(f.result.get(), &raw) : nullptr;
    glib::ErrorPtr error(raw);
    if (!service) return std::unexpected("keychain entry error: " + cause(error.get(), f, limit));

    // The keys are string literals, so the table has no key destructor; the values are g_strdup
    // copies that g_free releases with the table.
    Entry entry{glib::ObjectPtr<SecretService>(service), glib::HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free))};
    const std::string service_name(manifest::APP_IDENTIFIER);
    g_hash_table_insert(entry.attributes.get(), const_cast<char*>("service"), g_strdup(service_name.c_str()));
    g_hash_table_insert(entry.attributes.get(), const_cast<char*>("account"), g_strdup(account.c_str()));
    return entry;
}

}  // namespace

namespace secret_store {

std::expected<void, std::string> set(const std::string& account, const std::string& secret,
                                     std::chrono::milliseconds limit) {
    // Taken before open_entry, so both steps share the limit: if opening uses 10 s of 30, the
    // store request has 20 s left.
    const auto deadline = Clock::now() + limit;
    auto entry = open_entry(account, deadline, limit);
    if (!entry) return std::unexpected(entry.error());
    // The label names the account only, never the secret.
    const std::string label = std::string(manifest::PRODUCT_NAME) + " (" + account + ")";
    // The explicit length keeps a NUL byte inside the secret from cutting it short.
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    Finished f = run_bounded(deadline, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_store(entry->service.get(), &SCHEMA, entry->attributes.get(), SECRET_COLLECTION_DEFAULT,
                             label.c_str(), value.get(), c, cb, data);
    });
    GError* raw = nullptr;
    const bool stored = f.result && secret_service_store_finish(entry->service.get(), f.result.get(), &raw);
    glib::ErrorPtr error(raw);
    if (!stored) return std::unexpected("keychain set error: " + cause(error.get(), f, limit));
    return {};
}

std::expected<std::optional<std::string>, std::string> get(const std::string& account, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto entry = open_entry(account, deadline, limit);
    if (!entry) return std::unexpected(entry.error());
    Finished f = run_bounded(deadline, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_lookup(entry->service.get(), &SCHEMA, entry->attributes.get(), c, cb, data);
    });
    GError* raw = nullptr;
    SecretValuePtr value(f.result ? secret_service_lookup_finish(entry->service.get(), f.result.get(), &raw) : nullptr);
    glib::ErrorPtr error(raw);
    // A null value alone does not tell failure from absence: with an error or no result the lookup
    // failed, otherwise the account has no entry.
    if (error || !f.result) return std::unexpected("keychain get error: " + cause(error.get(), f, limit));
    if (!value) return std::optional<std::string>();  // no such entry
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // The bytes belong to value, so the text is copied out before value is released; invalid UTF-8
    // comes back as U+FFFD.
    return std::optional<std::string>(lossy_utf8(std::string_view(bytes, length)));
}

std::expected<void, std::string> remove(const std::string& account, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto entry = open_entry(account, deadline, limit);
    if (!entry) return std::unexpected(entry.error());
    Finished f = run_bounded(deadline, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_clear(entry->service.get(), &SCHEMA, entry->attributes.get(), c, cb, data);
    });
    GError* raw = nullptr;
    // FALSE without an error: there was nothing to delete, which is fine.
    if (f.result) secret_service_clear_finish(entry->service.get(), f.result.get(), &raw);
    glib::ErrorPtr error(raw);
    // Decided by the error and the missing result, not by the finish call's boolean, so deleting
    // an absent account succeeds.
    if (error || !f.result) return std::unexpected("keychain delete error: " + cause(error.get(), f, limit));
    return {};
}

}  // namespace secret_store

std::expected<void, std::string> native_secret_set(const std::string& account, const std::string& secret) {
    return secret_store::set(account, secret, secret_store::TIME_LIMIT);
}

std::expected<std::optional<std::string>, std::string> native_secret_get(const std::string& account) {
    return secret_store::get(account, secret_store::TIME_LIMIT);
}

std::expected<void, std::string> native_secret_delete(const std::string& account) {
    return secret_store::remove(account, secret_store::TIME_LIMIT);
}
