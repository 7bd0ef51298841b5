#pragma once
// A small webview application framework over GTK 3 and WebKitGTK 4.1: one
// process, windows that each hold a webview, an app scheme that serves the
// embedded frontend, a command channel for the page, broadcast events, a tray
// icon and a worker pool for commands that must not hold the GUI thread.
//
// Everything here is generic: the product hands in its configuration, its
// asset lookup and its handlers.
#include "common/json.hpp"
#include "common/json_reader.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace fw {

class App;

// ---- configuration ---------------------------------------------------------

struct WindowConfig {
    std::string label;
    std::string page;  // path below the app origin, e.g. "index.html"
    std::string title;
    int width = 800, height = 600;          // inner size, logical pixels
    int min_width = 0, min_height = 0;      // logical pixels
    bool resizable = true;
    bool decorations = true;
    bool file_drop = true;                  // dropped files become page events
};

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
};

// The names by which the framework's pages and the framework know each other.
// They belong to the product, which chooses them; the framework spells none.
struct PageNames {
    std::string app_scheme;         // the frontend and its command channel, at "<app_scheme>://localhost"
    std::string local_file_scheme;  // the user's files, "<local_file_scheme>://localhost/<encoded path>"
    std::string key_header;         // the request header that carries the invoke key
    std::string script_global;      // window.<script_global>: invoke, listen, convertFileSrc
    std::string event_global;       // window.<event_global>(event, payload) delivers events
    std::string drag_event_prefix;  // file drags arrive as "<prefix>drag-enter", "-over", "-drop", "-leave"
};

// Which built-in operations ("event:listen") the pages of which windows may use.
struct Grant {
    std::string window;  // window label, exact
    std::vector<std::string> operations;
};

struct Context {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-DNS; names the persistent data folders
    PageNames names;
    std::vector<WindowConfig> windows;
    // Decompressed bytes of an embedded file by key ("/index.html"), or nothing.
    std::function<std::optional<std::string>(std::string_view key)> asset;
    RgbaImage default_icon;
    bool global_script_interface = true;
    // The local-file protocol serves files below this folder only ("" = off).
    std::string local_file_scope;
    std::vector<Grant> grants;
    // Lets a WebDriver session drive the first window's webview.
    bool automation = false;
    // The web extension that carries the page's command channel: its module's
    // file name and the folders, relative to the program's own, looked in
    // first to last. Without it the channel is the app scheme alone.
    std::string channel_module;
    std::vector<std::string> channel_module_folders;
};

// ---- menus and tray --------------------------------------------------------

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
};

struct TrayConfig {
    std::string tooltip;
    std::vector<MenuItem> menu;
    bool menu_on_left_click = true;
    RgbaImage icon;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

// ---- commands and schemes --------------------------------------------------

// A command's reply: its result as JSON text, or its error message.
using Reply = std::expected<std::string, std::string>;
// May be called from any thread, exactly once.
using Responder = std::function<void(Reply)>;

struct Invocation {
    std::string command;
    std::optional<Json> args;  // nothing when the page sent a raw bytes payload
    std::string webview;       // label of the calling webview
    Responder respond;
    // The keys that the page gave twice in an object of `args` (by the
    // object's storage): the value keeps only the last of them.
    json_reader::RepeatedKeys repeated;
};
// Returns false when it does not know the command.
using InvokeHandler = std::function<bool(App&, Invocation&)>;

struct SchemeRequest {
    std::string method;
    std::string uri;
    std::string body;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string webview;                         // label of the sending webview
    bool body_over_limit = false;
};
struct SchemeResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};
using SchemeHandler = std::function<SchemeResponse(App&, const SchemeRequest&)>;

enum class RunEvent { Ready, ExitRequested, Exit };

// ---- windows ---------------------------------------------------------------

struct Position { std::int32_t x = 0, y = 0; };
struct Size { std::uint32_t width = 0, height = 0; };
struct Rect {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

class Window {
public:
    const std::string& label() const { return label_; }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* webview() const { return webview_; }

    std::expected<void, std::string> unminimize();
    std::expected<void, std::string> show();
    std::expected<void, std::string> set_focus();
    std::expected<void, std::string> set_decorations(bool on);
    std::expected<void, std::string> navigate(const std::string& url);
    // Physical pixels.
    std::expected<Position, std::string> inner_position() const;
    std::expected<Position, std::string> outer_position() const;
    double scale_factor() const;

private:
    friend class App;
    std::string label_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* webview_ = nullptr;
    bool outside_ = false;  // shows outside pages
    const App* app_ = nullptr;
};

// Unminimises, shows and focuses a window; each failure is ignored.
void focus_window(Window& window);

// ---- child webviews --------------------------------------------------------
// Further webviews inside a window, layered over its own webview (which is
// wrapped in an overlay the first time a child is added) and placed at a
// rectangle in physical pixels of the window's page area. They show outside
// pages: no script interface, no invoke key, and never the app's own scheme.

enum class PageLoad { Started, Finished };

struct ChildWebviewConfig {
    std::string label;
    std::string url;  // an outside address
    Position position;  // physical pixels
    Size size;          // physical pixels
    // Runs in the top-level document of every page, before the page's scripts.
    std::string init_script;
    std::function<void(App&, PageLoad, const std::string& url)> on_page_load;
    // Where to lay the child over the page (physical pixels); nothing places
    // it at its position and size.
    std::function<std::optional<Rect>(WebKitWebView*)> placement;
    // What the view is for, in the creator's words; fixed for the view's
    // life, whatever its pages do.
    std::string role;
};

class ChildWebview {
public:
    const std::string& label() const { return label_; }
    WebKitWebView* webview() const { return webview_; }
    // The address of the current top-level document ("" before the first load).
    std::string url() const;
    const std::string& role() const { return role_; }

