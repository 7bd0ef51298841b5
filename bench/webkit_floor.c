/* The floor for the shell's command channel: a bare GTK3 + WebKitGTK 4.1
 * window showing PAGE from a custom scheme, with two ways to answer the page
 * and no work behind either:
 *  - a script message handler with reply, "floor": "small" gets a short
 *    string, "big" 1 MiB of text (lines of 63 letters);
 *  - the page's own scheme, "floor://localhost/": POST /small answers the
 *    JSON text "ok", POST /json/N a JSON string of N letters; the same road
 *    as the program's channel (a fetch answered on the GTK thread).
 * A script message starting "done:" is printed to stdout and ends the
 * program, so the page reports its own figures without a WebDriver; one
 * starting "load:" loads the rest as an address from the GTK side, as a
 * program's own navigation does.
 *
 * With FLOOR_CHANNEL set to the program's web-extensions folder, the page
 * also gets the program's channel without the program behind it: the
 * extension defines `window.floorInvoke(command, args)` in the main frame,
 * and this program answers its "invoke" user messages (key checked) with the
 * JSON text "ok", as the program's reply writer lays it out. That splits the
 * program's round trip into the channel's own cost and what lies behind it.
 *
 * usage: webkit_floor PAGE.html
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char *big;
static WebKitWebView *web_view;
static char *page;
static gsize page_size;

static WebKitScriptMessageReply *held_reply;
static JSCContext *held_context;

static gboolean on_stdin(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    char *line = NULL;
    g_io_channel_read_line(channel, &line, NULL, NULL, NULL);
    g_free(line);
    if (held_reply) {
        JSCValue *answer = jsc_value_new_string(held_context, "go on");
        webkit_script_message_reply_return_value(held_reply, answer);
        g_object_unref(answer);
        webkit_script_message_reply_unref(held_reply);
        g_object_unref(held_context);
        held_reply = NULL;
    }
    return G_SOURCE_REMOVE;
}

static gboolean on_message(WebKitUserContentManager *manager, JSCValue *value, WebKitScriptMessageReply *reply,
                           gpointer data) {
    (void)manager;
    (void)data;
    char *text = jsc_value_to_string(value);
    if (g_str_has_prefix(text, "done:")) {
        printf("%s\n", text + 5);
        fflush(stdout);
        gtk_main_quit();
    } else if (g_str_has_prefix(text, "load:")) {
        webkit_web_view_load_uri(web_view, text + 5);
    } else if (g_str_has_prefix(text, "note:")) {
        printf("%s\n", text);
        fflush(stdout);
        held_reply = webkit_script_message_reply_ref(reply);
        held_context = g_object_ref(jsc_value_get_context(value));
        g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN | G_IO_HUP, on_stdin, NULL);
        g_free(text);
        return TRUE;
    }
    JSCValue *answer = jsc_value_new_string(jsc_value_get_context(value), strcmp(text, "big") == 0 ? big : "ok");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_free(text);
    return TRUE;
}

#define CHANNEL_KEY "floor-channel-key"
/* The page's side of the channel, as the program's bridge calls `post`. */
static const char CHANNEL_SCRIPT[] =
    "((post) => { window.floorInvoke = (command, args) => new Promise((resolve, reject) => {"
    " const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);"
    " post(String(command), bytes || JSON.stringify(args === undefined ? {} : args), resolve, reject); }); })";

static gboolean on_user_message(WebKitWebView *view, WebKitUserMessage *message, gpointer data) {
    (void)view;
    (void)data;
    GVariant *params = webkit_user_message_get_parameters(message);
    if (strcmp(webkit_user_message_get_name(message), "invoke") != 0 || !params ||
        !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssayb)")))
        return FALSE;
    const char *key, *command;
    GVariant *body;
    gboolean bytes;
    g_variant_get(params, "(&s&s@ayb)", &key, &command, &body, &bytes);
    g_variant_unref(body);
    if (strcmp(key, CHANNEL_KEY) != 0) return FALSE;
    static const char reply[] = "\"ok\"";  /* with its NUL, as the program sends it */
    GVariant *text = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, reply, sizeof reply, TRUE, NULL, NULL);
    webkit_user_message_send_reply(message, webkit_user_message_new("reply", g_variant_new("(b@ay)", TRUE, text)));
    return TRUE;
}

static void finish(WebKitURISchemeRequest *request, GBytes *body, const char *type) {
    GInputStream *stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    const char *path = webkit_uri_scheme_request_get_path(request);
    if (strcmp(path, "/index.html") == 0) {
        finish(request, g_bytes_new_static(page, page_size), "text/html");
    } else if (strcmp(path, "/small") == 0) {
        finish(request, g_bytes_new_static("\"ok\"", 4), "application/json");
    } else if (g_str_has_prefix(path, "/json/")) {
        size_t n = strtoul(path + 6, NULL, 10);
        char *json = g_malloc(n + 2);
        json[0] = json[n + 1] = '"';
        memset(json + 1, 'x', n);
        finish(request, g_bytes_new_take(json, n + 2), "application/json");
    } else {
        GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PAGE.html\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    if (!g_file_get_contents(argv[1], &page, &page_size, NULL)) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t big_size = 1024 * 1024;
    big = g_malloc(big_size + 1);
    for (size_t i = 0; i < big_size; i++) big[i] = i % 64 == 63 ? '\n' : 'x';
    big[big_size] = '\0';

    WebKitWebContext *context = webkit_web_context_get_default();
    const char *channel = g_getenv("FLOOR_CHANNEL");
    if (channel && *channel) {
        webkit_web_context_set_web_extensions_directory(context, channel);
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new("(sss)", CHANNEL_SCRIPT, "floor://localhost", CHANNEL_KEY));
    }
    webkit_web_context_register_uri_scheme(context, "floor", on_scheme, NULL, NULL);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");
    WebKitUserContentManager *content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", NULL);
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), NULL);
    GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL);
    web_view = WEBKIT_WEB_VIEW(view);
    if (channel && *channel) g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), NULL);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The program's main window's size, so both paint the same area.
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
