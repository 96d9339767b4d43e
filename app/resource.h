// Ids shared by the resource script (orvelle.rc) and the code. Plain
// #defines only: windres and our resource compiler read this file too.
#ifndef ORVELLE_RESOURCE_H
#define ORVELLE_RESOURCE_H

// The application icon.
#define IDI_ORVELLE 101

// The colour schemes' ids (the "Planet" items), which are the renderer's.
#include "../render/scheme_ids.h"

// Commands of the popup menu and the accelerators.
#define IDM_QUIT 4002
#define IDM_COPY 4003
#define IDM_INFO 4004

#endif
