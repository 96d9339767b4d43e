// Pieces of the profile (INI) file calls shared by profile*.cpp and their
// tests: where files live, how a file is cut into lines and how one line
// reads, and the atomic replacement of a file. The API calls themselves
// (GetPrivateProfileInt, WritePrivateProfileString) are in profile.cpp.
//
// Conventions: offsets are byte offsets into the file; a line's content
// excludes its ending ("\n" or "\r\n"); blanks are space, tab and CR.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace layer::profile {

// Bytes of one line kept in memory; the rest of a longer line is skipped
// (its offsets are still exact, so a rewrite keeps it byte for byte).
inline constexpr size_t kLineCap = 64 * 1024;

struct Line {
    uint64_t start = 0;      // offset of the line's first byte
    uint64_t contentEnd = 0; // offset just past the content
    uint64_t end = 0; // offset just past the ending; == contentEnd on an unterminated last line
    uint64_t solidEnd = 0; // offset just past the content's last non-blank byte (start if none)
    bool crlf = false;     // the ending is "\r\n"
    std::string text;      // the content's first kLineCap bytes
};

enum class LineKind { Blank, Comment, Section, Key, Other };

// One line as the profile reads it. `name` is the section or key name and
// `value` the key's value, both without surrounding blanks; views into the
// line's text. `valueStart` is the value's index in the text.
struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string_view name;
    std::string_view value;
    size_t equals = 0; // index of the key's '='
    size_t valueStart = 0;
};

ParsedLine ParseLine(std::string_view text);

// ASCII case-insensitive comparison of a name in the file with one asked for.
bool NameEquals(std::string_view inFile, std::string_view asked);

// Integer value of a key's text as Windows reads it: one pair of enclosing
// quotes dropped, then leading blanks, an optional sign and decimal digits up
// to the first other character, wrapping modulo 2^32. False for an empty
// value (the caller then gives its default).
bool ReadInt(std::string_view value, uint32_t* result);

// Calls onLine for each line of the regular file open on fd, from its start
// (a UTF-8 byte-order mark is skipped, not part of any line), until onLine
// returns false or the file ends. False on a read error.
bool ScanLines(int fd, const std::function<bool(const Line&)>& onLine);

// The folder that holds profile files named without a path: $XDG_CONFIG_HOME
// when it is absolute, else the home folder's ".config" ($HOME, or the
// password database when HOME is unset or empty). Empty when there is none.
std::string WindowsDirectory();

// The path of a profile file: a name containing '/' as given, a bare name in
// the Windows directory, which is created (mode 0700 for each missing folder)
// when createFolder is set. Empty for an empty name or no Windows directory.
std::string ProfilePath(const char* name, bool createFolder);

// One edit of a file: bytes [start, end) replaced by text.
struct Splice {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string text;
};

// Replaces the file at path with the bytes of source (a regular file open
// for reading, or -1 for none) after the splice, through a temporary file in
// the same folder that is written, flushed to disk and renamed over path.
// The new file keeps source's permission bits (and owner, where allowed); a
// file without source gets the usual bits of a new file (0666 less umask).
// On failure nothing at path changes and no temporary file is left.
bool ReplaceFile(const std::string& path, int source, const Splice& splice);

} // namespace layer::profile
