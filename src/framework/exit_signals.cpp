// Termination signals end the application as exit(0) does, so that the
// program's own end runs: the event loop stops and the run callback sees the
// exit. The handler only notes the signal, which is all a handler may do; the
// event loop then ends the application. A second signal, or an event loop
// that has not ended within the grace period (a handler holding the GUI
// thread), ends the process as the signal itself would have.
#include "framework/app_impl.hpp"
#include "common/unique_fd.hpp"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace fw {

namespace {

constexpr unsigned GRACE_SECONDS = 5;

volatile std::sig_atomic_t FIRST_SIGNAL = 0;
int WAKE_FD = -1;  // written by the handler, read by the event loop

[[noreturn]] void end_as_signalled(int sig) {
    std::signal(sig, SIG_DFL);
    // Inside a handler the signal may be blocked; let it through at once.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
    _exit(128 + sig);
}

void on_alarm(int) { end_as_signalled(FIRST_SIGNAL); }

void on_exit_signal(int sig) {
    if (FIRST_SIGNAL != 0) end_as_signalled(sig);
    FIRST_SIGNAL = sig;
    std::signal(SIGALRM, on_alarm);
    alarm(GRACE_SECONDS);
    const std::uint64_t one = 1;
    (void)!::write(WAKE_FD, &one, sizeof one);
}

gboolean on_wake(gint fd, GIOCondition, gpointer data) {
    std::uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
    static_cast<App::Impl*>(data)->app->exit(0);
    return G_SOURCE_REMOVE;
}

}  // namespace

void install_exit_signals(App::Impl& impl) {
    if (impl.exit_signals.empty() || WAKE_FD >= 0) return;
    // Kept for the life of the process: the handler may write at any time.
    static UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Without it the signals keep their default action.
    if (!wake) return;
    WAKE_FD = wake.get();
    g_unix_fd_add(WAKE_FD, G_IO_IN, on_wake, &impl);
    struct sigaction action{};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : impl.exit_signals) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    for (const int sig : impl.exit_signals) sigaction(sig, &action, nullptr);
}

}  // namespace fw
