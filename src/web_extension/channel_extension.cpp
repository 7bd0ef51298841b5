// The page's `invoke`, on the web process's side. The program hands this
// module, at its start, the bridge's script (a function of one argument: the
// native `post` below), the app's origin and the per-launch key. The script is
// run in the main frame of a page showing the app's origin, and only there:
// frames, other origins and pages that navigated away never see `post`, and
// the key never enters the page at all. A call and its reply travel as user
// messages to the program, which checks the sending view, the key and the
// access list again on its side.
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
    char* url = document ? webkit_dom_document_get_url(document) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool own = frame && at_app_origin(url);
    g_free(url);
    if (!own) return false;
    JSCContext* frame_context = webkit_frame_get_js_context(frame);
    const bool same = frame_context == context;
    g_object_unref(frame_context);
    return same;
}

struct PendingCall {
    JSCValue* resolve;
    JSCValue* reject;
};

void settle(PendingCall* call, bool ok, JSCValue* value) {
    JSCValue* result = jsc_value_function_call(ok ? call->resolve : call->reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(call->resolve);
    g_object_unref(call->reject);
    delete call;
}

void fail(PendingCall* call, const char* message) {
    JSCValue* text = jsc_value_new_string(jsc_value_get_context(call->reject), message);
    settle(call, false, text);
    g_object_unref(text);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        fail(call, error ? error->message : "no reply");
        if (error) g_error_free(error);
        return;
    }
    GVariant* params = webkit_user_message_get_parameters(reply);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(bay)"))) {
        fail(call, "malformed reply");
        g_object_unref(reply);
        return;
    }
    gboolean ok = FALSE;
    GVariant* body = nullptr;
    g_variant_get(params, "(b@ay)", &ok, &body);
    gsize size = 0;
    // The program ends the reply's JSON text with a NUL, so that it can be
    // parsed where it lies.
    const char* json = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
    JSCContext* context = jsc_value_get_context(call->resolve);
    JSCValue* value = size > 1 && json[size - 1] == '\0' ? jsc_value_new_from_json(context, json) : jsc_value_new_null(context);
    if (!value) value = jsc_value_new_string(context, "malformed reply");
    settle(call, ok, value);
    g_object_unref(value);
    g_variant_unref(body);
    g_object_unref(reply);
}

void on_string_freed(gpointer data) { g_free(data); }

// post(command, body, resolve, reject): `body` is the arguments' JSON text,
// or `true` for bytes (an ArrayBuffer or a view of one), which the program
// does not read.
void post(JSCValue* command, JSCValue* body, JSCValue* resolve, JSCValue* reject, gpointer data) {
    const guint64 page_id = GPOINTER_TO_SIZE(data);
    JSCContext* context = jsc_value_get_context(resolve);
    if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
    auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    WebKitWebPage* page = webkit_web_extension_get_page(extension, page_id);
    if (!page || !trusted_caller(page, context) || !jsc_value_is_string(command)) {
        fail(call, "refused");
        return;
    }
    char* name = jsc_value_to_string(command);
    GVariant* args;
    gboolean bytes = FALSE;
    if (jsc_value_is_string(body)) {
        char* text = jsc_value_to_string(body);
        args = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, text, std::strlen(text), TRUE, on_string_freed, text);
    } else {
        // Bytes are announced (`true`), not sent: no command reads them.
        // Anything else (arguments JSON cannot write) counts as no
        // arguments, as an empty body does on the app scheme.
        bytes = jsc_value_is_boolean(body) && jsc_value_to_boolean(body);
        args = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, "", 0, TRUE, nullptr, nullptr);
    }
    GVariant* params = g_variant_new("(ss@ayb)", invoke_key.c_str(), name, args, bytes);
    g_free(name);
    WebKitUserMessage* message = webkit_user_message_new("invoke", params);
    webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame) || !at_app_origin(webkit_frame_get_uri(frame))) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* install = jsc_context_evaluate(context, bridge_script.c_str(), -1);
    JSCValue* native = jsc_value_new_function(context, nullptr, G_CALLBACK(post),
                                              GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 4,
                                              JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    if (install && jsc_value_is_function(install)) {
        JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
        if (done) g_object_unref(done);
    }
    if (JSCException* exception = jsc_context_get_exception(context)) {
        g_warning("the page's bridge failed to install: %s", jsc_exception_get_message(exception));
        jsc_context_clear_exception(context);
    }
    g_object_unref(native);
    if (install) g_object_unref(install);
    g_object_unref(context);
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
