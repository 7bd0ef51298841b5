// The page's command channel. Our own pages post each call to
// "<app origin>/__ipc/<command>" with the per-launch invoke key in a header
// (both names are the product's, from the configuration);
// the scheme request tells us which webview sent it and, through the Origin
// header that the engine sets, from which origin. That is what the access
// check needs, and what a script message handler cannot tell.
#include "framework/app_impl.hpp"
#include "common/json_reader.hpp"
#include "common/url.hpp"
#include "common/utf8.hpp"

#include <libsoup/soup.h>
#include <openssl/crypto.h>

#include <cstring>

#include <istream>
#include <streambuf>

namespace fw {

namespace {

// Reads up to `limit` bytes and one more, so the caller can tell that there was more.
std::string read_up_to(GInputStream* stream, std::size_t limit) {
    std::string out;
    if (!stream) return out;
    char buf[65536];
    while (out.size() <= limit) {
        const std::size_t left = limit - out.size();
        const std::size_t want = left >= sizeof buf ? sizeof buf : left + 1;
        const gssize n = g_input_stream_read(stream, buf, want, nullptr, nullptr);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

SchemeResponse json_reply(int status, std::string body, const std::string& allow_origin) {
    return {status,
            {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", allow_origin}, {"Vary", "Origin"}},
            std::move(body)};
}

SchemeResponse error_reply(const std::string& message, const std::string& allow_origin) {
    return json_reply(400, Json(lossy_utf8(message)).dump(), allow_origin);
}

// A request body as a standard stream, so that a reader can take it piece by
// piece instead of as one string.
class BodyStreamBuf : public std::streambuf {
public:
    explicit BodyStreamBuf(GInputStream* stream) : stream_(stream) {}

protected:
    int_type underflow() override {
        if (!stream_) return traits_type::eof();
        const gssize n = g_input_stream_read(stream_, buf_, sizeof buf_, nullptr, nullptr);
        if (n <= 0) return traits_type::eof();
        setg(buf_, buf_, buf_ + n);
        return traits_type::to_int_type(buf_[0]);
    }

private:
    GInputStream* stream_;
    char buf_[65536];
};

// Everything of a scheme request but its body.
SchemeRequest read_scheme_head(App::Impl& impl, WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    out.method = method ? method : "GET";
    out.uri = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char *name, *value;
        while (soup_message_headers_iter_next(&iter, &name, &value)) {
            std::string key = glib::take_string(g_ascii_strdown(name, -1));
            out.headers[key] = value;
        }
    }
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) out.webview = impl.app->webview_label(view);
    return out;
}

}  // namespace

SchemeRequest read_scheme_request(App::Impl& impl, WebKitURISchemeRequest* request, std::size_t max_body) {
    SchemeRequest out = read_scheme_head(impl, request);
    auto body = glib::adopt(webkit_uri_scheme_request_get_http_body(request));
    out.body = read_up_to(body.get(), max_body);
    if (out.body.size() > max_body) {
        out.body.resize(max_body);
        out.body_over_limit = true;
    }
    return out;
}

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
    // The stream reads the body where it lies; a large reply is not copied again.
    const auto size = static_cast<gint64>(response.body.size());
    auto* body = new std::string(std::move(response.body));
    glib::BytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                                    [](gpointer p) { delete static_cast<std::string*>(p); }, body));
    auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = glib::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // The engine takes the type from its own field; the page reads it
        // from the headers.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            soup_message_headers_set_content_type(headers, value.c_str(), nullptr);
        else soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void dispatch_event_to(const App::Impl& impl, WebKitWebView* view, std::string_view event, const Json& payload) {
    const std::string deliver = "window[" + Json(impl.context.names.event_global).dump() + "]";
    const std::string script = deliver + "&&" + deliver + "(" + Json(std::string(event)).dump() + "," +
                               payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

bool builtin_allowed(const App::Impl& impl, const std::string& window, const std::string& operation) {
    for (const auto& grant : impl.context.grants)
        if (grant.window == window)
            for (const auto& op : grant.operations)
                if (op == operation) return true;
    return false;
}

}  // namespace

bool is_app_window(const App::Impl& impl, std::string_view label) {
    for (const auto& w : impl.context.windows)
        if (w.label == label) return true;
    return false;
}

