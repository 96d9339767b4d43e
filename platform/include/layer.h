// The layer's own interface, beside <windows.h>: what tests and the program's
// entry need and Windows has no call for.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace layer {

class Backend;
struct ResourceTable;

// Live GDI objects (brushes, pens, bitmaps, DCs) and menus created and not
// yet freed; stock objects are not counted.
size_t LiveObjectCount();

// A bitmap's size and pixels (0x00RRGGBB, rows top to bottom), in device
// pixels: S times its size in each direction for a bitmap of scale S (see
// CreateCompatibleBitmap); false for a handle that is no live bitmap.
bool ReadBitmap(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels);

// Runs WinMain as Windows would start the program: an instance handle, no
// previous instance (or one, when another run of the program is still on),
// no command line, the given show command. Returns WinMain's result, once
// the run has ended as a task ends: its windows and classes, and the menus
// and GDI objects it made and still held, are gone (the bitmap it gave the
// clipboard stays).
int RunProgram(Backend* backend, const ResourceTable* resources, int cmdShow);

} // namespace layer
