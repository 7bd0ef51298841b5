#include "shell/run.hpp"
#if ORLINDE_BENCH_HOOKS
#include "shell/bench_paint.hpp"
#endif
#include "shell/dispatcher.hpp"
#include "shell/kiosk.hpp"
#include "shell/launch_files.hpp"
#include "shell/program_args.hpp"
#include "shell/tray.hpp"
#include "manifest/assets.hpp"
#include "manifest/config.hpp"
#include "services/terminal_sessions.hpp"
#include "webviews/page_bridge.hpp"
#include "webviews/system_browser.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t CONTEXT_STACK = 8u << 20;  // 8 MiB

[[noreturn]] void quit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

std::expected<void, std::string> setup(fw::App& app) {
    {
        auto& list = pending_open_paths_list();
        std::lock_guard lock(list.mutex);
        list.paths = collect_launch_file_paths();
    }
    if (auto tray = setup_tray(app); !tray) return tray;
    if (kiosk_mode())
        if (fw::Window* main = app.window(manifest::MAIN_WINDOW)) (void)main->set_decorations(false);
#if ORLINDE_BENCH_HOOKS
    report_first_paint_if_asked(app);
#endif
    return {};
}

struct ContextJob {
    std::expected<fw::Context, std::string> result = std::unexpected(std::string("not run"));
};

void* create_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->result = manifest::generate_context();
    } catch (const std::exception& e) {
        job->result = std::unexpected(std::string(e.what()));
    }
    return nullptr;
}

// The context is built on a thread of its own with a large stack, and the
// program waits for it.
fw::Context build_context() {
    ContextJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, CONTEXT_STACK);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, create_context, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        quit(101);
    }
    pthread_setname_np(thread, "generate-context");
    pthread_join(thread, nullptr);
    if (!job.result) {
        std::fprintf(stderr, "the generated application context of the webview framework panicked during creation: %s\n",
                     job.result.error().c_str());
        quit(101);
    }
    return std::move(*job.result);
}

}  // namespace

void run() {
    // A peer that hangs up must never end the program through a signal.
    std::signal(SIGPIPE, SIG_IGN);

    fw::Builder builder;
    builder.menu({})
        .on_menu_event(on_app_menu_event)
        .on_tray_menu_event(on_tray_menu_event)
        .on_tray_icon_event(on_tray_icon_event)
        .setup(setup)
        .register_uri_scheme("ow-bridge", bridge_scheme_handler, BRIDGE_MAX_BODY)
        .invoke_handler(command_dispatcher)
        // The opener may take its time; the desktop goes on meanwhile, and a
        // failure leaves nothing to report to a link that was clicked.
        .on_open_outside([](fw::App& app, const std::string& url) {
            app.spawn([url] { (void)open_url_in_system_browser(url); });
        })
        // A logout or a terminal's Ctrl+C ends the program as the tray's Quit does.
        .exit_on_signals({SIGTERM, SIGINT, SIGHUP});

    fw::Context context = build_context();
    context.automation = automation_requested();
    auto app = builder.build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "error while building Orlinde Razadozaz native shell: %s\n", app.error().c_str());
        quit(101);
    }
    // Shells are not left running behind the program, whichever way it ends.
    const int code = (*app)->run([](fw::App&, fw::RunEvent event) {
        if (event == fw::RunEvent::Exit) stop_all_terminal_sessions();
    });
    quit(code);
}
