// The settings file "orvelle.ini", section "Prefs": colour scheme, window
// position and window size, read once at start and written once at the end.
#pragma once

#include <windows.h>

// Reads the five keys into AppState; a missing key gives its default.
void LoadSettings(void);
// Writes the scheme and the window's outer rectangle.
void SaveSettings(HWND window);
// The "%d" text of value in one static buffer, valid until the next call.
const char* FormatInt(short value);
