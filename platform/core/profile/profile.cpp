// Profile (INI) files: GetPrivateProfileInt and WritePrivateProfileString.
//
// Start here; the pieces are in internal.h: where a bare file name lives
// (paths.cpp), the line scanner and the reading of a line and a value
// (lines.cpp), the writing of a changed file, by rename or in place
// (replace.cpp), and what writers that died left behind (leftovers.cpp).
//
// Reading: names match ASCII case-insensitively and without surrounding
// blanks, only the first section of a name counts and in it the first key
// of a name. Writing changes only the bytes it must (one value, one inserted
// line, or the removed key or section) and copies every other byte as it
// was; new lines take the file's line ending (that of its first line; "\n"
// for a file that has none). A value is written without surrounding blanks,
// which no reader would give back. A write that would change nothing
// touches nothing. A symlink to a regular file is written through: its
// target is changed, the link stays. Anything else that is no regular file
// (a folder, a dangling link, a device) is never replaced: the write returns
// FALSE. So is a file the user may not write.
//
// The reader and the writer see the same lines: the writer refuses a name
// or value that would reach past what the reader looks at of a line
// (kLineCap), or a name that would read as something else (a key starting
// with ';' or '[').
//
// A write that fails says so on stderr, once for each file until a write to
// it works again: "<program>: cannot save settings to <path>: <reason>".
// The layer knows no program: <program> is the name the process was started
// by, as error(3) gives it. A bad argument (a caller's mistake, not the
// file's) fails silently.
#include "internal.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace layer::profile;

namespace layer::profile {

std::string Failure::Reason() const {
    if (!error) {
        return doing;
    }
    return doing.empty() ? std::strerror(error) : doing + ": " + std::strerror(error);
}

} // namespace layer::profile

namespace {

// Opens path for reading without blocking on a FIFO; -1 unless it is a
// regular file (or a link to one), with the reason in *failure.
int OpenRegular(const std::string& path, Failure* failure) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure->Set(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure->Set(S_ISDIR(info.st_mode) ? EISDIR : 0, "it is not a regular file");
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    UINT fallback = static_cast<UINT>(defaultValue);
    if (!section || !key) {
        return fallback;
    }
    std::string path = ProfilePath(file);
    Failure ignored;
    int fd = path.empty() ? -1 : OpenRegular(path, &ignored);
    if (fd < 0) {
        return fallback;
    }
    // The shared lock keeps out a writer updating the file in place; a
    // complete copy beside the file that is newer than it (left by a writer
    // that died, or, when the lock could not be had, of a writer at work)
    // holds what the file is meant to hold. A folder that another program
    // keeps locked is read as it stands once the reads' wait is spent.
    char* resolved = realpath(path.c_str(), nullptr);
    std::string target = resolved ? resolved : path;
    std::free(resolved);
    FolderLock lock(FolderOf(target), LOCK_SH);
    int copy = OpenNewerCopy(target);
    std::string text;
    uint32_t number = 0;
    bool found = FindValue(copy >= 0 ? copy : fd, section, key, &text) && ReadInt(text, &number);
    if (copy >= 0) {
        close(copy);
    }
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
    uint64_t equalsAt = 0;   // the key's '='
    uint64_t valueStart = 0; // the value as the reader sees it (just past '=' when empty)
    uint64_t valueEnd = 0;   // through the line's last non-blank byte
};

void NoteKeyLine(Survey& survey, const Line& line, const ParsedLine& parsed) {
    survey.keyFound = true;
    survey.keyStart = line.start;
    survey.keyEnd = line.end;
    survey.equalsAt = line.start + parsed.equals;
    // An empty value is written right after the '='. A value replaced runs
    // to the line's last non-blank byte, even past what the reader looks at.
    size_t at = parsed.value.empty() ? parsed.equals + 1 : parsed.valueStart;
    survey.valueStart = line.start + at;
    survey.valueEnd = line.solidEnd > survey.valueStart ? line.solidEnd : survey.valueStart;
}

bool SurveyLine(Survey& survey, const Line& line, std::string_view section, std::string_view key) {
    if (!survey.eolKnown && *line.ending) {
        survey.eol = line.ending;
        survey.eolKnown = true;
    }
    survey.endsMidLine = !*line.ending;
    ParsedLine parsed = ParseLine(line.text);
    if (parsed.kind == LineKind::Section) {
        if (survey.sectionFound) {
            survey.sectionEnd = line.start; // the first section of the name is over
            return false;
        }
        if (!NameEquals(parsed.name, section)) {
            return true;
        }
        survey.sectionFound = true;
        survey.sectionStart = line.start;
    } else if (!survey.sectionFound || parsed.kind != LineKind::Key) {
        return true;
    } else if (!key.empty() && !survey.keyFound && NameEquals(parsed.name, key)) {
        NoteKeyLine(survey, line, parsed);
    }
    survey.anchorEnd = line.end;
    survey.anchorEnded = *line.ending;
    return true;
}

// What a write asks for: names and value without surrounding blanks; a
// null key deletes the section, a null value the key.
struct Request {
    std::string_view section;
    std::string_view key;
    std::string_view value;
    bool hasKey = false;
    bool hasValue = false;
};

enum class Plan { Change, Nothing, TooLong };

// Where a value replacing the key's goes: where the reader sees the old one,
// or, when it would reach past what the reader looks at of the line, right
// after the '='.
Plan PlaceValue(const Survey& survey, const Request& request, Splice* splice) {
    splice->start = survey.valueStart;
    splice->end = survey.valueEnd;
    splice->text = request.value;
    if (survey.valueStart - survey.keyStart + request.value.size() > kLineCap) {
        splice->start = survey.equalsAt + 1;
    }
    if (splice->start - survey.keyStart + request.value.size() > kLineCap) {
        return Plan::TooLong;
    }
    return Plan::Change;
}

// The splice that makes the write.
Plan PlanEdit(const Survey& survey, uint64_t size, const Request& request, Splice* splice) {
    std::string entry = std::string(request.key) + "=" + std::string(request.value);
    if (!survey.sectionFound) {
        if (!request.hasKey || !request.hasValue) {
            return Plan::Nothing;
        }
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on
        // "literal" + std::string at -O3.
        std::string header = "[";
        header.append(request.section).append("]");
        if (header.size() > kLineCap || entry.size() > kLineCap) {
            return Plan::TooLong;
        }
        splice->start = splice->end = size;
        splice->text =
            (survey.endsMidLine ? survey.eol : "") + header + survey.eol + entry + survey.eol;
    } else if (!request.hasKey) {
        splice->start = survey.sectionStart;
        splice->end = survey.sectionEnd ? survey.sectionEnd : size;
    } else if (survey.keyFound && request.hasValue) {
        return PlaceValue(survey, request, splice);
    } else if (survey.keyFound) {
        splice->start = survey.keyStart;
        splice->end = survey.keyEnd;
    } else if (!request.hasValue) {
        return Plan::Nothing;
    } else {
        if (entry.size() > kLineCap) {
            return Plan::TooLong;
        }
        splice->start = splice->end = survey.anchorEnd;
        splice->text = survey.anchorEnded ? entry + survey.eol : survey.eol + entry;
    }
    return Plan::Change;
}

// Text that would break the file's structure if written: line breaks
// anywhere, and in a name the characters that end or change it.
bool Writable(const char* text, const char* forbidden) {
    return !text || (!std::strpbrk(text, "\r\n") && !std::strpbrk(text, forbidden));
}

// Finds the file a write changes: path itself, or the regular file a
// symlink leads to. False when the path holds a link that leads nowhere.
bool ResolveTarget(const std::string& path, std::string* target, Failure* failure) {
    *target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return true;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        failure->Set(errno, "cannot follow the symbolic link");
        return false; // dangling or looping link
    }
    *target = resolved;
    std::free(resolved);
    return true;
}

