// What a writer that died leaves beside a profile file, and the folder's
// lock that keeps two writers (or a reader and a writer updating in place)
// apart.
//
// A leftover is named ".<name>.<pid>.<n>.tmp" (a temporary file that never
// reached the file: harmless, removed) or ".<name>.<pid>.<n>.new" (the
// complete new content of a file that was being updated in place: the file
// is brought to it). A leftover belongs to a live writer while a process of
// that pid runs that started before the leftover was last written; a pid
// used again by a later process, after the writer died or after a reboot,
// does not keep it. A writer in another pid namespace sharing the folder
// looks dead: removing its temporary file makes its rename fail, and its
// write returns FALSE; the file itself is never harmed.
#include "internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

struct Leftover {
    std::string path;
    bool complete = false; // ".new" rather than ".tmp"
    timespec written{};
};

// The number at the start of text, whose digits end at *end; false when
// there are none or too many.
bool ParseNumber(const char* text, long* number, const char** end) {
    *number = 0;
    const char* digit = text;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        if (digit - text >= 18)
            return false;
        *number = *number * 10 + (*digit - '0');
    }
    *end = digit;
    return digit > text;
}

// Parses "<pid>.<n>.tmp" or "<pid>.<n>.new"; false for anything else.
bool ParseLeftoverTail(const char* tail, long* pid, bool* complete) {
    const char* rest = nullptr;
    long n = 0;
    if (!ParseNumber(tail, pid, &rest) || *pid <= 0 || *rest != '.' ||
        !ParseNumber(rest + 1, &n, &rest))
        return false;
    std::string_view suffix(rest);
    *complete = suffix == ".new";
    return suffix == ".new" || suffix == ".tmp";
}

// When the process with that pid started, in the realtime clock's seconds;
// false when it cannot be told.
bool ProcessStart(long pid, double* start) {
    char name[32];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
    FILE* stat = std::fopen(name, "re");
    if (!stat)
        return false;
    char line[1024];
    bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read)
        return false;
    // Field 22, start time in clock ticks since boot, counted from field 3,
    // the first after the command name's closing parenthesis.
    const char* field = std::strrchr(line, ')');
    for (int i = 2; field && i < 22; ++i)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return false;
    double ticks = std::strtod(field + 1, nullptr);
    timespec now{}, sinceBoot{};
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    double boot = (now.tv_sec - sinceBoot.tv_sec) + (now.tv_nsec - sinceBoot.tv_nsec) * 1e-9;
    *start = boot + ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

bool WriterGone(long pid, const timespec& written) {
    // This process writes one file at a time and none now: a leftover with
    // its pid is an earlier process's.
    if (pid == getpid())
        return true;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // The pid runs; it is the writer unless it started after the leftover
    // was written. The margin covers the clocks' different grains.
    constexpr double kMarginSeconds = 2;
    double start = 0;
    return ProcessStart(pid, &start) &&
           start > written.tv_sec + written.tv_nsec * 1e-9 + kMarginSeconds;
}

// The leftovers of dead writers beside path, the newest complete copy last.
std::vector<Leftover> DeadWritersLeftovers(const std::string& path) {
    std::vector<Leftover> found;
    std::string folder = FolderOf(path);
    std::string prefix = "."; // appended, for GCC 12's false -Wrestrict at -O3
    prefix.append(path, path.rfind('/') + 1).append(".");
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return found;
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        long pid = 0;
        Leftover leftover;
        if (name.substr(0, prefix.size()) != prefix ||
            !ParseLeftoverTail(entry->d_name + prefix.size(), &pid, &leftover.complete))
            continue;
        leftover.path = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(leftover.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        leftover.written = info.st_mtim;
        if (WriterGone(pid, leftover.written))
            found.push_back(leftover);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) {
        if (a.complete != b.complete)
            return !a.complete;
        if (a.written.tv_sec != b.written.tv_sec)
            return a.written.tv_sec < b.written.tv_sec;
        return a.written.tv_nsec < b.written.tv_nsec;
    });
    return found;
}

bool SameContent(int a, int b, uint64_t size) {
    std::vector<char> buffer(64 * 1024);
    for (uint64_t at = 0; at < size;) {
        size_t want = size - at < buffer.size() ? size - at : buffer.size();
        ssize_t got = pread(a, buffer.data(), want, static_cast<off_t>(at));
        if (got <= 0 || !HoldsBytes(b, at, std::string_view(buffer.data(), got)))
            return false;
        at += static_cast<uint64_t>(got);
    }
    return true;
}

// Brings the file at path to the content of the complete copy; true when it
// holds that content now (or there is no file to bring to it any more).
bool FinishUpdate(const std::string& path, const std::string& copy) {
    int file = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return errno == ENOENT;
    int from = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat fileInfo {
    }, copyInfo{};
    bool done = from >= 0 && fstat(file, &fileInfo) == 0 && fstat(from, &copyInfo) == 0 &&
                S_ISREG(fileInfo.st_mode);
    if (done) {
        uint64_t size = static_cast<uint64_t>(copyInfo.st_size);
        bool same =
            static_cast<uint64_t>(fileInfo.st_size) == size && SameContent(from, file, size);
        done = same || (CopyRange(from, 0, size, file, 0) &&
                        ftruncate(file, static_cast<off_t>(size)) == 0 && fsync(file) == 0);
    }
    if (from >= 0)
        close(from);
    close(file);
    return done;
}

} // namespace

void RepairLeftovers(const std::string& path) {
    std::vector<Leftover> leftovers = DeadWritersLeftovers(path);
    // Only the newest complete copy is brought in; older ones are outdated.
    for (const Leftover& leftover : leftovers) {
        bool newest = &leftover == &leftovers.back();
        if (!leftover.complete || !newest || FinishUpdate(path, leftover.path))
            unlink(leftover.path.c_str());
    }
}

int OpenLeftoverCopy(const std::string& path) {
    std::vector<Leftover> leftovers = DeadWritersLeftovers(path);
    if (leftovers.empty() || !leftovers.back().complete)
        return -1;
    return open(leftovers.back().path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FolderLock::FolderLock(const std::string& folder, int how) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Writers hold the lock for a few milliseconds (a write and its flush);
    // one stopped or stuck is waited for a bounded time, polling.
    constexpr int kWaitMs = 3000;
    constexpr int kPollMs = 5;
    for (int waited = 0;; waited += kPollMs) {
        if (flock(fd_, how | LOCK_NB) == 0)
            return;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kWaitMs)
            break;
        timespec pause{0, kPollMs * 1000000L};
        nanosleep(&pause, nullptr);
    }
    timedOut_ = errno == EWOULDBLOCK || errno == EINTR;
    close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace layer::profile
