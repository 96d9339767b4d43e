// How a session ends on the desktop, turned into NotifySessionEnd: SIGTERM
// (what a desktop session sends at logout), SIGHUP (the terminal went away)
// and SIGINT (Ctrl+C), and the loss of the connection to the X server
// (logout, a crashed or restarted XWayland).
//
// Signals: the handler only writes the signal to a pipe that the main loop
// watches; WaitEvents reports it, at the top of the message loop, and the
// process ends as the core's loops do, storing the clipboard first.
// End signals often come in pairs: logind sends SIGTERM and SIGHUP at once,
// a closed terminal's SIGHUP comes from the tty and again from the shell,
// and people press Ctrl+C twice; a logout from a terminal can bring four.
// So every further one within kEndGraceNs of the first is the same request
// and is let go, and the save (about 10 ms, a few flushes to disk; about a
// second when another program keeps the settings folder locked, after
// which the profile writer gives up) runs to its end. One that comes
// later ends the process as the signal's default action does: by then the
// orderly end has had its time, something keeps it from finishing, and the
// user or the session manager asks again. A count (say, the third signal)
// would not do: at a logout from a terminal the pairs above add up to
// three or four.
//
// The display: GDK 3 on X11 hears of a lost connection only through Xlib's
// fatal I/O error handler, which it sets to _exit(1) at once, saying and
// saving nothing (so GdkDisplay's "closed" signal never comes for it).
// Xlib calls that handler from inside whatever call found the loss, and the
// handler must not return: Xlib would exit, and since libX11 1.7 an exit
// handler may let the call return instead, but GDK and cairo then go on with
// a dead connection (cairo's wait for a shared-memory image loops forever).
// So ours ends the session right there: the windows are told, the program
// saves its settings (they need no display: the window rectangle it saves is
// the core's own record), and the process ends with status 1. On the way,
// DestroyNativeWindow leaves the dead display alone.
#include "gtk_backend.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace layer {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Three seconds: hundreds of times what the save takes, room for a disk
// slow to flush, and still soon enough for someone whose Ctrl+C did nothing.
constexpr int64_t kEndGraceNs = 3'000'000'000;

GtkBackend* gWatching = nullptr; // the backend whose display the I/O handler serves
int gSignalPipe[2] = {-1, -1};
// When the first end signal came (CLOCK_MONOTONIC, ns; 0: none yet). Atomic,
// since GLib's and GTK's threads may take a signal while another runs the
// handler; lock-free, so the handler may use it.
std::atomic<int64_t> gFirstEndSignalNs{0};
static_assert(std::atomic<int64_t>::is_always_lock_free);

// Async-signal-safe: clock_gettime, signal, raise and write only.
void OnEndSignal(int signalNumber) {
    int saved = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nowNs = std::max<int64_t>(1, int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec);
    int64_t first = 0;
    if (gFirstEndSignalNs.compare_exchange_strong(first, nowNs)) {
        unsigned char byte = static_cast<unsigned char>(signalNumber);
        ssize_t written = write(gSignalPipe[1], &byte, 1);
        (void)written; // cannot be full: this is the only write
    } else if (nowNs - first >= kEndGraceNs) {
        // Blocked while this handler runs, so it is taken, with the default
        // action, as the handler returns.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
    }
    errno = saved;
}

gboolean OnSignalPipe(gint fd, GIOCondition, gpointer data) {
    unsigned char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    static_cast<GtkBackend*>(data)->endAsked = true;
    return G_SOURCE_CONTINUE;
}

[[noreturn]] int OnConnectionLost(Display*) {
    GtkBackend* backend = gWatching;
    backend->displayLost = true;
    backend->SayDisplayLost();
    NotifySessionEnd(SessionEnd::DisplayLost);
    _exit(1);
}

} // namespace

void GtkBackend::WatchSessionEnd() {
    displayName_ = gdk_display_get_name(gdk_display_get_default());
    gWatching = this;
    XSetIOErrorHandler(OnConnectionLost);

    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their default action
    }
    g_unix_fd_add(gSignalPipe[0], G_IO_IN, OnSignalPipe, this);
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndSignals) {
        sigaddset(&action.sa_mask, s); // one handler at a time on a thread
    }
    action.sa_flags = SA_RESTART; // a save that a signal interrupts goes on
    for (int s : kEndSignals) {
        sigaction(s, &action, nullptr);
    }
}

// The process's own name for itself (GLib's program name, else the name it
// was started by), so the layer needs to know no program.
void GtkBackend::SayDisplayLost() {
    const char* name = g_get_prgname();
    std::fprintf(stderr, "%s: lost the connection to the display %s\n",
                 name ? name : program_invocation_short_name, displayName_.c_str());
    std::fflush(stderr);
}

bool GtkBackend::ReportSessionEnd() {
    if (!endAsked) {
        return false;
    }
    endAsked = false;
    NotifySessionEnd(SessionEnd::Requested);
    return true;
}

} // namespace layer