// Runs a call that passed the channel's checks. `finish` gets the reply's
// JSON text (or the error's, as a JSON string), once, on the GUI thread; the
// command may answer from a worker thread.
void run_call(App::Impl& impl, WebKitWebView* view, const std::string& label, const std::string& command,
              std::optional<Json> args, json_reader::RepeatedKeys repeated, CallFinish finish) {
    if (command.starts_with("event:")) {
        const std::string event = args && args->contains("event") && (*args)["event"].is_string()
                                      ? (*args)["event"].get<std::string>() : std::string();
        if (event.empty()) {
            finish(false, Json("missing event name").dump());
            return;
        }
        if (command == "event:listen") impl.listeners[view].insert(event);
        else impl.listeners[view].erase(event);
        finish(true, "null");
        return;
    }
    auto responded = std::make_shared<std::atomic<bool>>(false);
    auto shared_finish = std::make_shared<CallFinish>(std::move(finish));
    Responder respond = [shared_finish, responded](Reply reply) {
        if (responded->exchange(true)) return;
        App::run_on_main([shared_finish, reply = std::move(reply)]() mutable {
            if (reply) (*shared_finish)(true, std::move(*reply));
            else (*shared_finish)(false, Json(lossy_utf8(reply.error())).dump());
        });
    };
    Invocation invocation{command, std::move(args), label, respond, std::move(repeated)};
    bool handled = false;
    try {
        handled = impl.invoke && impl.invoke(*impl.app, invocation);
    } catch (const std::exception& e) {
        respond(std::unexpected(std::string("command failed: ") + e.what()));
        return;
    }
    if (!handled) respond(std::unexpected("Command " + command + " not found"));
}

void handle_ipc(App::Impl& impl, WebKitURISchemeRequest* request, std::string_view raw_command) {
    const std::string command = lossy_utf8(url::percent_decode(raw_command));
    // The body is read below, as the arguments are decoded.
    SchemeRequest req = read_scheme_head(impl, request);
    const auto origin_it = req.headers.find("origin");
    // Same-origin requests may come without an Origin header; then the
    // request itself came from our own scheme.
    const std::string origin = origin_it == req.headers.end() ? impl.origin : origin_it->second;
    const std::string allow_origin = origin == "null" ? impl.origin : origin;

    if (req.method == "OPTIONS") {
        finish_scheme_request(request, {204,
                                        {{"Access-Control-Allow-Origin", allow_origin},
                                         {"Access-Control-Allow-Methods", "POST"},
                                         {"Access-Control-Allow-Headers", "Content-Type, " + impl.context.names.key_header}},
                                        ""});
        return;
    }

    // Only the app's own windows, showing the app's own pages, may call.
    const bool builtin = command.starts_with("event:");
    const bool own_page = is_app_window(impl, req.webview) && origin == impl.origin;
    const bool allowed = own_page && (!builtin || builtin_allowed(impl, req.webview, command));
    if (!allowed) {
        finish_scheme_request(request, error_reply("Command " + command + " not allowed by ACL", allow_origin));
        return;
    }
    const auto key = req.headers.find(glib::take_string(g_ascii_strdown(impl.context.names.key_header.c_str(), -1)));
    if (req.method != "POST" || key == req.headers.end() || key->second != impl.invoke_key) {
        // A caller without our key gets no answer at all.
        auto error = glib::ErrorPtr(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }

    const auto type = req.headers.find("content-type");
    std::optional<Json> args;
    json_reader::RepeatedKeys repeated;
    if (type == req.headers.end() || type->second != "application/octet-stream") {
        // Read as it arrives: a file's bytes never exist as one string of
        // text and then as one JSON value per byte.
        auto body = glib::adopt(webkit_uri_scheme_request_get_http_body(request));
        BodyStreamBuf buf(body.get());
        std::istream in(&buf);
        if (in.peek() == std::char_traits<char>::eof()) {
            args = Json::object();
        } else {
            auto read = json_reader::read(in, {.compact_byte_arrays = true, .repeated_keys = &repeated});
            if (!read) {
                finish_scheme_request(
                    request, error_reply("invalid JSON in the arguments of " + command + ": " + read.error().text, allow_origin));
                return;
            }
            args = std::move(*read);
        }
    }

    auto* held = static_cast<WebKitURISchemeRequest*>(g_object_ref(request));
    run_call(impl, webkit_uri_scheme_request_get_web_view(request), req.webview, command, std::move(args),
             std::move(repeated), [held, allow_origin](bool ok, std::string json) {
                 finish_scheme_request(held, ok ? json_reply(200, std::move(json), allow_origin)
                                                : json_reply(400, std::move(json), allow_origin));
                 g_object_unref(held);
             });
}

namespace {

bool at_app_origin(const App::Impl& impl, const char* uri) {
    if (!uri || !g_str_has_prefix(uri, impl.origin.c_str())) return false;
    const char next = uri[impl.origin.size()];
    return next == '\0' || next == '/' || next == '?' || next == '#';
}

void send_reply(WebKitUserMessage* message, bool ok, std::string json) {
    // The page's side parses the text where it lies, up to its NUL.
    auto* text = new std::string(std::move(json));
    text->push_back('\0');
    GVariant* body = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, text->data(), text->size(), TRUE,
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
    webkit_user_message_send_reply(message, webkit_user_message_new("reply", g_variant_new("(b@ay)", ok, body)));
}

}  // namespace

gboolean on_invoke_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto& impl = *static_cast<App::Impl*>(data);
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!name || std::strcmp(name, "invoke") != 0 || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssayb)")))
        return FALSE;
    const char *key, *raw_command;
    GVariant* body = nullptr;
    gboolean bytes = FALSE;
    g_variant_get(params, "(&s&s@ayb)", &key, &raw_command, &body, &bytes);
    glib::VariantPtr body_ref(body);
    // A caller without our key gets no answer at all (the page's side learns
    // only that nobody handled the message).
    if (impl.invoke_key.empty() || std::strlen(key) != impl.invoke_key.size() ||
        CRYPTO_memcmp(key, impl.invoke_key.data(), impl.invoke_key.size()) != 0)
        return FALSE;
    const std::string command = lossy_utf8(raw_command);
    const std::string label = impl.app->webview_label(view);
    // Only the app's own windows, showing the app's own pages, may call; the
    // web process checked the frame and the origin, and the view's address
    // says the same here.
    const bool builtin = command.starts_with("event:");
    const bool own_page = is_app_window(impl, label) && at_app_origin(impl, webkit_web_view_get_uri(view));
    if (!own_page || (builtin && !builtin_allowed(impl, label, command))) {
        send_reply(message, false, Json("Command " + command + " not allowed by ACL").dump());
        return TRUE;
    }
    std::optional<Json> args;
    json_reader::RepeatedKeys repeated;
    if (!bytes) {
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
        if (size == 0) {
            args = Json::object();
        } else {
            auto read = json_reader::read(std::string_view(text, size),
                                          {.compact_byte_arrays = true, .repeated_keys = &repeated});
            if (!read) {
                send_reply(message, false,
                           Json(lossy_utf8("invalid JSON in the arguments of " + command + ": " + read.error().text)).dump());
                return TRUE;
            }
            args = std::move(*read);
        }
    }
    body_ref.reset();
    auto* held = WEBKIT_USER_MESSAGE(g_object_ref(message));
    run_call(impl, view, label, command, std::move(args), std::move(repeated), [held](bool ok, std::string json) {
        send_reply(held, ok, std::move(json));
        g_object_unref(held);
    });
    return TRUE;
}

