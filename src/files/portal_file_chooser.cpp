/*
 * Shows the save dialog by calling the desktop portal over a private D-Bus connection, and blocks
 * the calling thread until an answer arrives. The asynchronous callbacks write into one shared
 * State, and each wait iterates a private main context until a flag there turns true. The order of
 * steps matters: the context is pushed before any asynchronous work starts, and the signal
 * subscriptions exist before the call that opens the dialog is sent. Scope exit undoes this in
 * reverse.
 */
#include "files/portal_file_chooser.hpp"

#include "common/glib_handles.hpp"

#include <gio/gio.h>

#include <sys/random.h>

#include <memory>

namespace {

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr auto CONNECT_LIMIT = std::chrono::seconds(10);
// The portal answers the call at once with a request handle; the user's
// choice comes later as a signal on that handle.
constexpr int CALL_LIMIT_MS = 30000;
// Time for a cancelled operation to run its callback, which is what frees the callback's Box.
constexpr auto CANCEL_GRACE = std::chrono::seconds(2);

// Written by the callbacks and read by the waiting code. Both run on the thread that iterates the
// private context, so no lock is needed.
struct State {
    // True once the attempt has ended, even in failure; a null connection then tells that it
    // failed.
    bool connected = false;
    glib::ObjectPtr<GDBusConnection> connection;
    bool call_done = false;
    glib::VariantPtr reply;
    std::string error;
    // Set by a response or by the portal leaving the bus. It says that waiting is over, not that a
    // path was chosen.
    bool answered = false;
    std::optional<std::string> path;
};
using Box = std::shared_ptr<State>;

// Deletes one heap-allocated shared_ptr; the State itself lives until its last holder lets go.
void drop_box(gpointer p) { delete static_cast<Box*>(p); }

// Iterates only `context` until `flag` is set or `limit` passes.
bool wait_for(GMainContext* context, const bool& flag, std::chrono::milliseconds limit) {
    // Declared before the timer, so the timer is destroyed first and cannot write to a dead
    // variable.
    bool expired = false;
    glib::SourcePtr timer(g_timeout_source_new(static_cast<guint>(limit.count())));
    g_source_set_callback(
        timer.get(),
        [](gpointer p) -> gboolean {
            *static_cast<bool*>(p) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    // The timer must sit on the context being iterated: it also wakes the blocking iteration,
    // which could otherwise sleep for ever when no event comes.
    g_source_attach(timer.get(), context);
    while (!flag && !expired) g_main_context_iteration(context, TRUE);
    // If the flag and the timer fire in the same iteration, the flag wins.
    return flag;
}

// Yields a fixed prefix and 16 hex digits. The token becomes an element of a D-Bus object path,
// which allows only letters, digits and underscores.
std::string random_token() {
    unsigned char raw[8] = {};
    // A short read counts as a failure too; the clock's eight bytes then fill the buffer, lowest
    // byte first.
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
        const auto t = g_get_monotonic_time();
        for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(t >> (i * 8));
    }
    std::string out = "orlinde";
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned char b : raw) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// Where the portal will publish the request: derived from our unique name
// and the token, so the answer can be awaited before the call returns.
std::string request_path(const char* unique_name, const std::string& token) {
    // The unique name ":1.42" becomes "1_42": the colon is dropped and dots are replaced, since
    // neither may occur in an object path.
    std::string sender = unique_name && unique_name[0] == ':' ? unique_name + 1 : (unique_name ? unique_name : "");
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
}

// Returns a floating variant, which the D-Bus call takes over, so the caller must not unref it.
GVariant* save_options(const std::string& token, const std::string& current_name,
                       const std::optional<std::vector<SaveFilter>>& filters) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(current_name.c_str()));
    // An absent and an empty list are treated alike: the option is left out.
    if (filters && !filters->empty()) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
        for (const auto& [name, extensions] : *filters) {
            GVariantBuilder patterns;
            g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
            for (const auto& ext : extensions) {
                const std::string glob = ext == "*" ? "*" : "*." + ext;
                g_variant_builder_add(&patterns, "(us)", 0u, glob.c_str());
            }
            // The "@" takes a finished variant as it is; the builder adopts its floating
            // reference.
            g_variant_builder_add(&list, "(s@a(us))", name.c_str(), g_variant_builder_end(&patterns));
        }
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&list));
    }
    return g_variant_new("(ss@a{sv})", "", "", g_variant_builder_end(&options));
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
    State& state = **static_cast<Box*>(data);
    // The first answer counts and later ones are ignored. The type must be checked first, since
    // g_variant_get requires a format that matches the value.
    if (state.answered || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(params, "(u@a{sv})", &response, &results);
    // "@a{sv}" hands out a new reference, which needs an owner here.
    glib::VariantPtr owned_results(results);
    // Set before the early returns below, so that a response without a usable path also ends the
    // wait.
    state.answered = true;
    if (response != 0) return;  // 1: cancelled by the user, 2: ended otherwise
    const gchar** uris = nullptr;
    if (!g_variant_lookup(results, "uris", "^a&s", &uris) || !uris) return;
    // "^a&s" allocates just the array; its strings belong to the results variant. Therefore g_free
    // on the array is enough, and the variant must live as long as the strings are read.
    std::unique_ptr<const gchar*, glib::Free> owned_uris(uris);
    if (!uris[0]) return;
    glib::CharPtr path(g_filename_from_uri(uris[0], nullptr, nullptr));
    if (path) state.path = std::string(path.get());
}

void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      gpointer data) {
    State& state = **static_cast<Box*>(data);
    const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
    // "&s" borrows the strings from params, so they are valid only during this callback.
    g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
    // The portal went away: no answer can come any more.
    if (new_owner && new_owner[0] == '\0') state.answered = true;
}

