// SelectScheme: records the scheme, moves the "Planet" check mark and
// rebuilds the shade table from the scheme's base colour.
#include "scheme.h"

#include "appstate.h"
#include "shade.h"

static const WORD kFirstScheme = 101;
static const WORD kLastScheme = 114;

void SelectScheme(WORD id) {
    AppState.schemeId = id;
    // The items sit in the "Planet" submenu and are found by command id;
    // ids without an item change nothing.
    for (WORD k = kFirstScheme; k <= kLastScheme; k++) {
        UINT check = (k == id) ? MF_CHECKED : MF_UNCHECKED;
        CheckMenuItem(AppState.popupMenu, k, MF_BYCOMMAND | check);
    }
    const SchemeColor& base = SchemeColors[id - kFirstScheme];
    BuildShadeTable(base.red, base.green, base.blue);
}
