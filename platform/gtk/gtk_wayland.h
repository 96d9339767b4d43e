// The GTK backend's Wayland path: the window as a layer surface
// (wlr-layer-shell, through gtk-layer-shell), on compositors that offer it.
//
// Plain Wayland lets no client place its own window; a layer surface on the
// top layer, anchored at its output's top-left corner with margins equal to
// its place, is placed exactly, stays above ordinary windows, has no title
// bar and is never tiled. So the layer's rectangles keep their meaning: the
// outer rectangle in the output layout's pixels (what GDK's monitors give),
// frame included. What Wayland lacks, and what stands in for it here:
// - No global pointer positions: a layer surface hears its pointer relative
//   to itself. Events are given root positions from where the compositor
//   has actually put the surface (see gtk_wayland_place.cpp for how that is known
//   event by event), so gtk_input.cpp works as on X11.
// - No window manager to move or resize it: the core does both, the
//   backend sets margins and size.
// - A surface lives on one output: a drag may carry it partly beyond its
//   output; when the drag ends it becomes a surface of the output it is
//   mostly on.
// Everything here is compiled only with gtk-layer-shell (ORVELLE_LAYER_SHELL);
// without it these functions say "no" and the X11 path is all there is.
#pragma once

#include "gtk_backend.h"

#include <deque>
#include <utility>
#include <vector>

#if ORVELLE_LAYER_SHELL
struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
#endif

namespace layer {

// Which display the program opens: sets GDK_BACKEND before GTK starts.
// A GDK_BACKEND the user chose wins; else a Wayland session whose compositor
// offers layer-shell gets the Wayland path, and any other session X11
// (through XWayland on Wayland). With ORVELLE_VERBOSE=1 in the environment,
// says on stderr which path it took and why.
void ChooseDisplayPath();

// After gtk_init: true when GDK's display is Wayland with layer-shell, and
// the Wayland path is set up for it (its event filter installed). False for
// any other display; for a Wayland display without layer-shell it also says
// on stderr why the program cannot show its window there.
bool OpenWaylandPath();

// After Open, on the Wayland path: a lost connection to the compositor ends
// the session as a lost X display does (the windows are told, the program
// saves, one line on stderr, exit status 1). GDK would end the process at
// once, saving nothing; this watch comes first.
void WatchCompositor(GtkBackend* backend);

// Hooks of GtkBackend for windows on the Wayland path (native->wayland set).
// Before the widget is realized: make it a layer surface at `placed`.
void MakeLayerSurface(GtkBackend::Native* native, NativeRect placed);
void DestroyLayerSurface(GtkBackend::Native* native);
// The core moved or resized the window (native->outer is still the old one).
void MoveLayerSurface(GtkBackend::Native* native, NativeRect outer);
// The pointer capture ended: a drag is over.
void SettleLayerSurface(GtkBackend::Native* native);
// Shows `area` of `image` (the window's, its Presenter's) at the next frame.
void PaintLayerSurface(GtkBackend::Native* native, cairo_surface_t* image, NativeRect area);

// Root positions of pointer events on a layer surface that the program
// itself moves while a button is held (a drag, a resize by the frame).
// Compositors differ in what surface-local means then: most give positions
// from where the surface is when the event is made (Live); sway keeps them
// from where it was when the button went down (Pressed), so that the same
// motion would be counted twice if taken the other way. Which one the
// compositor does is found from the drag itself (FramesOf), and holds for
// the rest of the run; until then, and while the surface has not moved,
// both readings are the same.
class PointerFrames {
  public:
    enum class Mode { Unknown, Live, Pressed };
    Mode mode() const { return mode_; }
    void Decide(Mode mode) {
        if (mode_ == Mode::Unknown) {
            mode_ = mode;
        }
    }
    // A button went down with none held, the surface placed at placedX,
    // placedY by the compositor.
    void Press(int placedX, int placedY);
    void Release() { held_ = false; }
    // The root position of an event at x, y relative to the surface, made
    // while the surface was placed at placedX, placedY.
    void Root(int placedX, int placedY, double x, double y, double* rootX, double* rootY) const;

