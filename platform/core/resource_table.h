// Resources as the build-time resource compiler (platform/rc) emits them from
// a resource script, and as LoadIcon, LoadMenu and LoadAccelerators read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace layer {

enum class ResourceType { Icon, Menu, Accelerators };

// One menu item in pre-order: a POPUP is followed by its items at depth + 1,
// and the first entry after them at depth or less ends the popup. The menu's
// top level is depth 0.
struct MenuEntry {
    uint8_t depth;
    uint16_t flags;   // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED
    uint16_t id;      // command id; 0 for POPUP and SEPARATOR
    const char* text; // as written, with its "&" mnemonics and tabs; "" for SEPARATOR
};

struct AccelEntry {
    uint16_t key;  // character code, or virtual key with FVIRTKEY
    uint8_t flags; // FVIRTKEY, FSHIFT, FCONTROL, FALT; 0x02 (FNOINVERT); none for ASCII
    uint16_t command;
};

struct Resource {
    ResourceType type;
    const char* name; // upper-cased name, or nullptr for a numbered resource
    uint16_t id;      // the number, when name is nullptr
    const void* data; // MenuEntry[], AccelEntry[] or the .ico file's bytes; nullptr if empty
    size_t count;     // entries, or bytes for an icon (a whole .ico: header, directory, images)
};

// In script order; no two resources share a type and a name or number.
struct ResourceTable {
    const Resource* resources;
    size_t count;
};

// Installs the resources LoadIcon, LoadMenu and LoadAccelerators search
// (nullptr removes them). The table is not copied: it must outlive its use.
void InstallResources(const ResourceTable* table);

} // namespace layer

namespace layer {
// The installed resource of that type named `name` (a string, matched
// case-insensitively, MAKEINTRESOURCE(id), or "#id" as Windows allows);
// nullptr when there is none.
const Resource* FindResource(ResourceType type, LPCSTR name);
} // namespace layer
