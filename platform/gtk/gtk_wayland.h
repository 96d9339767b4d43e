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
//   has actually put the surface (see gtk_wayland.cpp for how that is known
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
// Shows `area` of native->image at the next frame.
void PaintLayerSurface(GtkBackend::Native* native, NativeRect area);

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

} // namespace layer
