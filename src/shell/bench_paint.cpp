/*
 * Polls the main window's page from a GLib timer until it reports a paint entry, then writes the
 * answer to a file. Each tick of poll starts a JavaScript evaluation unless one is still pending;
 * on_answer receives the result and marks the shared PaintWatch done, and the following tick frees
 * it and ends the timer. An empty or failed answer just leads to another try.
 */
#include "shell/bench_paint.hpp"
#include "common/glib_handles.hpp"
#include "manifest/config.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Answers the paint entry as JSON text, or "" while the app's page has none.
constexpr const char PAINT_QUERY[] =
    "(() => { if (location.protocol === 'about:') return '';"
    " const paints = performance.getEntriesByType('paint');"
    " const entry = paints.find((e) => e.name === 'first-contentful-paint') ||"
    " paints.find((e) => e.name === 'first-paint');"
    " const nav = performance.getEntriesByType('navigation')[0];"
    " return entry ? JSON.stringify({ entry: entry.name, navigationEpochMs: performance.timeOrigin,"
    " epochMs: performance.timeOrigin + entry.startTime, responseEndMs: nav ? nav.responseEnd : null,"
    " domContentLoadedMs: nav ? nav.domContentLoadedEventStart : null }) : ''; })()";
constexpr unsigned POLL_MS = 10;

struct PaintWatch {
    WebKitWebView* view;
    std::string path;
    bool asking = false;
    bool done = false;
};

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* watch = static_cast<PaintWatch*>(data);
    watch->asking = false;
    GError* raw = nullptr;
    const auto value = glib::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw));
    const glib::ErrorPtr error(raw);
    if (!value) return;
    const glib::CharPtr text(jsc_value_is_string(value.get()) ? jsc_value_to_string(value.get()) : nullptr);
    if (text && *text) {
        if (std::FILE* out = std::fopen(watch->path.c_str(), "w")) {
            std::fputs(text.get(), out);
            std::fclose(out);
        }
        watch->done = true;
    }
}

gboolean poll(gpointer data) {
    auto* watch = static_cast<PaintWatch*>(data);
    // done is set only by on_answer, when no evaluation is pending, and this test comes before a
    // new one is started, so no callback still holds the pointer when it is deleted.
    if (watch->done) {
        delete watch;
        return G_SOURCE_REMOVE;
    }
    if (!watch->asking) {
        watch->asking = true;
        webkit_web_view_evaluate_javascript(watch->view, PAINT_QUERY, -1, nullptr, nullptr, nullptr, on_answer, watch);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void report_first_paint_if_asked(fw::App& app) {
    const char* path = std::getenv("ORLINDE_BENCH_PAINT");
    if (!path || !*path) return;
    fw::Window* main = app.window(manifest::MAIN_WINDOW);
    if (!main) return;
    // The watch holds its own copy of the path, since the text from getenv may not survive later
    // changes to the environment.
    g_timeout_add(POLL_MS, poll, new PaintWatch{main->webview(), path});
}
