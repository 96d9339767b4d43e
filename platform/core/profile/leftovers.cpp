// What a writer that died leaves beside a profile file, and the folder's
// lock that keeps two writers (or a reader and a writer updating in place)
// apart.
//
// A leftover is named ".<name>.<pid>.<n>.tmp" (a temporary file that never
// reached the file: harmless, removed) or ".<name>.<pid>.<n>.new" (the
// complete new content of a file that was being updated in place: the file
// is brought to it). A writer holds an exclusive flock on its own temporary
// file or copy from the moment it makes it until it is gone; the kernel lets
// the lock go with the writer's process, however it ends. So a leftover
// nobody holds a lock on is a dead writer's, and one that is locked a live
// writer's, which is never touched: this holds across pid namespaces (a
// sandboxed or containerised writer sharing the folder), where a pid number
// says nothing. Only where files cannot be locked at all (some network file
// systems) does the pid in the name decide: its writer is alive while a
// process of that pid runs that started before the leftover was last
// written.
//
// A copy is used, by a reader or by the writer that repairs the file, only
// when it is newer than the file: the file's modification time is not
// after the copy's. A writer sets its copy's time ahead of the clock before
// each write into the file (replace.cpp), so a file it left half written
// is never later than the copy; a file that is later was changed after
// the copy's writer was done with it (by a program that knows nothing of
// copies, say), and the copy is outdated.
#include "internal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

struct Leftover {
    std::string path;
    bool complete = false; // ".new" rather than ".tmp"
    bool live = false;     // its writer runs
    timespec written{};
};

// The number at the start of text, whose digits end at *end; false when
// there are none or too many.
bool ParseNumber(const char* text, long* number, const char** end) {
    *number = 0;
    const char* digit = text;
    for (; *digit >= '0' && *digit <= '9'; ++digit) {
        if (digit - text >= 18) {
            return false;
        }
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
        !ParseNumber(rest + 1, &n, &rest)) {
        return false;
    }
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
    if (!stat) {
        return false;
    }
    char line[1024];
    bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!read) {
        return false;
    }
    // Field 22, start time in clock ticks since boot, counted from field 3,
    // the first after the command name's closing parenthesis.
    const char* field = std::strrchr(line, ')');
    for (int i = 2; field && i < 22; ++i) {
        field = std::strchr(field + 1, ' ');
    }
    if (!field) {
        return false;
    }
    double ticks = std::strtod(field + 1, nullptr);
    timespec now{}, sinceBoot{};
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    double boot = (now.tv_sec - sinceBoot.tv_sec) + (now.tv_nsec - sinceBoot.tv_nsec) * 1e-9;
    *start = boot + ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return true;
}

// The pid rule, for a leftover that cannot be locked.
bool PidRunsSince(long pid, const timespec& written) {
    // This process writes one file at a time and none now: a leftover with
    // its pid is an earlier process's.
    if (pid == getpid()) {
        return false;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    // The pid runs; it is the writer unless it started after the leftover
    // was written. The margin covers the clocks' different grains.
    constexpr double kMarginSeconds = 2;
    double start = 0;
    return !ProcessStart(pid, &start) ||
           start <= written.tv_sec + written.tv_nsec * 1e-9 + kMarginSeconds;
}

// Whether the leftover's writer runs: someone holds a lock on it (tried
// shared, which a reader may take, and let go at once).
bool WriterRuns(const std::string& path, long pid, const timespec& written) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT; // gone meanwhile: nothing to judge
    }
    int locked = flock(fd, LOCK_SH | LOCK_NB);
    int error = errno;
    close(fd);
    if (locked == 0) {
        return false;
    }
    if (error == EWOULDBLOCK) {
        return true;
    }
    return PidRunsSince(pid, written);
}

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The leftovers beside path, live writers' too, the newest complete copy
// last.
std::vector<Leftover> FindLeftovers(const std::string& path) {
    std::vector<Leftover> found;
    std::string folder = FolderOf(path);
    std::string prefix = "."; // appended, for GCC 12's false -Wrestrict at -O3
    prefix.append(path, path.rfind('/') + 1).append(".");
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return found;
    }
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        long pid = 0;
        Leftover leftover;
        if (name.substr(0, prefix.size()) != prefix ||
            !ParseLeftoverTail(entry->d_name + prefix.size(), &pid, &leftover.complete)) {
            continue;
        }
        leftover.path = folder + "/" + entry->d_name;
        struct stat info {};
        if (lstat(leftover.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        leftover.written = info.st_mtim;
        leftover.live = WriterRuns(leftover.path, pid, leftover.written);
        found.push_back(leftover);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) {
        if (a.complete != b.complete) {
            return !a.complete;
        }
        return Later(b.written, a.written);
    });
    return found;
}

// The newest complete copy that is newer than the file now at path; null
// when there is none.
const Leftover* NewestCopy(const std::vector<Leftover>& leftovers, const std::string& path,
                           bool live) {
    struct stat file {};
    bool haveFile = stat(path.c_str(), &file) == 0;
    for (auto it = leftovers.rbegin(); it != leftovers.rend() && it->complete; ++it) {
        if (it->live == live && (!haveFile || !Later(file.st_mtim, it->written))) {
            return &*it;
        }
    }
    return nullptr;
}

