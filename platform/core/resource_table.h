// Resources as the build-time resource compiler (platform/rc) emits them from
// a resource script, and as LoadIcon, LoadMenu and LoadAccelerators read them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace layer {

enum class ResourceType { Icon, Menu, Accelerators };

// One menu item in pre-order: a POPUP is followed by its items at depth + 1.
struct MenuEntry {
    uint8_t depth;
    uint16_t flags; // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED
    uint16_t id;    // command id; 0 for POPUP and SEPARATOR
    const char* text;
};

struct AccelEntry {
    uint16_t key;  // character code, or virtual key with FVIRTKEY
    uint8_t flags; // FVIRTKEY, FSHIFT, FCONTROL, FALT
    uint16_t command;
};

struct Resource {
    ResourceType type;
    const char* name; // upper-cased name, or nullptr for a numbered resource
    uint16_t id;      // the number, when name is nullptr
    const void* data; // MenuEntry[], AccelEntry[] or the .ico file's bytes
    size_t count;     // entries, or bytes for an icon
};

struct ResourceTable {
    const Resource* resources;
    size_t count;
};

// Installs the resources LoadIcon, LoadMenu and LoadAccelerators search.
void InstallResources(const ResourceTable* table);

} // namespace layer

namespace layer {
// The installed resource of that type named `name` (a string, matched
// case-insensitively, or MAKEINTRESOURCE(id)); nullptr when there is none.
const Resource* FindResource(ResourceType type, LPCSTR name);
} // namespace layer
