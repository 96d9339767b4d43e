// SelectScheme: records the scheme, moves the "Planet" check mark and
// rebuilds the shade table from the scheme's base colour.
#include "scheme.h"

#include "appstate.h"
#include "shade.h"

void SelectScheme(WORD id) {
    AppState.schemeId = id;
    // The items sit in the "Planet" submenu and are found by command id;
    // ids without an item change nothing.
    for (WORD k = IDM_FIRST_SCHEME; k <= IDM_LAST_SCHEME; k++) {
        UINT check = (k == id) ? MF_CHECKED : MF_UNCHECKED;
        CheckMenuItem(AppState.popupMenu, k, MF_BYCOMMAND | check);
    }
    const SchemeColor& base = SchemeColors[id - IDM_FIRST_SCHEME];
    BuildShadeTable(base.red, base.green, base.blue);
}
