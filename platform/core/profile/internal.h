// profile/: the profile (INI) files, GetPrivateProfileInt and
// WritePrivateProfileString, the one service of the platform's kernel the
// program calls. This header holds the pieces the folder's files and their
// tests share; start reading at profile.cpp, which has the API calls and
// the rules they keep.
//
//   profile.cpp    the API calls: reading, and writing only what changes
//   paths.cpp      where a bare file name lives (the "Windows directory")
//   lines.cpp      the line scanner, and how one line and a value read
//   replace.cpp    the writing of a changed file, by rename or in place
//   leftovers.cpp  what writers that died left behind
//
// It needs nothing of the rest of the core.
//
// Conventions: offsets are byte offsets into the file; a line ends at
// "\r\n", "\n" or a lone "\r", and its content excludes that ending; blanks
// are space, tab and CR.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace layer::profile {

// Bytes of one line that the reader looks at; the rest of a longer line is
// skipped (its offsets are still exact, so a rewrite keeps it byte for byte).
// The writer never puts a name or value where the reader would not see it.
// And bytes the reader reads from the file at a time. A fuzzing build may
// make both tiny, so that inputs of a few bytes reach past them.
#ifdef ORVELLE_PROFILE_TINY_LIMITS
inline constexpr size_t kLineCap = 24;
inline constexpr size_t kReadChunk = 5;
#else
inline constexpr size_t kLineCap = 64 * 1024;
inline constexpr size_t kReadChunk = 64 * 1024;
#endif

struct Line {
    uint64_t start = 0;      // offset of the line's first byte
    uint64_t contentEnd = 0; // offset just past the content
    uint64_t end = 0;        // offset just past the ending
    uint64_t solidEnd = 0;   // offset just past the content's last non-blank byte (start if none)
    const char* ending = ""; // "\r\n", "\n", "\r", or "" on an unterminated last line
    std::string text;        // the content's first kLineCap bytes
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

// The text without its leading and trailing blanks.
std::string_view Trim(std::string_view text);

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

// The value of the first key of that name in the first section of that name
// in the file open on fd, as the reader sees it; false when there is none.
// Names are compared without their surrounding blanks.
bool FindValue(int fd, std::string_view section, std::string_view key, std::string* value);

// Why a write failed, for the message that tells the user: the errno of the
// call that failed (0 for none), and what was being done when the bare
// errno would not say it.
struct Failure {
    int error = 0;
    std::string doing;

    void Set(int errorNumber, std::string what = {}) {
        error = errorNumber;
        doing = std::move(what);
    }
    std::string Reason() const;
};

// The folder that holds profile files named without a path: $XDG_CONFIG_HOME
// when it is absolute, else the home folder's ".config" ($HOME, or the
// password database when HOME is unset or empty). Empty when there is none.
std::string WindowsDirectory();

// The path of a profile file: a name containing '/' as given, a bare name in
// the Windows directory. Empty for an empty name or no Windows directory.
std::string ProfilePath(const char* name);

// For a writer of a bare name: makes the Windows directory when it is
// missing (mode 0700 for each missing folder). False, with the reason, when
// there is none or it cannot be made.
bool CreateWindowsDirectory(Failure* failure);

// One edit of a file: bytes [start, end) replaced by text.
struct Splice {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string text;
};

// Writes the file at path as the bytes of source after the splice. source
// is the file now at path, open for reading (or -1 when there is none yet),
// its folder locked by the caller; size is its size.
//
// A file with one name is replaced: a temporary file beside it is written,
// flushed to disk and renamed over path, and keeps source's permission bits
// (and owner, where allowed); a new file gets the usual bits (0666 less
// umask). A file with several names (hard links) is updated in place, so it
// stays one file: its new content is first written and flushed as a
// complete copy beside it, which a later reader or writer uses should this
// writer die before the update is done (see Leftovers below).
//
// On failure the file at path is as it was and no temporary file is left.
bool WriteFile(const std::string& path, int source, uint64_t size, const Splice& splice,
               Failure* failure);

// What writers left beside the file at path: temporary files
// ".<name>.<pid>.<n>.tmp", which never reached the file, and complete copies
// ".<name>.<pid>.<n>.new" of a file that was being updated in place. A
// writer holds a lock on its own while it runs; one nobody holds a lock on
// is a dead writer's. A copy counts only while it is newer than the file
// (leftovers.cpp). Live writers' leftovers are never touched.
//
// RepairLeftovers (for a writer that holds the folder's lock) removes the dead
// writers' temporary files and outdated copies, brings the file to the
// content of the newest dead writer's copy that is newer than it, and
// removes that too. False, with the reason, when that copy is there and the
// file cannot be brought to it: the file must not be written then.
bool RepairLeftovers(const std::string& path, Failure* failure);

// For a reader: the complete copy of the file at path that is newer than
// it, open for reading, or -1 when there is none. A live writer's comes
// first: the file is on its way to it (a reader that could not get the
// folder's lock may meet one).
int OpenNewerCopy(const std::string& path);

// Helpers of replace.cpp shared with leftovers.cpp.
std::string FolderOf(const std::string& path);
// Where a writer's leftover lives: ".<name>.<pid>.<n><suffix>" beside path.
std::string LeftoverPath(const std::string& path, long pid, int n, const char* suffix);
// Bytes [from, to) of in written at offset `at` of out; false (errno set) on
// an error or when in is shorter.
bool CopyRange(int in, uint64_t from, uint64_t to, int out, uint64_t at);
// How far ahead of the clock a writer sets its complete copy's modification
// time before each write into the file (KeepCopyAhead), so that the file is
// never later than the copy while it is brought to it: more than any pause
// of a writer between the two calls, and short enough that the copy of a
// writer that died does not outlast a later change by another program.
inline constexpr int kCopyAheadSeconds = 10;
bool KeepCopyAhead(int copy);
// Bytes [from, size) of the complete copy written into file at the same
// offsets, the file cut to size when it is longer (oldSize), then flushed;
// the copy's time set ahead before each write. False (errno set) on error.
bool WriteFromCopy(int copy, uint64_t from, uint64_t size, int file, uint64_t oldSize);
// Whether the bytes of fd from offset `at` are text.
bool HoldsBytes(int fd, uint64_t at, std::string_view text);

// flock's lock on a folder, held while the object lives: writers take it
// exclusive (LOCK_EX), readers shared (LOCK_SH), so that writers of the
// files in a folder take turns and no reader sees a file a writer is
// updating in place. The folder is locked rather than the file because a
// file replaced by rename is a new file, whose lock a writer waiting on the
// old one would not see. Waits for another process within a budget that
// the calls of a burst share (reads a fraction of a second in all, writes
// about a second; leftovers.cpp); where the folder cannot be locked (some
// network file systems) nothing is held and the lock does not count as
// timed out.
class FolderLock {
  public:
    FolderLock(const std::string& folder, int how);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool TimedOut() const { return timedOut_; }

  private:
    int fd_ = -1;
    int how_ = 0;
    bool timedOut_ = false;
};

} // namespace layer::profile
