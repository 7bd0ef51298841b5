/*
 * Carries JSON messages both ways between an embedded page and the main window. Inbound posts pass
 * through the scheme handler, which checks the sender, re-reads the message in sorted form and
 * emits it as an event. Outbound messages are written in that same form and handed to the page as
 * a script call on the object that the bridge script installs.
 */
#include "webviews/page_bridge.hpp"
#include "webviews/embedded_webview_label.hpp"
#include "common/json_reader.hpp"
#include "common/url.hpp"
#include "manifest/config.hpp"

// Running it twice on one page keeps the first object and its queue. Messages delivered before
// anyone subscribes are queued and handed over in order on `subscribe`. There is one handler at a
// time: a later subscriber replaces the earlier one, whose unsubscribe then does nothing.
const std::string BRIDGE_SCRIPT = R"JS((() => {
  if (window.__OrlindeWorkspaceNativeBridge) return;
  let handler = null;
  const queue = [];
  const hand = (fn, msg) => {
    try { fn(msg); } catch (_) { /* a failing handler must not stop the others */ }
  };
  window.__OrlindeWorkspaceNativeBridge = {
    post(msg) {
      try {
        fetch('ow-bridge://send', { method: 'POST', body: JSON.stringify(msg) }).catch(() => {});
      } catch (_) { /* the page never sees a bridge failure */ }
    },
    subscribe(fn) {
      handler = fn;
      for (const msg of queue.splice(0)) hand(fn, msg);
      return () => { if (handler === fn) handler = null; };
    },
    __deliver(msg) {
      if (handler) hand(handler, msg);
      else queue.push(msg);
    },
  };
})();)JS";

namespace {

fw::SchemeResponse bridge_reply(int status) { return {status, {{"Access-Control-Allow-Origin", "*"}}, ""}; }

// A post counts only from the top-level page of a view made for a web app,
// not from a frame of some other site inside it, nor from any page the Web
// Browser shows.
bool from_web_app_page(fw::App& app, const fw::SchemeRequest& request) {
    const fw::ChildWebview* view = app.child_webview(request.webview);
    const auto origin = request.headers.find("origin");
    // A request without an Origin header is refused, as is one from a view that is no longer
    // there.
    if (!view || view->role() != WEB_APP_VIEW_ROLE || origin == request.headers.end()) return false;
    const auto page = url::parse(view->url());
    return page && page->origin() && page->origin_text() == origin->second;
}

// Messages travel as the frontend's JSON reader leaves them: members sorted by
// name, compact. The value has passed the reader's depth bound, so writing it
// out is safe.
std::string canonical_text(const Json& value) { return nlohmann::json::parse(value.dump()).dump(); }

}  // namespace

// The size check turns away a bare "pwa-" with no id after it.
bool names_web_app_view(std::string_view view_id) { return view_id.starts_with("pwa-") && view_id.size() > 4; }

// The sender is checked before the body is parsed. A status of 200 does not mean delivery: posts
// from views outside the embedded set and malformed JSON are dropped with 200, while JSON nested
// too deep gets 400.
fw::SchemeResponse bridge_scheme_handler(fw::App& app, const fw::SchemeRequest& request) {
    if (request.method != "POST") return bridge_reply(405);
    if (!request.webview.starts_with(EMBEDDED_LABEL_PREFIX)) return bridge_reply(200);
    if (!from_web_app_page(app, request)) return bridge_reply(403);
    if (request.body_over_limit) return bridge_reply(413);
    auto message = json_reader::read(request.body);
    if (!message) return bridge_reply(message.error().too_deep ? 400 : 200);
    auto sorted = json_reader::read(canonical_text(*message));
    if (!sorted) return bridge_reply(200);
    const PwaBridgeInbound inbound{request.webview.substr(EMBEDDED_LABEL_PREFIX.size()), std::move(*sorted)};
    app.emit_to(manifest::MAIN_WINDOW, "pwa-bridge-inbound", Json(inbound));
    return bridge_reply(200);
}

std::function<void(fw::App&, fw::PageLoad, const std::string&)> bridge_page_load_handler(std::string view_id) {
    return [view_id = std::move(view_id)](fw::App& app, fw::PageLoad phase, const std::string& url) {
        // Other phases are ignored, so one load is not reported twice.
        if (phase != fw::PageLoad::Started) return;
        app.emit_to(manifest::MAIN_WINDOW, "embedded-webview-navigated", Json(EmbeddedWebviewNavigated{view_id, url}));
    };
}

std::expected<void, std::string> native_pwa_bridge_post(fw::App& app, const std::string& view_id, const Json& message) {
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    fw::ChildWebview* view = app.child_webview(*label);
    if (!view) return std::unexpected("embedded webview not active");
    std::string text;
    try {
        // Writing out a string that is not valid UTF-8 throws; it is caught here and returned as
        // an error.
        text = canonical_text(message);
    } catch (const std::exception& e) {
        return std::unexpected(std::string("Failed to serialize bridge message: ") + e.what());
    }
    // The JSON text is placed in the script as a literal argument. The `&&` guard makes the call a
    // no-op on a page without the bridge object.
    const std::string script = "window.__OrlindeWorkspaceNativeBridge && window.__OrlindeWorkspaceNativeBridge.__deliver(" +
                               text + ");";
    if (auto r = view->evaluate_script(script); !r) return std::unexpected("Failed to deliver bridge message: " + r.error());
    return {};
}
