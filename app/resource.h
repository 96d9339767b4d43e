// Ids shared by the resource script (orvelle.rc) and the code. Plain
// #defines only: windres and our resource compiler read this file too.
#ifndef ORVELLE_RESOURCE_H
#define ORVELLE_RESOURCE_H

// The application icon.
#define IDI_ORVELLE 101

// Colour schemes: the "Planet" items carry 101 to 109; 110 to 114 have
// colours but no item. 102 ("Mercury") is the default.
#define IDM_MOON 101
#define IDM_MERCURY 102
#define IDM_MARS 103
#define IDM_JUPITER 104
#define IDM_VENUS 105
#define IDM_URANUS 106
#define IDM_NEPTUNE 107
#define IDM_PLUTO 108
#define IDM_SATURN 109
#define IDM_FIRST_SCHEME 101
#define IDM_LAST_SCHEME 114

// Commands of the popup menu and the accelerators.
#define IDM_QUIT 4002
#define IDM_COPY 4003
#define IDM_INFO 4004

#endif
