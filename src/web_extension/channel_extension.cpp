// The page's `invoke`, on the web process's side. The program hands this
// module, at its start, the bridge's script (a function of one argument: the
// native `post` below), the app's origin and the per-launch key. The script is
// run in the main frame of a page showing the app's origin, and only there:
// frames, other origins and pages that navigated away never see `post`, and
// the key never enters the page at all. A call and its reply travel as user
// messages to the program, which checks the sending view, the key and the
// access list again on its side.
#include "common/glib_handles.hpp"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

namespace {

std::string bridge_script;
std::string app_origin;  // "<scheme>://localhost"
std::string invoke_key;
WebKitWebExtension* extension = nullptr;

// Whether `uri` lies at the app's origin: the origin, then "/", "?", "#" or the end.
bool at_app_origin(const char* uri) {
    if (!uri || app_origin.empty() || std::strncmp(uri, app_origin.c_str(), app_origin.size()) != 0) return false;
    const char next = uri[app_origin.size()];
    return next == '\0' || next == '/' || next == '?' || next == '#';
}

// Whether the page's main frame holds a document of the app's origin and
// `context` is that frame's script context. The frame's own address is not
// enough: it names a navigation the program refused as soon as it starts,
// while the app's document stays; the document tells its own address.
bool trusted_caller(WebKitWebPage* page, JSCContext* context) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    WebKitDOMDocument* document = webkit_web_page_get_dom_document(page);
    const glib::CharPtr url(document ? webkit_dom_document_get_url(document) : nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!frame || !at_app_origin(url.get())) return false;
    return glib::adopt(webkit_frame_get_js_context(frame)).get() == context;
}

struct PendingCall {
    glib::ObjectPtr<JSCValue> resolve;
    glib::ObjectPtr<JSCValue> reject;
};

void settle(PendingCall* call, bool ok, JSCValue* value) {
    glib::adopt(jsc_value_function_call((ok ? call->resolve : call->reject).get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    delete call;
}

void fail(PendingCall* call, const char* message) {
    const auto text = glib::adopt(jsc_value_new_string(jsc_value_get_context(call->reject.get()), message));
    settle(call, false, text.get());
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    GError* raw = nullptr;
    const auto reply = glib::adopt(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &raw));
    const glib::ErrorPtr error(raw);
    if (!reply) {
        fail(call, error ? error->message : "no reply");
        return;
    }
    GVariant* params = webkit_user_message_get_parameters(reply.get());
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(bay)"))) {
        fail(call, "malformed reply");
        return;
    }
    gboolean ok = FALSE;
    GVariant* raw_body = nullptr;
    g_variant_get(params, "(b@ay)", &ok, &raw_body);
    const glib::VariantPtr body(raw_body);
    gsize size = 0;
    // The program ends the reply's JSON text with a NUL, so that it can be
    // parsed where it lies.
    const char* json = static_cast<const char*>(g_variant_get_fixed_array(body.get(), &size, 1));
    JSCContext* context = jsc_value_get_context(call->resolve.get());
    auto value = glib::adopt(size > 1 && json[size - 1] == '\0' ? jsc_value_new_from_json(context, json)
                                                                 : jsc_value_new_null(context));
    if (!value) value = glib::adopt(jsc_value_new_string(context, "malformed reply"));
    settle(call, ok, value.get());
}

// post(command, body, resolve, reject): `body` is the arguments' JSON text,
// or `true` for bytes (an ArrayBuffer or a view of one), which the program
// does not read.
void post(JSCValue* command, JSCValue* body, JSCValue* resolve, JSCValue* reject, gpointer data) {
    const guint64 page_id = GPOINTER_TO_SIZE(data);
    JSCContext* context = jsc_value_get_context(resolve);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
    auto* call = new PendingCall{glib::retain(resolve), glib::retain(reject)};
    WebKitWebPage* page = webkit_web_extension_get_page(extension, page_id);
    if (!page || !trusted_caller(page, context) || !jsc_value_is_string(command)) {
        fail(call, "refused");
        return;
    }
    const glib::CharPtr name(jsc_value_to_string(command));
    GVariant* args;
    gboolean bytes = FALSE;
    if (jsc_value_is_string(body)) {
        char* text = jsc_value_to_string(body);
        // The variant takes the text over and frees it with g_free.
        args = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, text, std::strlen(text), TRUE, g_free, text);
    } else {
        // Bytes are announced (`true`), not sent: no command reads them.
        // Anything else (arguments JSON cannot write) counts as no
        // arguments, as an empty body does on the app scheme.
        bytes = jsc_value_is_boolean(body) && jsc_value_to_boolean(body);
        args = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, "", 0, TRUE, nullptr, nullptr);
    }
    GVariant* params = g_variant_new("(ss@ayb)", invoke_key.c_str(), name.get(), args, bytes);
    WebKitUserMessage* message = webkit_user_message_new("invoke", params);
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !at_app_origin(webkit_frame_get_uri(frame))) return;
    const auto context = glib::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    const auto install = glib::adopt(jsc_context_evaluate(context.get(), bridge_script.c_str(), -1));
    const auto native = glib::adopt(jsc_value_new_function(context.get(), nullptr, G_CALLBACK(post),
                                                           GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                                           G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                                           JSC_TYPE_VALUE, JSC_TYPE_VALUE));
    if (install && jsc_value_is_function(install.get()))
        glib::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, native.get(), G_TYPE_NONE));
    if (JSCException* exception = jsc_context_get_exception(context.get())) {
        g_warning("the page's bridge failed to install: %s", jsc_exception_get_message(exception));
        jsc_context_clear_exception(context.get());
    }
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* ext,
                                                                               const GVariant* user_data) {
    auto* data = const_cast<GVariant*>(user_data);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sss)"))) return;
    const char *script, *origin, *key;
    g_variant_get(data, "(&s&s&s)", &script, &origin, &key);
    if (!*script || !*origin || !*key) return;
    bridge_script = script;
    app_origin = origin;
    invoke_key = key;
    extension = ext;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
