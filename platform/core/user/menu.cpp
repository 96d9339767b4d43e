// Icons, cursors and menus from the installed resources. A loaded menu is a
// tree of menus, each its own handle and counted as a live object; GetSubMenu
// hands out a child's handle, DestroyMenu frees a menu with its children.
#include "gdi/gdi.h"
#include "resource_table.h"
#include "internal.h"

#include <map>
#include <memory>

namespace layer {
namespace {

struct Menu;

struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;
    HMENU sub = nullptr; // for MF_POPUP
};

struct Menu {
    std::vector<MenuItem> items;
    HINSTANCE task = nullptr; // the task that loaded it
};

std::map<HMENU, std::unique_ptr<Menu>> gMenus;
uintptr_t gNextMenu = 0x20000;

Menu* LookupMenu(HMENU menu) {
    auto it = gMenus.find(menu);
    return it == gMenus.end() ? nullptr : it->second.get();
}

HMENU NewMenu() {
    HMENU handle = reinterpret_cast<HMENU>(gNextMenu += 4);
    auto menu = std::make_unique<Menu>();
    menu->task = ObjectTask();
    gMenus[handle] = std::move(menu);
    AddLiveObject();
    return handle;
}

// Builds the items at `depth` starting at entries[*next]; a POPUP's items
// follow it at depth + 1.
void BuildMenu(HMENU menu, const MenuEntry* entries, size_t count, size_t* next, int depth) {
    while (*next < count && entries[*next].depth == depth) {
        const MenuEntry& e = entries[(*next)++];
        MenuItem item;
        item.text = e.text ? e.text : "";
        item.id = e.id;
        item.flags = e.flags;
        if (e.flags & MF_POPUP) {
            item.sub = NewMenu();
            BuildMenu(item.sub, entries, count, next, depth + 1);
        }
        LookupMenu(menu)->items.push_back(item);
    }
}

// The item with command `id`, depth first through the submenus.
MenuItem* FindCommand(HMENU menu, UINT id) {
    Menu* m = LookupMenu(menu);
    if (!m) {
        return nullptr;
    }
    for (MenuItem& item : m->items) {
        if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == id) {
            return &item;
        }
        if (item.flags & MF_POPUP) {
            if (MenuItem* found = FindCommand(item.sub, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

MenuItem* FindItem(HMENU menu, UINT id, UINT flags) {
    if (!(flags & MF_BYPOSITION)) {
        return FindCommand(menu, id);
    }
    Menu* m = LookupMenu(menu);
    return m && id < m->items.size() ? &m->items[id] : nullptr;
}

} // namespace

MenuView ViewOfMenu(HMENU menu) {
    MenuView view;
    view.flags = MF_POPUP;
    Menu* m = LookupMenu(menu);
    if (!m) {
        return view;
    }
    for (const MenuItem& item : m->items) {
        MenuView child = (item.flags & MF_POPUP) ? ViewOfMenu(item.sub) : MenuView{};
        child.text = item.text;
        child.id = item.id;
        child.flags = item.flags;
        view.children.push_back(std::move(child));
    }
    return view;
}

bool IsMenu(HMENU menu) {
    return LookupMenu(menu) != nullptr;
}

// A menu's submenus were loaded with it, by the same task.
void DestroyMenusOf(HINSTANCE task) {
    std::erase_if(gMenus, [task](const auto& entry) {
        bool ends = task != nullptr && entry.second->task == task;
        if (ends) {
            RemoveLiveObject();
        }
        return ends;
    });
}

} // namespace layer

using namespace layer;

HICON WINAPI LoadIcon(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    const Resource* icon = FindResource(ResourceType::Icon, name);
    if (!icon) {
        return nullptr;
    }
    return RegisterIcon({static_cast<const unsigned char*>(icon->data), icon->count});
}

// The system's arrow, the one cursor a window class here asks for; no
// program has cursor resources, so any other is none.
HCURSOR WINAPI LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (instance || name != IDC_ARROW) {
        return nullptr;
    }
    return ArrowCursorHandle();
}

HMENU WINAPI LoadMenu(HINSTANCE instance, LPCSTR name) {
    (void)instance;
    const Resource* resource = FindResource(ResourceType::Menu, name);
    if (!resource) {
        return nullptr;
    }
    HMENU menu = NewMenu();
    size_t next = 0;
    BuildMenu(menu, static_cast<const MenuEntry*>(resource->data), resource->count, &next, 0);
    return menu;
}

HMENU WINAPI GetSubMenu(HMENU menu, int position) {
    Menu* m = LookupMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
        return nullptr;
    }
    return m->items[position].sub;
}

// Returns the previous check state, or (DWORD)-1 for no such item.
DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT flags) {
    MenuItem* item = FindItem(menu, id, flags);
    if (!item) {
        return static_cast<DWORD>(-1);
    }
    DWORD previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

// A popup item answers its item count in the high byte, as Windows does.
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags) {
    MenuItem* item = FindItem(menu, id, flags);
    if (!item) {
        return static_cast<UINT>(-1);
    }
    UINT state = item->flags;
    if (Menu* sub = LookupMenu(item->sub)) {
        state = (state & 0xFF) | static_cast<UINT>(sub->items.size() << 8);
    }
    return state;
}

BOOL WINAPI DestroyMenu(HMENU menu) {
    Menu* m = LookupMenu(menu);
    if (!m) {
        return FALSE;
    }
    std::vector<MenuItem> items = std::move(m->items);
    gMenus.erase(menu);
    RemoveLiveObject();
    for (const MenuItem& item : items) {
        if (item.sub) {
            DestroyMenu(item.sub);
        }
    }
    return TRUE;
}
