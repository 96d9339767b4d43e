// Whether a source that another thread adds to GLib's main context ends the
// GTK backend's wait at once, as it would end GLib's own: after a few waits
// in which nothing happens, a thread adds an idle callback, and one wait
// with a deadline ten seconds away must run it. For the desktop tests, on
// their X server. Exit code 0: it ran; 1: it did not; 2: no display.
#include "gtk_backend.h"

#include <atomic>
#include <cstdio>
#include <thread>

int main() {
    layer::GtkBackend backend;
    if (!backend.Open("wait_probe", "Wait probe")) {
        std::fputs("wait_probe: no display\n", stderr);
        return 2;
    }
    // Whatever GTK had to do at start-up is done within these; the waits
    // after them find nothing.
    for (int i = 0; i < 20; ++i) {
        backend.WaitEvents(backend.NowMs() + 10);
    }
    std::atomic<bool> ran{false};
    std::thread other([&ran] {
        g_idle_add(
            [](gpointer data) -> gboolean {
                static_cast<std::atomic<bool>*>(data)->store(true);
                return G_SOURCE_REMOVE;
            },
            &ran);
    });
    other.join();
    uint64_t start = backend.NowMs();
    backend.WaitEvents(start + 10'000);
    if (!ran) {
        std::fprintf(stderr, "wait_probe: the wait ended after %llu ms without the callback\n",
                     static_cast<unsigned long long>(backend.NowMs() - start));
        return 1;
    }
    return 0;
}
