// Frames and visibility on the Wayland path: buffers of our own on a
// sub-surface of GDK's, and the frame callbacks that tell whether the surface
// can be seen; gtk_wayland.h says what the path is for.
#include "gtk_wayland.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#if ORVELLE_LAYER_SHELL
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

namespace layer {

#if ORVELLE_LAYER_SHELL

// For the surface the frames are shown on (see Presenting, below).
wl_shm* gShm = nullptr;
wl_subcompositor* gSubcompositor = nullptr;

// Visibility. Wayland tells a client nothing of what covers it (a
// fullscreen window over the top layer, an output turned off), but a
// compositor answers a surface's frame callbacks only while it shows the
// surface. So each present asks for one (on GDK's next commit, the one that
// shows the frame); an answer that has not come within kUnseenMs means the
// surface is hidden, and the request is committed at once, to be answered
// when it shows again. Both changes reach the backend as the visibility
// events X11 sends, so the core stops and resumes painting as it does there.
namespace {

using Native = GtkBackend::Native;

constexpr guint kUnseenMs = 1000;

void SendVisibility(Native* native, bool hidden) {
    WaylandSurface* s = native->wayland;
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (s->hidden == hidden || !window) {
        return;
    }
    s->hidden = hidden;
    GdkEvent* event = gdk_event_new(GDK_VISIBILITY_NOTIFY);
    event->visibility.window = GDK_WINDOW(g_object_ref(window));
    event->visibility.send_event = TRUE;
    event->visibility.state = hidden ? GDK_VISIBILITY_FULLY_OBSCURED : GDK_VISIBILITY_UNOBSCURED;
    gdk_display_put_event(gdk_window_get_display(window), event);
    gdk_event_free(event);
}

void OnSeen(void* data, wl_callback* callback, uint32_t) {
    auto* s = static_cast<WaylandSurface*>(data);
    wl_callback_destroy(callback);
    s->seen = nullptr;
    if (s->unseenTimer) {
        g_source_remove(s->unseenTimer);
        s->unseenTimer = 0;
    }
    SendVisibility(s->native, false);
}

const wl_callback_listener kSeenListener = {OnSeen};

gboolean OnUnseen(gpointer data) {
    auto* s = static_cast<WaylandSurface*>(data);
    s->unseenTimer = 0;
    GdkWindow* window = gtk_widget_get_window(s->native->widget);
    if (s->frames) {
        wl_surface_commit(s->frames);
    } else if (window) {
        wl_surface_commit(gdk_wayland_window_get_wl_surface(window));
    }
    SendVisibility(s->native, true);
    return G_SOURCE_REMOVE;
}

void AskSeen(Native* native, wl_surface* surface) {
    WaylandSurface* s = native->wayland;
    if (s->seen) {
        return;
    }
    s->seen = wl_surface_frame(surface);
    wl_callback_add_listener(s->seen, &kSeenListener, s);
    s->unseenTimer = g_timeout_add(kUnseenMs, OnUnseen, s);
}

// Presenting. GDK would draw each frame into a shared-memory buffer of its
// own, a new one whenever the compositor still holds the last (a renderer
// that reads buffers as it composites, as pixman does, holds the one shown
// until the next replaces it): 640 kB mapped, painted whole from the image,
// and unmapped again, ten times a second at 400 x 400. Instead the frames
// go to a sub-surface above GDK's (desynchronized, taking no input, so
// pointer events still reach GDK's surface), with buffers of our own that
// live as long as the image's size: a frame copies into a buffer the
// compositor has given back only the rows and columns that changed since
// that buffer's last frame, and damages only what changed since the one
// shown. (The image itself cannot be the buffer: the core draws into it
// whenever it paints, and a buffer must not change while the compositor
// holds it.) Two buffers take turns; a third is made only while both are
// held. Where there is no sub-compositor or shared memory, GDK draws.
constexpr size_t kMostBuffers = 3;

NativeRect Union(NativeRect a, NativeRect b) {
    if (a.width <= 0 || a.height <= 0) {
        return b;
    }
    if (b.width <= 0 || b.height <= 0) {
        return a;
    }
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

void FreeBuffer(ShmBuffer* b) {
    wl_buffer_destroy(b->buffer);
    munmap(b->pixels, b->bytes);
    delete b;
}

void OnBufferRelease(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnBufferRelease};

ShmBuffer* MakeBuffer(WaylandSurface* s, int width, int height) {
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    int fd = memfd_create("orvelle-frame", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(gShm, fd, static_cast<int32_t>(bytes));
    auto* b = new ShmBuffer;
    b->owner = s;
    b->buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool); // the buffer keeps the memory
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBufferListener, b);
    b->pixels = static_cast<uint32_t*>(pixels);
    b->bytes = bytes;
    b->width = width;
    b->height = height;
    b->stale = {0, 0, width, height}; // all of it, the first time
    return b;
}

void DropBuffers(WaylandSurface* s) {
    for (ShmBuffer* b : s->buffers) {
        FreeBuffer(b); // a held one too: the compositor keeps its contents
    }
    s->buffers.clear();
}

// The sub-surface, made on the first frame; false where it cannot be.
bool EnsureFrames(WaylandSurface* s, wl_surface* parent) {
    if (s->frames) {
        return true;
    }
    if (!gShm || !gSubcompositor) {
        return false;
    }
    wl_compositor* compositor = gdk_wayland_display_get_wl_compositor(gdk_display_get_default());
    s->frames = wl_compositor_create_surface(compositor);
    s->framesRole = wl_subcompositor_get_subsurface(gSubcompositor, s->frames, parent);
    wl_subsurface_set_desync(s->framesRole);
    wl_region* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(s->frames, none);
    wl_region_destroy(none);
    wl_surface_commit(parent); // the sub-surface's place is the parent's state
    return true;
}

// Brings `b` up to date from `image` (of its size), its stale part copied,
// and marks it the compositor's until it gives it back.
void CopyStale(ShmBuffer* b, cairo_surface_t* image) {
    int width = b->width, height = b->height;
    NativeRect c = b->stale;
    int left = std::max(0, c.x), top = std::max(0, c.y);
    int right = std::min(width, c.x + c.width), bottom = std::min(height, c.y + c.height);
    cairo_surface_flush(image);
    const unsigned char* from = cairo_image_surface_get_data(image);
    size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(image));
    for (int y = top; y < bottom; ++y) {
        std::memcpy(b->pixels + static_cast<size_t>(y) * width + left,
                    from + y * stride + static_cast<size_t>(left) * 4,
                    static_cast<size_t>(right - left) * 4);
    }
    b->stale = {0, 0, 0, 0};
    b->busy = true;
}

// Shows `area` of the image: false when it could not (GDK draws instead).
bool PresentFrame(Native* native, cairo_surface_t* image, wl_surface* parent, NativeRect area) {
    WaylandSurface* s = native->wayland;
    if (!image || cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24 ||
        !EnsureFrames(s, parent)) {
        return false;
    }
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    if (!s->buffers.empty() && (s->buffers[0]->width != width || s->buffers[0]->height != height)) {
        DropBuffers(s);
    }
    for (ShmBuffer* b : s->buffers) {
        b->stale = Union(b->stale, area);
    }
    ShmBuffer* chosen = nullptr;
    for (ShmBuffer* b : s->buffers) {
        if (!b->busy && (!chosen || b->stale.width * b->stale.height <
                                        chosen->stale.width * chosen->stale.height)) {
            chosen = b;
        }
    }
    if (!chosen && s->buffers.size() < kMostBuffers) {
        chosen = MakeBuffer(s, width, height);
        if (!chosen) {
            return false;
        }
        s->buffers.push_back(chosen);
    }
    if (!chosen) {
        return true; // all held: the next frame brings this one's change too
    }
    CopyStale(chosen, image);
    // The image is in device pixels, the output's scale of them per surface
    // pixel; a buffer of another size than that allows (a frame made just
    // before the scale changed) is shown at scale 1 until the next.
    int scale = std::max(1, gtk_widget_get_scale_factor(native->widget));
    if (width % scale != 0 || height % scale != 0) {
        scale = 1;
    }
    wl_surface_set_buffer_scale(s->frames, scale);
    wl_surface_attach(s->frames, chosen->buffer, 0, 0);
    // In surface coordinates, rounded outwards: GDK's wl_compositor may be
    // older than damage_buffer.
    int x0 = area.x / scale, y0 = area.y / scale;
    int x1 = (area.x + area.width + scale - 1) / scale;
    int y1 = (area.y + area.height + scale - 1) / scale;
    wl_surface_damage(s->frames, x0, y0, x1 - x0, y1 - y0);
    AskSeen(native, s->frames);
    wl_surface_commit(s->frames);
    return true;
}

} // namespace

void DestroyFrames(WaylandSurface* s) {
    DropBuffers(s);
    if (s->framesRole) {
        wl_subsurface_destroy(s->framesRole);
        wl_surface_destroy(s->frames);
        s->framesRole = nullptr;
        s->frames = nullptr;
    }
}

void PaintLayerSurface(Native* native, cairo_surface_t* image, NativeRect area) {
    GdkWindow* window = gtk_widget_get_window(native->widget);
    if (!window) {
        return;
    }
    wl_surface* surface = gdk_wayland_window_get_wl_surface(window);
    if (!surface || !PresentFrame(native, image, surface, area)) {
        gtk_widget_queue_draw_area(native->widget, area.x, area.y, area.width, area.height);
        if (surface) {
            AskSeen(native, surface); // on GDK's next commit
        }
    }
}

#endif

} // namespace layer
