// The colour schemes' command ids, 101 to 114: the "Planet" items of the
// popup menu carry 101 to 109, and the renderer keeps a base colour for
// every id (SchemeColors, shade.h); 110 to 114 have colours but no item.
// The resource script reads this file through app/resource.h, so plain
// #defines only: windres and our resource compiler read it too.
#ifndef ORVELLE_RENDER_SCHEME_IDS_H
#define ORVELLE_RENDER_SCHEME_IDS_H

#define IDM_MOON 101
#define IDM_MERCURY 102 // the scheme of a first start
#define IDM_MARS 103
#define IDM_JUPITER 104
#define IDM_VENUS 105
#define IDM_URANUS 106
#define IDM_NEPTUNE 107
#define IDM_PLUTO 108
#define IDM_SATURN 109

#define IDM_FIRST_SCHEME IDM_MOON
#define IDM_LAST_PLANET IDM_SATURN // the last scheme with a menu item
#define IDM_LAST_SCHEME 114

#endif
