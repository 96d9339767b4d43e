// Fuzzing the profile reader and writer: one write into a file of any bytes,
// through the public calls, on a real file in a temporary folder.
//
// An input is a mode byte, then the section, key and value asked for, each
// ended by '\n', then the file's bytes (all that is left):
//   mode bit 0: a null key (the section is deleted)
//   mode bit 1: a null value (the key is deleted)
//   mode bit 2: the file has a second name (a hard link: updated in place)
//   mode bit 3: there is no file yet
//   mode bit 4: a dead writer's leftovers lie beside it (nobody holds their
//               lock): a temporary file, and a complete copy older than the
//               file, which is outdated
// Invariants:
//   - nothing crashes;
//   - a refused write leaves the file as it was;
//   - a write leaves no file beside it but the file's own names (a write
//     that works removes dead writers' leftovers), and a file with two
//     names stays one file;
//   - an outdated copy is read by nobody;
//   - every byte outside the edited line is kept; a deleted key takes one
//     line of that key with it, a deleted section the lines from one of its
//     headers to the next header;
//   - a read after the write gives what was written;
//   - the same write of a value again changes nothing and touches nothing.
//
// By hand, from the top of the tree (one command):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
//       -Iplatform/core -Iplatform/include tests/fuzz/profile_fuzz.cpp
//       platform/core/profile/*.cpp -o profile_fuzz
//   ./profile_fuzz -max_len=4096 CORPUS_COPY tests/fuzz/corpus/profile
// Adding -DORVELLE_PROFILE_TINY_LIMITS shrinks the line cap and the read
// chunk to a few bytes, so that short inputs reach past both.
#include "profile/internal.h"

#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace layer::profile;

namespace {

// Stops the run at the first broken invariant, the way a crash would.
void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "profile_fuzz: broken: %s\n", what);
        std::abort();
    }
}

void Empty();

// A folder of its own for the whole run, removed at exit, in memory where that exists so the
// writer's flushes cost nothing.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/orvelle-profile-fuzz-XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        return pattern;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            Empty();
            rmdir(folder.c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    DIR* dir = opendir(Folder().c_str());
    Check(dir != nullptr, "the folder can be listed");
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

void Empty() {
    for (const std::string& name : Names()) {
        unlink((Folder() + "/" + name).c_str());
    }
}

std::optional<std::string> Contents(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return bytes;
}

void Put(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the file can be made");
    close(fd);
}

// The lines of the file at path as the profile code cuts them.
std::vector<Line> LinesOf(const std::string& path) {
    std::vector<Line> lines;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return lines;
    }
    ScanLines(fd, [&](const Line& line) {
        lines.push_back(line);
        return true;
    });
    close(fd);
    return lines;
}

std::optional<std::string> ValueIn(const std::string& path, std::string_view section,
                                   std::string_view key) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string value;
    bool found = FindValue(fd, section, key, &value);
    close(fd);
    return found ? std::optional<std::string>(value) : std::nullopt;
}

// Cuts the next field, up to a '\n', off the front of input; as the calls
// take C strings, it ends at a NUL.
std::string Field(std::string_view& input) {
    size_t end = input.find('\n');
    std::string field(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return field.substr(0, field.find('\0'));
}

// The failure messages are not what is tested here: stderr goes nowhere
// during each write.
BOOL QuietWrite(const char* section, const char* key, const char* value, const char* file) {
    std::fflush(stderr);
    int saved = dup(2);
    int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 2);
    BOOL written = WritePrivateProfileString(section, key, value, file);
    dup2(saved, 2);
    close(saved);
    close(nowhere);
    return written;
}

// The bytes that differ between before and after: [first, before.size() -
// last) of before, where first and last are the lengths of the longest
// common start and end.
void Difference(const std::string& before, const std::string& after, size_t* first, size_t* last) {
    size_t shorter = before.size() < after.size() ? before.size() : after.size();
    *first = 0;
    while (*first < shorter && before[*first] == after[*first]) {
        ++*first;
    }
    *last = 0;
    while (*last < shorter - *first &&
           before[before.size() - 1 - *last] == after[after.size() - 1 - *last]) {
        ++*last;
    }
}

void CheckEditShape(const std::vector<Line>& lines, const std::string& before,
                    const std::string& after) {
    size_t first = 0, last = 0;
    Difference(before, after, &first, &last);
    uint64_t from = first, to = before.size() - last;
    if (from == to) {
        return; // bytes only added, at one place
    }
    for (const Line& line : lines) {
        if (line.start <= from && to <= line.end) {
            return;
        }
    }
    Check(false, "only the edited line changes");
}

