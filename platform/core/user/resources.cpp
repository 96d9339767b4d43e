// The resource table the program's entry installs (generated from its
// resource script by orvelle_rcc), and the lookup LoadIcon, LoadMenu and
// LoadAccelerators make in it.
#include "resource_table.h"

namespace layer {
namespace {

const ResourceTable* installedResources = nullptr;

bool SameNameIgnoringCase(const char* a, const char* b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (; *a && *b; ++a, ++b) {
        if (upper(*a) != upper(*b)) {
            return false;
        }
    }
    return *a == *b;
}

// "#101" names the resource numbered 101, as in Windows' resource calls.
bool ParseNumberName(const char* name, uint16_t* id) {
    if (name[0] != '#' || name[1] == '\0') {
        return false;
    }
    unsigned value = 0;
    for (const char* c = name + 1; *c; ++c) {
        if (*c < '0' || *c > '9' || value > 0xFFFF) {
            return false;
        }
        value = value * 10 + (*c - '0');
    }
    *id = static_cast<uint16_t>(value);
    return value <= 0xFFFF;
}

} // namespace

void InstallResources(const ResourceTable* table) {
    installedResources = table;
}

const Resource* FindResource(ResourceType type, LPCSTR name) {
    if (installedResources == nullptr || name == nullptr) {
        return nullptr;
    }
    uint16_t id = 0;
    bool numbered = IS_INTRESOURCE(name) || ParseNumberName(name, &id);
    if (IS_INTRESOURCE(name)) {
        id = LOWORD(reinterpret_cast<uintptr_t>(name));
    }
    for (size_t i = 0; i < installedResources->count; ++i) {
        const Resource& r = installedResources->resources[i];
        if (r.type != type) {
            continue;
        }
        if (numbered ? r.name == nullptr && r.id == id
                     : r.name != nullptr && SameNameIgnoringCase(r.name, name)) {
            return &r;
        }
    }
    return nullptr;
}

} // namespace layer
