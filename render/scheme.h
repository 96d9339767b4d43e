// Making a colour scheme current: the id, the menu's check mark, the shade
// table.
#pragma once

#include <windows.h>

// id: a scheme's command id, 101 to 114. The new colours show from the next
// rendered frame; nothing is redrawn here.
void SelectScheme(WORD id);