// Ties a signal subscription to a scope. It keeps a plain pointer to the connection, so it must be
// destroyed while the connection still exists.
class Subscription {
public:
    // GDBus owns the new Box and releases it through drop_box after the unsubscription, possibly
    // later than the destructor returns. Sharing the State keeps it valid until then.
    Subscription(GDBusConnection* c, const char* sender, const char* iface, const char* member, const char* path,
                 const char* arg0, GDBusSignalCallback callback, const Box& state)
        : connection_(c),
          id_(g_dbus_connection_signal_subscribe(c, sender, iface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
                                                 callback, new Box(state), drop_box)) {}
    ~Subscription() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    GDBusConnection* connection_;
    guint id_;
};

// Closes our private connection before the context goes away.
struct CloseConnection {
    // Closes without dropping the reference, which State owns.
    void operator()(GDBusConnection* c) const {
        if (c) g_dbus_connection_close_sync(c, nullptr, nullptr);
    }
};

}  // namespace

std::expected<std::optional<std::string>, std::string> portal_save_file(
    const std::string& current_name, const std::optional<std::vector<SaveFilter>>& filters,
    std::chrono::milliseconds limit) {
    // Declared first and so destroyed last: its final drain runs after the subscriptions and the
    // connection have been shut down. GIO picks the thread's default context when an operation
    // starts, so this must precede them all.
    glib::ThreadDefaultContext scope;
    GMainContext* context = scope.get();

    GError* raw = nullptr;
    glib::CharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    glib::ErrorPtr error(raw);
    if (!address) return std::unexpected("no session bus: " + glib::error_text(error));

    // A connection of our own: the shared one belongs to the rest of the
    // program and delivers to whatever context subscribed on it.
    auto state = std::make_shared<State>();
    glib::ObjectPtr<GCancellable> cancellable(g_cancellable_new());
    // With the message bus flag GIO registers on the bus itself, so the unique name that
    // request_path needs exists once the connection is ready.
    g_dbus_connection_new_for_address(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes the Box back from GIO, so it is freed on each way out of the callback.
            std::unique_ptr<Box> box(static_cast<Box*>(data));
            GError* e = nullptr;
            (*box)->connection.reset(g_dbus_connection_new_for_address_finish(result, &e));
            glib::ErrorPtr owned(e);
            if (e) (*box)->error = e->message;
            (*box)->connected = true;
        },
        new Box(state));
    if (!wait_for(context, state->connected, CONNECT_LIMIT)) {
        g_cancellable_cancel(cancellable.get());
        wait_for(context, state->connected, CANCEL_GRACE);
        return std::unexpected("timed out connecting to the session bus");
    }
    if (!state->connection) return std::unexpected("cannot connect to the session bus: " + state->error);
    GDBusConnection* bus = state->connection.get();
    // Declared before the subscriptions, so they unsubscribe before the connection closes.
    std::unique_ptr<GDBusConnection, CloseConnection> closer(bus);

    const std::string token = random_token();
    std::string handle = request_path(g_dbus_connection_get_unique_name(bus), token);
    // Subscribed before the call is sent, so even an immediate response is not missed.
    auto response = std::make_unique<Subscription>(bus, PORTAL_NAME, "org.freedesktop.portal.Request", "Response",
                                                   handle.c_str(), nullptr, on_response, state);
    // Without this, a portal that exits while the dialog is open would leave the wait running
    // until the limit. The portal's name as first argument filters out other services.
    Subscription owner(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                       "/org/freedesktop/DBus", PORTAL_NAME, on_owner_changed, state);

    g_dbus_connection_call(
        bus, PORTAL_NAME, PORTAL_PATH, "org.freedesktop.portal.FileChooser", "SaveFile",
        save_options(token, current_name, filters), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, CALL_LIMIT_MS,
        cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Box> box(static_cast<Box*>(data));
            GError* e = nullptr;
            (*box)->reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e));
            glib::ErrorPtr owned(e);
            if (e) (*box)->error = e->message;
            (*box)->call_done = true;
        },
        new Box(state));
    // One second more than the call's own limit, 31000 ms in all, so that a timeout normally
    // arrives through the callback with its own error text.
    if (!wait_for(context, state->call_done, std::chrono::milliseconds(CALL_LIMIT_MS + 1000))) {
        g_cancellable_cancel(cancellable.get());
        wait_for(context, state->call_done, CANCEL_GRACE);
        return std::unexpected("the portal did not answer");
    }
    if (!state->reply) return std::unexpected("the portal refused the request: " + state->error);
    const gchar* returned = nullptr;
    // The string is borrowed from the reply, which State keeps alive.
    g_variant_get(state->reply.get(), "(&o)", &returned);
    if (returned && handle != returned && !state->answered) {
        // Portals before the handle token existed choose the path themselves.
        handle = returned;
        // The new subscription is in place before the assignment destroys the old one.
        response = std::make_unique<Subscription>(bus, PORTAL_NAME, "org.freedesktop.portal.Request", "Response",
                                                  handle.c_str(), nullptr, on_response, state);
    }

    if (!wait_for(context, state->answered, limit)) {
        // No callback is given, so nothing waits for a reply. The flush below is needed because
        // the connection closes on return, which could otherwise overtake the queued message.
        g_dbus_connection_call(bus, PORTAL_NAME, handle.c_str(), "org.freedesktop.portal.Request", "Close",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        return std::optional<std::string>();
    }
    // None also covers a vanished portal and an unusable URI. These are not errors, so
    // choose_save_path does not open a second dialog for them.
    return state->path;
}