    std::expected<void, std::string> navigate(const std::string& url);
    std::expected<void, std::string> show();
    std::expected<void, std::string> hide();
    // Destroys the view; this object is gone afterwards.
    std::expected<void, std::string> close();
    std::expected<void, std::string> set_position(Position position);
    std::expected<void, std::string> set_size(Size size);
    // Runs a script in the top-level document without waiting for its outcome.
    std::expected<void, std::string> evaluate_script(const std::string& script);
    // Runs work with the native view; only on the GUI thread.
    std::expected<void, std::string> with_webview(const std::function<void(WebKitWebView*)>& work);

private:
    friend class App;
    friend struct ChildAccess;
    std::string label_;
    WebKitWebView* webview_ = nullptr;
    Position position_;
    Size size_;
    std::function<void(App&, PageLoad, const std::string&)> on_page_load_;
    std::function<std::optional<Rect>(WebKitWebView*)> placement_;
    std::string committed_uri_;
    bool start_pending_ = false;
    std::string role_;
    // When the user last pressed a button or a key in the view (monotonic
    // microseconds; 0 once a print has used it up).
    std::int64_t last_input_us_ = 0;
    const App* app_ = nullptr;
};

// ---- the application -------------------------------------------------------

class Builder;

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop until the application exits; returns the exit code.
    int run(std::function<void(App&, RunEvent)> on_event);
    // Ends the event loop with this code.
    void exit(int code);

    Window* window(std::string_view label);
    std::expected<Window*, std::string> create_window(const WindowConfig& config);
    // A window showing an outside address (the config's page is not used):
    // like a child webview it gets no script interface and no file drops.
    std::expected<Window*, std::string> create_external_window(const WindowConfig& config, const std::string& url);

    ChildWebview* child_webview(std::string_view label);
    std::expected<ChildWebview*, std::string> add_child_webview(Window& parent, const ChildWebviewConfig& config);
    WebKitWebContext* web_context() const;
    // The label of a webview this framework created, or "".
    std::string webview_label(WebKitWebView* view) const;

    // Sends an event to every page that listens for it.
    void emit(std::string_view event, const Json& payload);
    // Sends an event to one webview, if its page listens for it.
    void emit_to(std::string_view label, std::string_view event, const Json& payload);

    std::expected<void, std::string> set_tray(const TrayConfig& config);

    // Runs work on the worker pool.
    void spawn(std::function<void()> work);
    // Runs a closure on the GUI thread (from any thread).
    static void run_on_main(std::function<void()> work);

    const Context& context() const;
    // The origin of the app's own pages: "<app_scheme>://localhost".
    const std::string& origin() const;
    // Whether an address is of one of the app's own schemes, which no
    // outside page may open.
    bool is_own_scheme(std::string_view url) const;

    struct Impl;

private:
    friend class Builder;
    explicit App(std::unique_ptr<Impl> impl);
    std::expected<Window*, std::string> open_window(const WindowConfig& config, const std::string& url, bool outside);
    std::unique_ptr<Impl> impl_;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder& menu(std::vector<MenuItem> items);
    Builder& on_menu_event(std::function<void(App&, const std::string& id)> handler);
    Builder& on_tray_menu_event(std::function<void(App&, const std::string& id)> handler);
    Builder& on_tray_icon_event(std::function<void(App&, const TrayIconEvent&)> handler);
    Builder& setup(std::function<std::expected<void, std::string>(App&)> hook);
    // Bodies longer than `max_body` reach the handler cut to that length, marked
    // `body_over_limit`.
    Builder& register_uri_scheme(std::string scheme, SchemeHandler handler,
                                 std::size_t max_body = std::numeric_limits<std::size_t>::max());
    Builder& invoke_handler(InvokeHandler handler);
    // Gets the outside addresses (web, mail, phone) that the user asked an app
    // window's page to go to, by a link or a new window; the page itself
    // stays. Called on the GUI thread.
    Builder& on_open_outside(std::function<void(App&, const std::string& url)> handler);
    // Ends the application as exit(0) does when one of these signals arrives
    // while it runs. A second one, or an event loop that has not ended five
    // seconds later, ends the process as the signal would have.
    Builder& exit_on_signals(std::vector<int> signals);
    // Initialises the toolkit and builds the application; fails when there is
    // no display or the configuration cannot be used.
    std::expected<std::unique_ptr<App>, std::string> build(Context context);

private:
    std::unique_ptr<App::Impl> impl_;
};

}  // namespace fw
