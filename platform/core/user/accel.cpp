// Accelerator tables: LoadAccelerators and TranslateAccelerator.
//
// Character entries match WM_CHAR and WM_SYSCHAR by exact, case-sensitive
// character code: Ctrl and Shift already shaped the character (Ctrl+C is 3),
// so only Alt is compared: an entry with FALT matches only while Alt is held
// (WM_SYSCHAR, lParam bit 29), one without only while it is not. Virtual-key
// entries (FVIRTKEY) match WM_KEYDOWN and WM_SYSKEYDOWN by key and all of
// Alt, Ctrl and Shift. A key message never matches a character entry.
#include "resource_table.h"
#include "internal.h"

#include <vector>

namespace layer {
namespace {

std::vector<const Resource*> gTables; // HACCEL n is gTables[n - 1]

const Resource* LookupTable(HACCEL table) {
    auto n = reinterpret_cast<uintptr_t>(table);
    return n >= 1 && n <= gTables.size() ? gTables[n - 1] : nullptr;
}

bool Matches(const AccelEntry& e, const MSG& msg) {
    bool alt = msg.message == WM_SYSCHAR || msg.message == WM_SYSKEYDOWN ||
               (static_cast<DWORD>(msg.lParam) & (1u << 29));
    if (((e.flags & FALT) != 0) != alt) {
        return false;
    }
    if (!(e.flags & FVIRTKEY)) {
        return (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) && msg.wParam == e.key;
    }
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) {
        return false;
    }
    return msg.wParam == e.key && ((e.flags & FCONTROL) != 0) == KeyHeld(VK_CONTROL) &&
           ((e.flags & FSHIFT) != 0) == KeyHeld(VK_SHIFT);
}

} // namespace
} // namespace layer

using namespace layer;

HACCEL WINAPI LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    const Resource* resource = FindResource(ResourceType::Accelerators, name);
    if (!resource) {
        return nullptr;
    }
    for (size_t i = 0; i < gTables.size(); ++i) {
        if (gTables[i] == resource) {
            return reinterpret_cast<HACCEL>(i + 1);
        }
    }
    gTables.push_back(resource);
    return reinterpret_cast<HACCEL>(gTables.size());
}

// A match sends WM_COMMAND (high word 1: from an accelerator) to `window`.
int WINAPI TranslateAccelerator(HWND window, HACCEL table, LPMSG msg) {
    const Resource* resource = LookupTable(table);
    if (!resource || !msg || !IsWindow(window)) {
        return 0;
    }
    auto entries = static_cast<const AccelEntry*>(resource->data);
    for (size_t i = 0; i < resource->count; ++i) {
        if (Matches(entries[i], *msg)) {
            SendMessage(window, WM_COMMAND, static_cast<WPARAM>(MAKELONG(entries[i].command, 1)),
                        0);
            return 1;
        }
    }
    return 0;
}
