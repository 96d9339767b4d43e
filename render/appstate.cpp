// The one AppState record and its initial values: a 400 x 400 frame at the
// screen's origin in "Mercury", animating.
#include "appstate.h"

#include "scheme_ids.h"

AppStateRecord AppState = {
    NULL,        // frameBitmap
    400,         // frameWidth
    400,         // frameHeight
    0,           // windowLeft
    0,           // windowTop
    IDM_MERCURY, // schemeId
    1,           // animating
    0,           // grabX
    0,           // grabY
    NULL,        // popupMenu
};