// Opens the file a write changes for reading in *source, -1 when there is
// no file yet. False when the path holds anything that cannot be written
// whole.
bool OpenForRewrite(const std::string& target, int* source, Failure* failure) {
    *source = -1;
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) {
        failure->Set(errno);
        return errno == ENOENT;
    }
    *source = OpenRegular(target, failure);
    return *source >= 0;
}

// The write itself, on the file at path; false with the reason on failure.
bool Write(const std::string& path, const Request& request, Failure* failure) {
    std::string target;
    if (!ResolveTarget(path, &target, failure)) {
        return false;
    }
    FolderLock lock(FolderOf(target), LOCK_EX);
    if (lock.TimedOut()) {
        failure->Set(0, "another program keeps its folder locked");
        return false;
    }
    if (!RepairLeftovers(target, failure)) {
        return false;
    }
    int source = -1;
    if (!OpenForRewrite(target, &source, failure)) {
        return false;
    }
    Survey survey;
    struct stat info {};
    bool ok = true;
    if (source >= 0) {
        ok = fstat(source, &info) == 0 && ScanLines(source, [&](const Line& line) {
                 return SurveyLine(survey, line, request.section, request.key);
             });
        if (!ok) {
            failure->Set(errno);
        }
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    Splice splice;
    Plan plan = ok ? PlanEdit(survey, size, request, &splice) : Plan::Nothing;
    if (plan == Plan::TooLong) {
        failure->Set(0, "the line would be longer than " + std::to_string(kLineCap) + " bytes");
        ok = false;
    }
    bool same = source >= 0 && splice.end - splice.start == splice.text.size() &&
                HoldsBytes(source, splice.start, splice.text);
    if (ok && plan == Plan::Change && !same) {
        ok = WriteFile(target, source, size, splice, failure);
    }
    if (source >= 0) {
        close(source);
    }
    return ok;
}

// The message for a write that failed, once for each file until a write to
// it works again.
void Report(const std::string& path, bool written, const Failure& failure) {
    static std::vector<std::string> failing;
    auto known = std::find(failing.begin(), failing.end(), path);
    if (written) {
        if (known != failing.end()) {
            failing.erase(known);
        }
        return;
    }
    if (known != failing.end()) {
        return;
    }
    failing.push_back(path);
    std::fprintf(stderr, "%s: cannot save settings to %s: %s\n", program_invocation_short_name,
                 path.c_str(), failure.Reason().c_str());
}

} // namespace

BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !file || !*file) {
        return FALSE;
    }
    if (!Writable(section, "]") || !Writable(key, "=") || !Writable(value, "")) {
        return FALSE;
    }
    Request request;
    request.section = Trim(section);
    request.hasKey = key != nullptr;
    request.key = key ? Trim(key) : std::string_view();
    request.hasValue = value != nullptr;
    request.value = value ? Trim(value) : std::string_view();
    if (request.section.empty() || (request.hasKey && request.key.empty())) {
        return FALSE;
    }
    if (request.hasKey && (request.key[0] == ';' || request.key[0] == '[')) {
        return FALSE; // would read as a comment or a section header
    }
    Failure failure;
    bool bare = !std::strchr(file, '/');
    std::string path = ProfilePath(file);
    bool written = (!bare || CreateWindowsDirectory(&failure)) && !path.empty() &&
                   Write(path, request, &failure);
    Report(path.empty() ? std::string(file) : path, written, failure);
    return written ? TRUE : FALSE;
}
