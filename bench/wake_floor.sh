#!/usr/bin/env bash
# What a wake-up costs on this machine before any program does any work: the
# floor under desktop_bench.py's figures. Small programs that wake 10 times a
# second, as ORVELLE's timer does, measured with the same counter
# (/proc/PID/task/*/schedstat, CPU time of every thread), per 100 ms tick:
#   poll     a bare poll(NULL, 0, 100) loop: the wake-up itself
#   glib     a GLib main loop with one 100 ms timeout
#   gtk      a GTK 3 program with a shown 400x400 window and that timeout
#   xpixel   an Xlib client that changes one pixel of its window each tick:
#            the least a frame can cost a client and the X server together
# On a private Xvfb (without a window manager).
#
#   bench/wake_floor.sh [SECONDS]    (default 10 a program)
# Exit codes: 0 done, 1 a program did not build or run, 77 a tool is missing.
set -euo pipefail

seconds=${1:-10}
for tool in cc pkg-config Xvfb; do
    command -v "$tool" >/dev/null || { echo "wake_floor: $tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/poll.c" <<'EOF'
#include <poll.h>
int main(void) {
    for (;;)
        poll(0, 0, 100);
}
EOF
cat >"$work/glib.c" <<'EOF'
#include <glib.h>
static gboolean tick(gpointer data) { (void)data; return TRUE; }
int main(void) {
    g_timeout_add(100, tick, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
}
EOF
cat >"$work/gtk.c" <<'EOF'
#include <gtk/gtk.h>
static gboolean tick(gpointer data) { (void)data; return TRUE; }
int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 400);
    gtk_widget_show(window);
    g_timeout_add(100, tick, NULL);
    gtk_main();
}
EOF
cat >"$work/xpixel.c" <<'EOF'
#include <X11/Xlib.h>
#include <poll.h>
int main(void) {
    Display* d = XOpenDisplay(0);
    if (!d)
        return 1;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 400, 0, 0, 0);
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, 0);
    for (unsigned long n = 0;; ++n) {
        poll(0, 0, 100);
        XSetForeground(d, gc, n & 0xffffff);
        XDrawPoint(d, w, gc, 200, 200);
        XFlush(d);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
    }
}
EOF
build() {
    local name=$1
    shift
    cc -O2 -o "$work/$name" "$work/$name.c" "$@" ||
        { echo "wake_floor: $name did not build" >&2; exit 1; }
}
build poll
# shellcheck disable=SC2046
build glib $(pkg-config --cflags --libs glib-2.0)
# shellcheck disable=SC2046
build gtk $(pkg-config --cflags --libs gtk+-3.0)
build xpixel -lX11

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "wake_floor: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" NO_AT_BRIDGE=1 GDK_BACKEND=x11

cpu_ns() {
    local total=0 run rest file
    for file in /proc/"$1"/task/*/schedstat; do
        read -r run rest <"$file" || true
        total=$((total + run))
    done
    echo "$total"
}

printf '%-8s %14s %14s\n' program "us/tick" "X us/tick"
for name in poll glib gtk xpixel; do
    "$work/$name" &
    pid=$!
    sleep 3 # started and settled
    kill -0 "$pid" 2>/dev/null || { echo "wake_floor: $name did not run" >&2; exit 1; }
    p0=$(cpu_ns "$pid") x0=$(cpu_ns "$server")
    sleep "$seconds"
    p1=$(cpu_ns "$pid") x1=$(cpu_ns "$server")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    ticks=$((seconds * 10))
    printf '%-8s %14d %14d\n' "$name" $(((p1 - p0) / 1000 / ticks)) $(((x1 - x0) / 1000 / ticks))
done
