// The settings file. Every value is a 16-bit signed decimal; the position and
// size keys are read with the default 32767, which therefore stands for
// "missing" whether the key is absent or holds it.
#include "settings.h"

#include <stdio.h>
#include <string.h>

#include "appstate.h"
#include "resource.h"

static const char kFile[] = "orvelle.ini";
static const char kSection[] = "Prefs";
static const short kMissing = 32767;

// The settings file: the bare name, which the profile functions keep in the
// platform's Windows directory. Today's Windows no longer lets a user write
// there and redirects such writes only for 32-bit programs, so a 64-bit build
// would silently lose every save: there the file, under the same name, lives
// in the user's roaming application data folder instead.
//
// This is the program's only platform #ifdef. A layer call would be no
// better: on Linux the bare name already lands in the user's own folder
// ($XDG_CONFIG_HOME). A SHGetFolderPath in the layer would make the program
// pass a full path there too, and the profile functions' own reports of a
// folder that cannot be had (no home, a file in its way) would have to be
// made a second time, in that call.
#ifdef _WIN32
#include <shlobj.h>
static const char* SettingsFile(void) {
    static char path[MAX_PATH + sizeof kFile + 1];
    if (path[0]) {
        return path;
    }
    if (SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, path) == S_OK) {
        strcat(path, "\\");
        strcat(path, kFile);
    } else {
        strcpy(path, kFile);
    }
    return path;
}
#else
static const char* SettingsFile(void) {
    return kFile;
}
#endif

// One key as a 16-bit signed value.
static short ReadKey(const char* key, int defaultValue) {
    return (short)GetPrivateProfileInt(kSection, key, defaultValue, SettingsFile());
}

void LoadSettings(void) {
    // "ColorID" is the scheme's offset from the first one; only the nine
    // menu schemes come back, anything else gives "Mercury".
    short colorId = ReadKey("ColorID", IDM_MERCURY - IDM_FIRST_SCHEME);
    bool planet = colorId >= 0 && colorId <= IDM_LAST_PLANET - IDM_FIRST_SCHEME;
    AppState.schemeId = planet ? IDM_FIRST_SCHEME + colorId : IDM_MERCURY;

    short top = ReadKey("Top", kMissing);
    AppState.windowTop = top < kMissing ? top : 0;
    short left = ReadKey("Left", kMissing);
    AppState.windowLeft = left < kMissing ? left : 0;
    short width = ReadKey("SizeX", kMissing);
    AppState.frameWidth = width < kMissing ? width : 400;
    short height = ReadKey("SizeY", kMissing);
    AppState.frameHeight = height < kMissing ? height : 400;
}

// One key; the value is formatted right before its own write, since
// FormatInt has a single buffer.
static void WriteKey(const char* key, short value) {
    WritePrivateProfileString(kSection, key, FormatInt(value), SettingsFile());
}

void SaveSettings(HWND window) {
    RECT rect;
    BOOL haveRect = GetWindowRect(window, &rect);
    WriteKey("ColorID", (short)(AppState.schemeId - IDM_FIRST_SCHEME));
    // Without the rectangle, the stored place and size are kept as they are
    // rather than overwritten with values never read from the window.
    if (!haveRect) {
        return;
    }
    WriteKey("Top", (short)rect.top);
    WriteKey("Left", (short)rect.left);
    WriteKey("SizeY", (short)(rect.bottom - rect.top));
    WriteKey("SizeX", (short)(rect.right - rect.left));
}

const char* FormatInt(short value) {
    static char text[8]; // "-32768" and the terminator
    snprintf(text, sizeof text, "%d", value);
    return text;
}
