// How a session ends on the desktop, turned into NotifySessionEnd: SIGTERM
// (what a desktop session sends at logout), SIGHUP (the terminal went away)
// and SIGINT (Ctrl+C), and the loss of the connection to the X server
// (logout, a crashed or restarted XWayland).
//
// Signals: the handler only writes the signal to a pipe that the main loop
// watches (and puts the default action back, so that a second signal ends a
// process that hangs); WaitEvents reports it, at the top of the message loop,
// and the process ends as the core's loops do, storing the clipboard first.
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
// DestroyNativeWindow and FreeImageMemory leave the dead display alone.
#include "gtk_backend.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace layer {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

GtkBackend* gWatching = nullptr; // the backend whose display the I/O handler serves
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int signalNumber) {
    int saved = errno;
    for (int s : kEndSignals) {
        signal(s, SIG_DFL);
    }
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t written = write(gSignalPipe[1], &byte, 1);
    (void)written; // a full pipe already holds a signal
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
