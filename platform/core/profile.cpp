// Profile (INI) files: GetPrivateProfileInt and WritePrivateProfileString.
//
// Start here; the pieces are in profile_internal.h: where a bare file name
// lives (profile_paths.cpp), the line scanner and the reading of a line and
// a value (profile_lines.cpp), and the atomic replacement of a file
// (profile_replace.cpp).
//
// Reading: names match ASCII case-insensitively, only the first section of a
// name counts and in it the first key of a name. Writing changes only the
// bytes it must (one value, one inserted line, or the removed key or section)
// and copies every other byte as it was; new lines take the file's line
// ending (that of its first line; "\n" for a file that has none). A symlink
// to a regular file is written through: its target is replaced, the link
// stays. Anything else that is no regular file (a folder, a dangling link, a
// device) is never replaced: the write returns FALSE.
#include "profile_internal.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace layer::profile;

namespace {

bool IsRegularFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Opens path for reading without blocking on a FIFO; -1 unless it is a
// regular file (or a link to one).
int OpenRegular(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && !IsRegularFile(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The text of the first key of that name in the first section of that name.
bool FindValue(int fd, const char* section, const char* key, std::string* value) {
    bool inSection = false;
    bool sectionSeen = false;
    bool found = false;
    ScanLines(fd, [&](const Line& line) {
        ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::Section) {
            if (sectionSeen)
                return false; // the first section of the name is over
            inSection = sectionSeen = NameEquals(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && NameEquals(parsed.name, key)) {
            value->assign(parsed.value);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    UINT fallback = static_cast<UINT>(defaultValue);
    if (!section || !key)
        return fallback;
    std::string path = ProfilePath(file, false);
    int fd = path.empty() ? -1 : OpenRegular(path);
    if (fd < 0)
        return fallback;
    std::string text;
    uint32_t number = 0;
    bool found = FindValue(fd, section, key, &text) && ReadInt(text, &number);
    close(fd);
    return found ? number : fallback;
}

namespace {

// What a write needs to know of the file it edits.
struct Survey {
    std::string eol = "\n";
    bool eolKnown = false;
    bool endsMidLine = false; // the last line has no ending
    bool sectionFound = false;
    uint64_t sectionStart = 0;
    uint64_t sectionEnd = 0;  // start of the next header; 0 while none was seen
    uint64_t anchorEnd = 0;   // end of the section's header or last key line
    bool anchorEnded = false; // that line has a line ending
    bool keyFound = false;
    uint64_t keyStart = 0; // the key's line
    uint64_t keyEnd = 0;
    uint64_t valueStart = 0; // the key's value, without surrounding blanks
    uint64_t valueEnd = 0;
};

void NoteKeyLine(Survey& survey, const Line& line, const ParsedLine& parsed) {
    survey.keyFound = true;
    survey.keyStart = line.start;
    survey.keyEnd = line.end;
    bool whole = line.text.size() == line.contentEnd - line.start;
    // An empty value is written right after the '='.
    size_t at = (parsed.value.empty() && whole) ? parsed.equals + 1 : parsed.valueStart;
    survey.valueStart = line.start + at;
    survey.valueEnd = line.solidEnd > survey.valueStart ? line.solidEnd : survey.valueStart;
}

bool SurveyLine(Survey& survey, const Line& line, const char* section, const char* key) {
    if (!survey.eolKnown && line.end > line.contentEnd) {
        survey.eol = line.crlf ? "\r\n" : "\n";
        survey.eolKnown = true;
    }
    survey.endsMidLine = line.end == line.contentEnd;
    ParsedLine parsed = ParseLine(line.text);
    if (parsed.kind == LineKind::Section) {
        if (survey.sectionFound) {
            survey.sectionEnd = line.start; // the first section of the name is over
            return false;
        }
        if (!NameEquals(parsed.name, section))
            return true;
        survey.sectionFound = true;
        survey.sectionStart = line.start;
    } else if (!survey.sectionFound || parsed.kind != LineKind::Key) {
        return true;
    } else if (key && !survey.keyFound && NameEquals(parsed.name, key)) {
        NoteKeyLine(survey, line, parsed);
    }
    survey.anchorEnd = line.end;
    survey.anchorEnded = line.end > line.contentEnd;
    return true;
}

// The splice that makes the write; false when the file stays as it is.
bool PlanEdit(const Survey& survey, uint64_t size, const char* section, const char* key,
              const char* value, Splice* splice) {
    if (!survey.sectionFound) {
        if (!key || !value)
            return false;
        splice->start = splice->end = size;
        splice->text = (survey.endsMidLine ? survey.eol : "") + "[" + section + "]" + survey.eol +
                       key + "=" + value + survey.eol;
    } else if (!key) {
        splice->start = survey.sectionStart;
        splice->end = survey.sectionEnd ? survey.sectionEnd : size;
    } else if (survey.keyFound && value) {
        splice->start = survey.valueStart;
        splice->end = survey.valueEnd;
        splice->text = value;
    } else if (survey.keyFound) {
        splice->start = survey.keyStart;
        splice->end = survey.keyEnd;
    } else if (!value) {
        return false;
    } else {
        std::string entry = std::string(key) + "=" + value;
        splice->start = splice->end = survey.anchorEnd;
        splice->text = survey.anchorEnded ? entry + survey.eol : survey.eol + entry;
    }
    return true;
}

// Text that would break the file's structure if written: line breaks
// anywhere, and in a name the character that ends it.
bool Writable(const char* text, const char* forbidden) {
    return !text || (!std::strpbrk(text, "\r\n") && !std::strpbrk(text, forbidden));
}

// Finds the file a write replaces: path itself, or the regular file a
// symlink leads to, open for reading in *source (-1 when there is no file
// yet). False when the path holds anything that cannot be replaced whole.
bool OpenForRewrite(const std::string& path, std::string* target, int* source) {
    *target = path;
    *source = -1;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved)
            return false; // dangling or looping link
        *target = resolved;
        std::free(resolved);
    }
    *source = OpenRegular(*target);
    return *source >= 0;
}

} // namespace

BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !*section || (key && !*key))
        return FALSE;
    if (!Writable(section, "]") || !Writable(key, "=") || !Writable(value, ""))
        return FALSE;
    std::string path = ProfilePath(file, true);
    std::string target;
    int source = -1;
    if (path.empty() || !OpenForRewrite(path, &target, &source))
        return FALSE;
    Survey survey;
    struct stat info {};
    bool ok = true;
    if (source >= 0) {
        ok = fstat(source, &info) == 0 && ScanLines(source, [&](const Line& line) {
                 return SurveyLine(survey, line, section, key);
             });
    }
    Splice splice;
    if (ok && PlanEdit(survey, static_cast<uint64_t>(info.st_size), section, key, value, &splice))
        ok = ReplaceFile(target, source, splice);
    if (source >= 0)
        close(source);
    return ok ? TRUE : FALSE;
}
