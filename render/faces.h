// The face renderer: draws the posed star into a device context, far faces
// first, faces turned away skipped, each face one flat colour.
#pragma once

#include <windows.h>

// dc holds the frame bitmap of frameWidth x frameHeight pixels, cleared.
// Sorts Scene's posedFaces in place. Leaves NULL_PEN, WINDING and (once a
// face was drawn) NULL_BRUSH selected.
void DrawFaces(HDC dc);
// qsort comparator over two Face records: -1, 0 or +1 by depth key.
int CompareFaceDepth(const void* a, const void* b);
