// The frame buffer. Every frame is composed in AppState.frameBitmap and
// reaches the window only through PaintFrame's one BitBlt; a render just
// invalidates the window without erasing, and the class has no background
// brush, so nothing else ever paints the client area.
#include "frame.h"

#include "appstate.h"
#include "faces.h"
#include "scene.h"

void CreateFrameBitmap(HWND window) {
    HDC windowDC = GetDC(window);
    AppState.frameBitmap =
        CreateCompatibleBitmap(windowDC, AppState.frameWidth, AppState.frameHeight);
    ReleaseDC(window, windowDC);
}

void RenderFrame(HWND window) {
    StepSpin();
    HDC windowDC = GetDC(window);
    HDC frameDC = CreateCompatibleDC(windowDC);
    SelectObject(frameDC, AppState.frameBitmap);
    SelectObject(frameDC, GetStockObject(BLACK_BRUSH));
    PatBlt(frameDC, 0, 0, AppState.frameWidth, AppState.frameHeight, PATCOPY);
    DrawFaces(frameDC);
    // Deleting the DC lets go of the bitmap; AppState keeps owning it.
    DeleteDC(frameDC);
    ReleaseDC(window, windowDC);
    InvalidateRect(window, NULL, FALSE);
}

void ResizeFrame(HWND window, WORD width, WORD height) {
    AppState.frameWidth = (short)width;
    AppState.frameHeight = (short)height;
    // No DC holds the old bitmap: every memory DC dies within its call.
    DeleteObject(AppState.frameBitmap);
    CreateFrameBitmap(window);
    RenderFrame(window);
}

void PaintFrame(HWND window) {
    PAINTSTRUCT paint;
    HDC paintDC = BeginPaint(window, &paint);
    HDC frameDC = CreateCompatibleDC(paintDC);
    SelectObject(frameDC, AppState.frameBitmap);
    // The whole frame, whatever the update region; the platform clips.
    BitBlt(paintDC, 0, 0, AppState.frameWidth, AppState.frameHeight, frameDC, 0, 0, SRCCOPY);
    DeleteDC(frameDC);
    EndPaint(window, &paint);
}

// Hands copy to the clipboard; false when the clipboard did not take it.
static BOOL GiveToClipboard(HWND window, HBITMAP copy) {
    if (!OpenClipboard(window)) {
        return FALSE;
    }
    EmptyClipboard();
    BOOL taken = SetClipboardData(CF_BITMAP, copy) != NULL;
    CloseClipboard();
    return taken;
}

void CopyFrameToClipboard(HWND window) {
    HDC windowDC = GetDC(window);
    HDC copyDC = CreateCompatibleDC(windowDC);
    HDC frameDC = CreateCompatibleDC(windowDC);
    HBITMAP copy = CreateCompatibleBitmap(windowDC, AppState.frameWidth, AppState.frameHeight);
    BOOL taken = FALSE;
    if (copy != NULL) {
        SelectObject(frameDC, AppState.frameBitmap);
        SelectObject(copyDC, copy);
        BitBlt(copyDC, 0, 0, AppState.frameWidth, AppState.frameHeight, frameDC, 0, 0, SRCCOPY);
        taken = GiveToClipboard(window, copy);
    }
    DeleteDC(copyDC);
    DeleteDC(frameDC);
    ReleaseDC(window, windowDC);
    // A copy the clipboard did not take is still ours; it can only be
    // deleted now that no DC has it selected.
    if (copy != NULL && !taken) {
        DeleteObject(copy);
    }
}