bool SameContent(int a, int b, uint64_t size) {
    std::vector<char> buffer(64 * 1024);
    for (uint64_t at = 0; at < size;) {
        size_t want = size - at < buffer.size() ? size - at : buffer.size();
        ssize_t got = pread(a, buffer.data(), want, static_cast<off_t>(at));
        if (got <= 0 || !HoldsBytes(b, at, std::string_view(buffer.data(), got))) {
            return false;
        }
        at += static_cast<uint64_t>(got);
    }
    return true;
}

// Brings the file at path to the content of the complete copy; true when it
// holds that content now (or there is no file to bring to it any more).
// The copy's time is kept ahead of the file's, so that should this writer
// die too the copy still counts.
bool FinishUpdate(const std::string& path, const std::string& copy) {
    int file = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return errno == ENOENT;
    }
    int from = open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat fileInfo {
    }, copyInfo{};
    bool done = from >= 0 && fstat(file, &fileInfo) == 0 && fstat(from, &copyInfo) == 0 &&
                S_ISREG(fileInfo.st_mode);
    if (done) {
        uint64_t size = static_cast<uint64_t>(copyInfo.st_size);
        bool same =
            static_cast<uint64_t>(fileInfo.st_size) == size && SameContent(from, file, size);
        done = same || WriteFromCopy(from, 0, size, file, static_cast<uint64_t>(fileInfo.st_size));
    }
    if (from >= 0) {
        close(from);
    }
    close(file);
    return done;
}

} // namespace

bool RepairLeftovers(const std::string& path, Failure* failure) {
    std::vector<Leftover> leftovers = FindLeftovers(path);
    // Only the newest complete copy newer than the file is brought in; the
    // others are outdated. Live writers' leftovers stay as they are.
    const Leftover* newest = NewestCopy(leftovers, path, false);
    bool repaired = true;
    for (const Leftover& leftover : leftovers) {
        if (leftover.live) {
            continue;
        }
        if (&leftover != newest || FinishUpdate(path, leftover.path)) {
            unlink(leftover.path.c_str());
        } else {
            repaired = false;
            failure->Set(errno, "cannot finish the update a writer that died left half done");
        }
    }
    return repaired;
}

int OpenNewerCopy(const std::string& path) {
    std::vector<Leftover> leftovers = FindLeftovers(path);
    // A live writer's copy first: the file is on its way to it.
    const Leftover* copy = NewestCopy(leftovers, path, true);
    if (!copy) {
        copy = NewestCopy(leftovers, path, false);
    }
    return copy ? open(copy->path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
}

namespace {

// What the calls of one kind (reads, taking the lock shared; writes, taking
// it exclusive) may wait for the folder's lock all together. A program reads
// or saves its settings in a burst of calls, one a key: the reads at its
// start wait a fraction of a second in all, the writes of its save about a
// second, however many keys there are, so a folder that another program
// keeps locked (a backup or sync tool, a stuck writer) delays neither the
// start nor the end by more. Calls of a kind that follow each other within
// kBurstGapMs belong to one burst; a call once the budget is spent tries the
// lock once.
constexpr uint64_t kReadBudgetMs = 250;
constexpr uint64_t kWriteBudgetMs = 1000;
constexpr uint64_t kBurstGapMs = 1000;
constexpr uint64_t kPollMs = 5;

struct Burst {
    uint64_t lastEndMs = 0; // when the kind's last call let the lock go
    uint64_t spentMs = 0;   // what the burst's calls waited so far
};

std::mutex gBurstsMutex;
Burst gBursts[2]; // [0] reads, [1] writes

uint64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

Burst& BurstOf(int how) {
    return gBursts[(how & LOCK_EX) ? 1 : 0];
}

} // namespace

FolderLock::FolderLock(const std::string& folder, int how) : how_(how) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    uint64_t allowed = 0;
    uint64_t start = MonotonicMs();
    {
        std::lock_guard<std::mutex> guard(gBurstsMutex);
        Burst& burst = BurstOf(how);
        if (start - burst.lastEndMs > kBurstGapMs) {
            burst.spentMs = 0; // a new burst
        }
        uint64_t budget = (how & LOCK_EX) ? kWriteBudgetMs : kReadBudgetMs;
        allowed = burst.spentMs < budget ? budget - burst.spentMs : 0;
    }
    // Writers hold the lock for a few milliseconds (a write and its flush);
    // one stopped or stuck is waited for within the budget, polling.
    bool got = false;
    for (;;) {
        if (flock(fd_, how | LOCK_NB) == 0) {
            got = true;
            break;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || MonotonicMs() - start >= allowed) {
            break;
        }
        timespec pause{0, static_cast<long>(kPollMs * 1000000)};
        nanosleep(&pause, nullptr);
    }
    int error = errno;
    {
        std::lock_guard<std::mutex> guard(gBurstsMutex);
        BurstOf(how).spentMs += MonotonicMs() - start;
    }
    if (got) {
        return;
    }
    timedOut_ = error == EWOULDBLOCK || error == EINTR;
    close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
    std::lock_guard<std::mutex> guard(gBurstsMutex);
    BurstOf(how_).lastEndMs = MonotonicMs();
}

} // namespace layer::profile
