// The program's process-wide state: the frame bitmap and its size, the
// window's start position, the current colour scheme, the animation flag,
// the drag offset and the popup menu. One record, AppState, lives for the
// whole process; the settings, the window procedure and the renderer share it.
#pragma once

#include <windows.h>

struct AppStateRecord {
    HBITMAP frameBitmap; // the off-screen frame; owned here, replaced on resize
    // The frame's size in pixels: the window's outer size until the first
    // WM_SIZE, the client size from then on. Stored signed as the settings
    // read them; the renderer takes them as unsigned pixel counts.
    short frameWidth;
    short frameHeight;
    short windowLeft; // screen position the window is created at
    short windowTop;
    WORD schemeId;   // command id of the current colour scheme, 101 to 114
    WORD animating;  // timer ticks render only while non-zero
    short grabX;     // cursor minus the window's top-left corner, screen
    short grabY;     //   pixels, taken when a drag starts
    HMENU popupMenu; // the right-button menu (first submenu of "MYMENU")
};

extern AppStateRecord AppState;