std::string interface_script(const App::Impl& impl, bool through_extension) {
    // Through the web extension the script is a function of the extension's
    // native `post`, and the key stays out of the page; otherwise calls are
    // posted to the app scheme with the key.
    std::string script = through_extension ? R"JS(((post) => {
  const global = __GLOBAL__;
  if (window[global]) return;
  const invoke = (command, args) => new Promise((resolve, reject) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    post(String(command), bytes || JSON.stringify(args === undefined ? {} : args), resolve, reject);
  });
)JS" : R"JS((() => {
  const global = __GLOBAL__;
  if (window[global]) return;
  const key = __KEY__;
  const keyHeader = __KEY_HEADER__;
  const origin = __ORIGIN__;
  const invoke = async (command, args) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const response = await fetch(origin + '/__ipc/' + encodeURIComponent(command), {
      method: 'POST',
      headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json', [keyHeader]: key },
      body: bytes ? args : JSON.stringify(args === undefined ? {} : args),
    });
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    if (response.ok) return value;
    throw value;
  };
)JS";
    script += R"JS(  const localOrigin = __LOCAL__;
  const handlers = new Map();
  let nextId = 1;
  const listen = async (event, handler) => {
    const id = nextId++;
    let set = handlers.get(event);
    const first = !set;
    if (!set) handlers.set(event, (set = new Map()));
    set.set(id, handler);
    if (first) await invoke('event:listen', { event });
    return () => {
      const current = handlers.get(event);
      if (!current || !current.delete(id) || current.size > 0) return;
      handlers.delete(event);
      invoke('event:unlisten', { event }).catch(() => {});
    };
  };
  const mediaOrigin = __MEDIA__;
  const convertFileSrc = (path) => localOrigin + '/' + encodeURIComponent(path);
  const bridge = { invoke, listen, convertFileSrc };
  if (mediaOrigin) bridge.convertMediaSrc = (path) => mediaOrigin + '/' + encodeURIComponent(path);
  Object.defineProperty(window, global, { value: Object.freeze(bridge) });
  Object.defineProperty(window, __EVENT_GLOBAL__, {
    value: (event, payload) => {
      const set = handlers.get(event);
      if (!set) return;
      for (const handler of [...set.values()]) {
        try { handler({ event, payload }); } catch (error) { console.error(error); }
      }
    },
  });
})JS";
    script += through_extension ? ")" : ")();";
    auto replace = [&](std::string_view marker, const std::string& value) {
        if (const auto at = script.find(marker); at != std::string::npos) script.replace(at, marker.size(), value);
    };
    const PageNames& names = impl.context.names;
    replace("__GLOBAL__", Json(names.script_global).dump());
    replace("__KEY__", Json(impl.invoke_key).dump());
    replace("__KEY_HEADER__", Json(names.key_header).dump());
    replace("__ORIGIN__", Json(impl.origin).dump());
    replace("__LOCAL__", Json(impl.local_origin).dump());
    replace("__MEDIA__", Json(impl.media_server ? impl.media_server->base_url() : std::string()).dump());
    replace("__EVENT_GLOBAL__", Json(names.event_global).dump());
    return script;
}

}  // namespace fw
