// A clipboard manager that keeps only what a program hands it as it ends,
// for the copy_handed_over case: it owns CLIPBOARD_MANAGER and, asked to
// keep the clipboard (ICCCM's SAVE_TARGETS), converts each target the
// request names from the clipboard's owner, answers the request, and once
// that owner has gone owns the clipboard itself and serves what it kept.
// (Unlike xfce4-clipman it takes nothing when the clipboard changes, so
// what pastes afterwards came through the request alone.)
//
// With `--busy SECONDS` it is a manager that takes its time (the end_stuck
// case): once it has taken what it was handed, it goes on asking the owner
// for its targets every 200 ms for that long before it answers, so the
// program's end waits for it as long as it lets a manager at work take.
//
// On stdout: "ready" once it owns CLIPBOARD_MANAGER, then for each request
// "asked: TARGET..." (the targets named, in order) and "kept: TARGET BYTES"
// for each one it took. Exit code 2 without a display or XFixes; it runs
// until it is ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Kept {
    Atom target;
    Atom type;
    int format;
    std::vector<unsigned char> bytes;
};

Display* display;
Window window;
std::vector<Kept> kept;
double busySeconds = 0; // --busy: how long it keeps the owner talking

std::string Name(Atom atom) {
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "?";
    XFree(name);
    return text;
}

void Answer(const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, 0, &reply);
    XFlush(display);
}

// Converts one target of the clipboard into our own property; the
// property the owner answered with (None: it could not).
Atom Convert(Atom target, Time time) {
    Atom property = XInternAtom(display, "KEEPING_MANAGER", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), target, property, window,
                      time);
    XEvent event;
    XIfEvent(
        display, &event,
        [](Display*, XEvent* e, XPointer) -> Bool { return e->type == SelectionNotify; }, nullptr);
    return event.xselection.property;
}

// Asks the owner for one target and drops the answer.
void Ask(Atom target, Time time) {
    Atom property = Convert(target, time);
    if (property != None) {
        XDeleteProperty(display, window, property);
    }
}

// Converts one target of the clipboard and keeps it.
void Take(Atom target, Time time) {
    Atom property = Convert(target, time);
    if (property == None) {
        return;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 64 << 20, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return;
    }
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    kept.push_back({target, type, format, std::vector<unsigned char>(data, data + count * unit)});
    std::printf("kept: %s %zu\n", Name(target).c_str(), kept.back().bytes.size());
    XFree(data);
}

void Keep(const XSelectionRequestEvent& request) {
    std::vector<Atom> asked;
    if (request.property != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, request.requestor, request.property, 0, 1024, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            const long* atoms = reinterpret_cast<const long*>(data);
            asked.assign(atoms, atoms + count);
            XFree(data);
        }
    }
    std::printf("asked:");
    for (Atom target : asked) {
        std::printf(" %s", Name(target).c_str());
    }
    std::printf("\n");
    kept.clear();
    for (Atom target : asked) {
        Take(target, request.time);
    }
    std::fflush(stdout);
    const auto busyUntil =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(busySeconds);
    while (std::chrono::steady_clock::now() < busyUntil) {
        Ask(XInternAtom(display, "TARGETS", False), request.time);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Answer(request, request.property);
}

void Serve(const XSelectionRequestEvent& request) {
    Atom property = request.property != None ? request.property : request.target;
    if (request.target == XInternAtom(display, "TARGETS", False)) {
        std::vector<long> targets{static_cast<long>(request.target)};
        for (const Kept& one : kept) {
            targets.push_back(static_cast<long>(one.target));
        }
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets.data()),
                        static_cast<int>(targets.size()));
        Answer(request, property);
        return;
    }
    for (const Kept& one : kept) {
        if (one.target == request.target) {
            size_t unit = one.format == 32 ? sizeof(long) : static_cast<size_t>(one.format / 8);
            XChangeProperty(display, request.requestor, property, one.type, one.format,
                            PropModeReplace, one.bytes.data(),
                            static_cast<int>(one.bytes.size() / unit));
            Answer(request, property);
            return;
        }
    }
    Answer(request, None);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--busy") == 0) {
        busySeconds = std::atof(argv[2]);
    }
    display = XOpenDisplay(nullptr);
    int eventBase, errorBase;
    if (!display || !XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fputs("keeping_manager: no display with XFixes\n", stderr);
        return 2;
    }
    Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    XFixesSelectSelectionInput(display, root, clipboard, XFixesSelectionClientCloseNotifyMask);
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) {
        std::fputs("keeping_manager: another clipboard manager runs\n", stderr);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.selection == manager && request.target == saveTargets) {
                Keep(request);
            } else if (request.selection == clipboard) {
                Serve(request);
            } else {
                Answer(request, None);
            }
        } else if (event.type == eventBase + XFixesSelectionNotify && !kept.empty()) {
            // The clipboard's owner has gone: what it handed over is served now.
            XSetSelectionOwner(display, clipboard, window, CurrentTime);
        }
    }
}
