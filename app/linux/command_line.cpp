// The Linux program's options. The program itself takes no arguments (its
// WinMain ignores the command line); these are what a user of a Linux
// program expects of it, answered before the display is opened.
#include "command_line.h"

#include "orvelle_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

const char kHelp[] = "Usage: orvelle [--help | --version]\n"
                     "A star of eight crystals spinning in a small borderless window.\n"
                     "\n"
                     "Drag it with the left mouse button, resize it by its frame and\n"
                     "right-click for the menu. Keys: c copies the frame, i shows the\n"
                     "information box, Alt+Q quits. The window's place, size and colours\n"
                     "are kept in $XDG_CONFIG_HOME/orvelle.ini (~/.config/orvelle.ini).\n"
                     "\n"
                     "  -h, --help     show this help and exit\n"
                     "      --version  show the version and exit\n"
                     "\n"
                     "More in orvelle(6).\n";

// Prints an answer; a full disk or a closed pipe is an error too, else a
// script would take a missing answer for the real one.
int Answer(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orvelle: cannot write the answer: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int Mistake(const char* what, const char* argument) {
    std::fprintf(stderr, "orvelle: %s '%s'\nTry 'orvelle --help' for more information.\n", what,
                 argument);
    return 2;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    bool help = false, version = false, options = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            help = true;
        } else if (options && argument == "--version") {
            version = true;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            return Mistake("unknown option", argv[i]);
        } else {
            return Mistake("unexpected argument", argv[i]);
        }
    }
    if (help) {
        return Answer(kHelp);
    }
    if (version) {
        return Answer("orvelle " ORVELLE_VERSION "\n");
    }
    return std::nullopt;
}