  private:
    Mode mode_ = Mode::Unknown;
    bool held_ = false;
    int pressX_ = 0, pressY_ = 0; // the surface's place at the press
};

// Which reading one event of a drag shows: the pointer at x, y on the
// surface, which it grabbed at grabX, grabY; the cursor has moved by
// motionX, motionY since the press (the sum of the compositor's relative
// motion events) and the surface by movedX, movedY (as the compositor had
// it when it made the event). Unknown while the surface has not moved or
// neither reading fits (the cursor held at the layout's edge, where the
// motion goes on but the cursor does not).
PointerFrames::Mode FramesOf(double x, double y, double grabX, double grabY, double motionX,
                             double motionY, int movedX, int movedY);

// A modal box of a layer surface, before it is shown: a layer surface of
// its own (an ordinary window would open below the top layer, where the
// compositor tiles it), centred on its owner as on X11 and kept on the
// owner's output, with the keyboard while it is open.
void MakeLayerDialog(GtkWindow* dialog, GtkBackend::Native* owner);

// The output a rectangle belongs to: the one it overlaps most; when it
// overlaps none, the one whose centre is nearest its centre. -1 without
// outputs.
int OutputOf(NativeRect outer, const std::vector<NativeRect>& outputs);

// Between the path's own files: gtk_wayland_open.cpp (which display, the
// opening, the compositor watch), gtk_wayland_place.cpp (placement, the
// pointer probe and the event filter, dialogs) and gtk_wayland_present.cpp
// (frames and visibility).

// The name messages and layer namespaces go by: GLib's program name.
const char* ProgramName();

#if ORVELLE_LAYER_SHELL

// What a window on the Wayland path needs beyond what X11 needs.
struct WaylandSurface {
    int output = -1;       // index of the GDK monitor it is a surface of
    NativeRect outputRect; // that output, layout pixels
    int placedX = 0;       // top-left as the compositor has it, layout pixels
    int placedY = 0;       // (for events as GDK hands them out)
    int wireX = 0;         // the same for events as they come off the wire,
    int wireY = 0;         // before GDK queues them
    bool moving = false;   // a move committed, its marker not yet seen
    int movingX = 0, movingY = 0;
    unsigned movingMark = 0;
    bool queued = false; // the place asked for while a move was in flight
    int queuedX = 0, queuedY = 0;
    // The root position of the pointer's last motion or enter on it, and
    // its surface-local one.
    bool pointerKnown = false;
    double pointerX = 0, pointerY = 0;
    double localX = 0, localY = 0;
    guint32 pointerTime = 0;
    bool buttonsHeld = false;
    // The positions of the compositor's last few enters, as the probe saw
    // them off the wire, that GDK has not yet handed out.
    std::deque<std::pair<double, double>> wireEnters;
    wl_callback* sync = nullptr;
    // Whether it can be seen: a frame callback asked with each new frame,
    // which the compositor answers only while the surface is shown.
    wl_callback* seen = nullptr;
    guint unseenTimer = 0; // no answer within kUnseenMs: hidden
    bool hidden = false;
    // The frames: a sub-surface of GDK's, with buffers of our own.
    wl_surface* frames = nullptr;
    wl_subsurface* framesRole = nullptr;
    std::vector<struct ShmBuffer*> buffers;
    GtkBackend::Native* native = nullptr;
};

// One buffer of a surface's frames, in shared memory of its own; `stale` is
// what changed in the image since this buffer last took a copy of it.
struct ShmBuffer {
    WaylandSurface* owner = nullptr;
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;
    size_t bytes = 0;
    int width = 0, height = 0;
    bool busy = false; // attached, and not yet released by the compositor
    NativeRect stale = {0, 0, 0, 0};
};

// gtk_wayland_place.cpp: the probe, started as the path opens (it also binds
// gShm and gSubcompositor), and the filter every GDK event passes.
void StartProbe();
void FilterEvent(GdkEvent* event, gpointer);

// gtk_wayland_present.cpp: the globals the frames are made with, and the
// frames' end with their surface.
extern wl_shm* gShm;
extern wl_subcompositor* gSubcompositor;
void DestroyFrames(WaylandSurface* s);

#endif

} // namespace layer
