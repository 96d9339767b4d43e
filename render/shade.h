// Colour schemes and the shade table the faces take their colours from.
// Start reading at BuildShadeTable in shade.cpp. Nothing here touches the
// platform; SelectScheme (scheme.h) makes a scheme current.
#ifndef ORVELLE_RENDER_SHADE_H
#define ORVELLE_RENDER_SHADE_H

#include "extended.h"
#include "scheme_ids.h"

#define SCHEME_COUNT (IDM_LAST_SCHEME - IDM_FIRST_SCHEME + 1)
#define SHADE_ROWS 256  // brightness: 0 edge-on, 255 turned straight at the viewer
#define SHADE_COLUMNS 8 // depth tint: 0 for the nearest faces, 7 the farthest

struct SchemeColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

struct ShadeCell {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

// Base colours of the schemes, indexed by command id - IDM_FIRST_SCHEME.
extern const SchemeColor SchemeColors[SCHEME_COUNT];

// The shade table of the current scheme, rows one after another; all zero
// until the first BuildShadeTable.
extern ShadeCell ShadeTable[SHADE_ROWS][SHADE_COLUMNS];

// Rebuilds the whole ShadeTable from a base colour: rows from a dim grey
// through the base colour (row 128) to a near-white highlight, each in eight
// tints fading towards a dark value.
void BuildShadeTable(unsigned char red, unsigned char green, unsigned char blue);
// The same with a given evaluation of the highlight blend (BuildShadeTable
// takes BlendEmulated; the tests also build with their long double oracle).
void BuildShadeTableWith(BlendFunction blend, unsigned char red, unsigned char green,
                         unsigned char blue);

#endif