// A deletion removed bytes [start, end) of some lines: a key line of that
// name, or a section of that name from its header to the next one.
void CheckDeletion(const std::vector<Line>& lines, const std::string& before,
                   const std::string& after, std::string_view section, const char* key) {
    uint64_t removed = before.size() - after.size();
    Check(after.size() < before.size(), "a deletion only removes");
    for (size_t i = 0; i < lines.size(); ++i) {
        ParsedLine parsed = ParseLine(lines[i].text);
        if (key && parsed.kind == LineKind::Key && NameEquals(parsed.name, Trim(key)) &&
            lines[i].end - lines[i].start == removed) {
            return;
        }
        if (!key && parsed.kind == LineKind::Section && NameEquals(parsed.name, Trim(section))) {
            size_t next = i + 1;
            while (next < lines.size() && ParseLine(lines[next].text).kind != LineKind::Section) {
                ++next;
            }
            uint64_t end = next < lines.size() ? lines[next].start : before.size();
            if (end - lines[i].start == removed) {
                return;
            }
        }
    }
    Check(false, "a deletion removes the lines of what it deletes");
}

struct Stamp {
    ino_t inode = 0;
    timespec modified{};
};

Stamp StampOf(const std::string& path) {
    struct stat info {};
    Check(stat(path.c_str(), &info) == 0, "the file is there");
    return {info.st_ino, info.st_mtim};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) {
        return 0;
    }
    const unsigned mode = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    const std::string section = Field(input);
    const std::string key = Field(input);
    const std::string value = Field(input);
    const bool nullKey = mode & 1, nullValue = mode & 2, linked = mode & 4, noFile = mode & 8;
    const bool leftovers = mode & 16;

    Empty();
    const std::string path = Folder() + "/f.ini";
    const std::string second = Folder() + "/g.ini";
    if (!noFile) {
        Put(path, input);
        if (linked) {
            Check(link(path.c_str(), second.c_str()) == 0, "a second name");
        }
    }
    const std::vector<std::string> names = Names();
    if (leftovers) {
        // Named for pid 1, which runs: only the lock tells them dead.
        Put(Folder() + "/.f.ini.1.0.tmp", input);
        const std::string copy = Folder() + "/.f.ini.1.1.new";
        Put(copy, "[" + section + "]\n" + key + "=outdated\n");
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        Check(utimensat(AT_FDCWD, copy.c_str(), old, 0) == 0, "an old copy");
    }
    const std::optional<std::string> before = Contents(path);
    const std::vector<Line> lines = LinesOf(path);
    const char* keyArg = nullKey ? nullptr : key.c_str();
    const char* valueArg = nullValue ? nullptr : value.c_str();

    // Reading never fails on any file.
    GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path.c_str());

    BOOL written = QuietWrite(section.c_str(), keyArg, valueArg, path.c_str());
    const std::optional<std::string> after = Contents(path);

    Check((leftovers && !written) || Names().size() == names.size() ||
              (!before && Names().size() == 1),
          "no file is left beside the file");
    if (!written) {
        Check(after == before, "a refused write keeps the file");
    } else if (after && (nullKey || nullValue)) {
        if (before && after != before) {
            CheckDeletion(lines, *before, *after, section, keyArg);
        }
        if (linked && before) {
            Check(StampOf(path).inode == StampOf(second).inode, "two names stay one file");
        }
    } else if (after) {
        if (before) {
            CheckEditShape(lines, *before, *after);
        }
        if (linked && before) {
            Check(StampOf(path).inode == StampOf(second).inode, "two names stay one file");
        }
        std::optional<std::string> read = ValueIn(path, section, key);
        Check(read && *read == Trim(value), "a read gives what was written");
        uint32_t number = 7;
        bool hasNumber = ReadInt(*read, &number);
        Check(GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path.c_str()) ==
                  (hasNumber ? number : 7u),
              "GetPrivateProfileInt reads it");
        const Stamp stamp = StampOf(path);
        Check(QuietWrite(section.c_str(), keyArg, valueArg, path.c_str()),
              "the same write again works");
        const Stamp again = StampOf(path);
        Check(Contents(path) == after, "the same write again changes nothing");
        Check(again.inode == stamp.inode && again.modified.tv_sec == stamp.modified.tv_sec &&
                  again.modified.tv_nsec == stamp.modified.tv_nsec,
              "the same write again touches nothing");
    } else {
        Check(before == after, "a write that makes no file had nothing to do");
    }
    return 0;
}
