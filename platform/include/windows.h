// The subset of the classic Windows API that ORVELLE calls, as our layer
// provides it on Linux. On Windows the program includes the SDK's own header
// instead, so everything here keeps the documented names, values and
// meanings; nothing the program may use exists only here.
//
// Widths follow the 16-bit API where the program relies on them: POINT has
// 16-bit coordinates (the layout Polygon takes), LPARAM is 32 bits whose
// halves are the 16-bit values the handlers unpack, and WM_COMMAND's id is
// the low, unsigned 16-bit half of wParam.
#ifndef ORVELLE_PLATFORM_WINDOWS_H
#define ORVELLE_PLATFORM_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
#define PASCAL

#ifndef NULL
#define NULL 0
#endif
#define FALSE 0
#define TRUE 1

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef int32_t LONG;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;

// These three are 32 bits wide even where pointers are 64, so a message can carry numbers, flags
// or packed halves but not a pointer; UINT_PTR below is the type with a pointer's width.
typedef uint32_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef DWORD COLORREF;

// Handles are distinct pointer types, so that mixing them up does not compile.
#define ORVELLE_DECLARE_HANDLE(name)                                                               \
    struct name##__;                                                                               \
    typedef struct name##__* name
// HWND becomes a pointer to struct HWND__, which this header leaves undefined, so code that uses
// the header can copy, compare and pass a handle but not look inside it.
ORVELLE_DECLARE_HANDLE(HWND);
ORVELLE_DECLARE_HANDLE(HDC);
ORVELLE_DECLARE_HANDLE(HMENU);
ORVELLE_DECLARE_HANDLE(HICON);
ORVELLE_DECLARE_HANDLE(HINSTANCE);
ORVELLE_DECLARE_HANDLE(HACCEL);
ORVELLE_DECLARE_HANDLE(HBITMAP);
ORVELLE_DECLARE_HANDLE(HBRUSH);
ORVELLE_DECLARE_HANDLE(HPEN);
#undef ORVELLE_DECLARE_HANDLE
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef uintptr_t UINT_PTR;

#define LOBYTE(w) ((BYTE)((w)&0xFF))
// The result is unsigned. A coordinate of -5 comes out as 65531 and has to be cast to a signed
// 16-bit type before it is used.
#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
// Converting to DWORD first keeps the shift on an unsigned value; 0xFFFE0003 gives 0xFFFE, which
// is -2 once cast to int16_t.
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
// Each half is cut to 16 bits before it is widened; otherwise the sign bits of a negative low half
// would overwrite the high one. MAKELONG(-2, 3) is 0x0003FFFE.
#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. The pixels that
// layer::ReadBitmap returns have red in the third byte instead, so a COLORREF cannot be compared
// with them directly.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
// Stores a 16-bit number in the pointer itself. The result points at no string, so test a name
// with IS_INTRESOURCE before reading it as one.
#define MAKEINTRESOURCE(i) ((LPSTR)(uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

// Narrower than a RECT's fields: copying a corner outside -32768 to 32767 into a POINT loses its
// upper bits.
typedef struct tagPOINT {
    int16_t x;
    int16_t y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT, *LPRECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, WNDCLASSA;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ENDSESSION 0x0016
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_USER 0x0400

// WM_SIZE types.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// lParam of WM_QUERYENDSESSION and WM_ENDSESSION: why the session ends.
#define ENDSESSION_CRITICAL 0x40000000
// Bit 31 makes an LPARAM holding it negative, and the flags can be combined, so test with & rather
// than by sign or equality.
#define ENDSESSION_LOGOFF 0x80000000

// Mouse key state in wParam.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// Virtual keys the layer reports in WM_KEYDOWN.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// The cast turns the bit pattern into the lowest int, a value no real position would use.
#define CW_USEDEFAULT ((int)0x80000000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWDEFAULT 10

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

// Menus.
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
// The zero-valued names here are for the reader: no bit marks an item as unchecked or enabled,
// just the absence of MF_CHECKED, or of MF_GRAYED and MF_DISABLED.
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000

// Accelerator flags.
#define FVIRTKEY 0x01
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// Message boxes.
#define MB_OK 0x0000
#define MB_ICONINFORMATION 0x0040
#define IDOK 1

// Clipboard formats.
#define CF_BITMAP 2

// Stock objects.
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// Raster operations and fill modes.
#define SRCCOPY 0x00CC0020
#define PATCOPY 0x00F00021
#define BLACKNESS 0x00000042
#define ALTERNATE 1
#define WINDING 2

// Cursors.
#define IDC_ARROW MAKEINTRESOURCE(32512)

// The program's entry, called by the layer's main() as Windows calls it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR cmdLine, int cmdShow);

// Window management (USER).
UINT WINAPI RegisterClass(const WNDCLASS* wc);
HWND WINAPI CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI ShowWindow(HWND window, int cmdShow);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI IsWindow(HWND window);
LRESULT WINAPI DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND WINAPI SetCapture(HWND window);
BOOL WINAPI ReleaseCapture(void);
HWND WINAPI GetCapture(void);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
BOOL WINAPI IsWindowEnabled(HWND window);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
// Must be paired with EndPaint. It also clears the window's invalid area; a WM_PAINT handler that
// skips it is sent WM_PAINT again and again.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);

// Messages and timers.
BOOL WINAPI PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// In the Windows API this returns 0 for WM_QUIT and -1 on error, so a loop that tests for nonzero
// would run on after an error.
BOOL WINAPI GetMessage(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Call it before DispatchMessage: it makes the WM_CHAR that follows a WM_KEYDOWN, and without it
// no typed characters arrive.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessage(const MSG* msg);
void WINAPI PostQuitMessage(int exitCode);
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

// Resources, menus, accelerators.
HICON WINAPI LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursor(HINSTANCE instance, LPCSTR name);
HMENU WINAPI LoadMenu(HINSTANCE instance, LPCSTR name);
// The submenu belongs to its parent and goes with it on DestroyMenu, so it is not destroyed
// separately.
HMENU WINAPI GetSubMenu(HMENU menu, int position);
DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT flags);
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT* rect);
HACCEL WINAPI LoadAccelerators(HINSTANCE instance, LPCSTR name);
// Nonzero means the key was turned into a command; the loop must then skip TranslateMessage and
// DispatchMessage, or the key acts twice.
int WINAPI TranslateAccelerator(HWND window, HACCEL table, LPMSG msg);
int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Clipboard.
BOOL WINAPI OpenClipboard(HWND owner);
BOOL WINAPI EmptyClipboard(void);
// On success the clipboard owns the handle, so the caller must not delete the bitmap afterwards.
HANDLE WINAPI SetClipboardData(UINT format, HANDLE data);
HANDLE WINAPI GetClipboardData(UINT format);
BOOL WINAPI CloseClipboard(void);

// GDI.
HGDIOBJ WINAPI GetStockObject(int object);
// Returns the object that was selected before. Put it back before deleting yours, since an object
// still selected in a DC is not to be deleted.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
int WINAPI SetPolyFillMode(HDC dc, int mode);
BOOL WINAPI Polygon(HDC dc, const POINT* points, int count);
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                   DWORD rop);

// Profile (INI) files (KERNEL).
UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file);
BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

#ifdef __cplusplus
}
#endif

#endif
