// Resources for layer tests that need a menu to load and no more: one menu,
// "MENU", a popup holding one item (command 101).
#pragma once

#include <resource_table.h>

#include <iterator>

inline const layer::MenuEntry kOneMenuEntries[] = {{0, MF_POPUP, 0, "&Popup"}, {1, 0, 101, "Moon"}};
inline const layer::Resource kOneMenuResources[] = {
    {layer::ResourceType::Menu, "MENU", 0, kOneMenuEntries, std::size(kOneMenuEntries)}};
inline const layer::ResourceTable kOneMenu = {kOneMenuResources, std::size(kOneMenuResources)};
