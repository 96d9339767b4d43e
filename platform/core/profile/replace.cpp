// Writing a changed profile file so that a crash never leaves half a file.
//
// A file with one name is replaced: the new content goes to a temporary
// file beside the old one, is flushed to disk and renamed over it. Readers
// see the old file or the new one, never half of either; a crash or a full
// disk leaves at most a stray temporary file, which the next write removes.
//
// A file with several names (hard links) cannot be replaced without
// splitting it into several files, so it is updated in place: first its
// complete new content is written beside it, flushed, and renamed to
// ".<name>.<pid>.<n>.new"; then the changed bytes are written into the file
// and flushed; then the copy is removed. Should the writer die in between,
// the file may be half updated, but the complete copy is there: readers
// read it instead, and the next writer brings the file to it first
// (leftovers.cpp). Only other programs reading the file in that
// window can see it half written.
#include "internal.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

bool WriteAt(int fd, const char* bytes, size_t size, uint64_t at) {
    while (size > 0) {
        ssize_t put = pwrite(fd, bytes, size, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<size_t>(put);
        at += static_cast<uint64_t>(put);
    }
    return true;
}

// Gives the new file the old one's owner (only possible for root; a failure
// leaves the writer as owner) and permission bits.
bool TakeOverAttributes(int out, const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        if (fchown(out, old.st_uid, old.st_gid) != 0) {
            // Not allowed: the file now belongs to whoever rewrote it.
        }
    }
    return fchmod(out, old.st_mode & 07777) == 0;
}

// Creates a new, unused temporary file beside path, open for reading and
// writing and locked, so that it reads as a live writer's (leftovers.cpp)
// until it is closed; *n is the number in its name.
int CreateTemporary(const std::string& path, mode_t mode, std::string* temporary, int* n) {
    for (*n = 0; *n < 100; ++*n) {
        *temporary = LeftoverPath(path, getpid(), *n, ".tmp");
        int fd = open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Nobody else has the new file yet, so only a file system that
            // locks nothing refuses; the pid in the name then speaks for it.
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// The whole new content: source's bytes after the splice, flushed to disk.
bool WriteContent(int out, int source, uint64_t size, const Splice& splice) {
    if (source >= 0 && !CopyRange(source, 0, splice.start, out, 0)) {
        return false;
    }
    if (!WriteAt(out, splice.text.data(), splice.text.size(), splice.start)) {
        return false;
    }
    uint64_t tail = splice.start + splice.text.size();
    if (source >= 0 && !CopyRange(source, splice.end, size, out, tail)) {
        return false;
    }
    return fsync(out) == 0;
}

// Makes a rename durable; the file renamed is complete either way.
void SyncFolder(const std::string& path) {
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    fsync(folder);
    close(folder);
}

// A temporary file holding the complete new content, flushed, still open
// (and so still locked: the caller closes it when done with it); its name in
// *temporary and its number in *n. -1, with nothing left, on failure.
int WriteTemporary(const std::string& path, int source, const struct stat* old, uint64_t size,
                   const Splice& splice, std::string* temporary, int* n, Failure* failure) {
    int out = CreateTemporary(path, old ? 0600 : 0666, temporary, n);
    if (out < 0) {
        failure->Set(errno);
        return -1;
    }
    if ((!old || TakeOverAttributes(out, *old)) && WriteContent(out, source, size, splice)) {
        return out;
    }
    failure->Set(errno);
    unlink(temporary->c_str());
    close(out);
    return -1;
}

bool Replace(const std::string& path, int source, const struct stat* old, uint64_t size,
             const Splice& splice, Failure* failure) {
    std::string temporary;
    int n = 0;
    int out = WriteTemporary(path, source, old, size, splice, &temporary, &n, failure);
    if (out < 0) {
        return false;
    }
    bool renamed = rename(temporary.c_str(), path.c_str()) == 0;
    if (!renamed) {
        failure->Set(errno);
        unlink(temporary.c_str());
    }
    close(out); // flushed already: what was written is on the disk
    if (renamed) {
        SyncFolder(path);
    }
    return renamed;
}

bool SameFile(int a, int b) {
    struct stat one {
    }, other{};
    return fstat(a, &one) == 0 && fstat(b, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

bool UpdateInPlace(const std::string& path, int source, const struct stat& old, uint64_t size,
                   const Splice& splice, Failure* failure) {
    int file = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        failure->Set(errno);
        return false;
    }
    if (!SameFile(file, source)) {
        close(file);
        failure->Set(0, "it was replaced while it was being written");
        return false;
    }
    uint64_t newSize = size - (splice.end - splice.start) + splice.text.size();
    std::string temporary;
    int n = 0;
    int copyFd = WriteTemporary(path, source, &old, size, splice, &temporary, &n, failure);
    if (copyFd < 0) {
        close(file);
        return false;
    }
    // Renamed with its lock held: a copy is never there unlocked while its
    // writer runs.
    std::string copy = LeftoverPath(path, getpid(), n, ".new");
    if (rename(temporary.c_str(), copy.c_str()) != 0) {
        failure->Set(errno);
        unlink(temporary.c_str());
        close(copyFd);
        close(file);
        return false;
    }
    SyncFolder(path);
    // Room for a longer file first, where the file system can promise it, so
    // a full disk stops the write before the file is touched.
    bool written = KeepCopyAhead(copyFd);
    if (written && newSize > size &&
        fallocate(file, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
                  static_cast<off_t>(newSize - size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        failure->Set(errno);
        unlink(copy.c_str());
        close(copyFd);
        close(file);
        return false;
    }
    written = written && WriteFromCopy(copyFd, splice.start, newSize, file, size);
    if (written) {
        unlink(copy.c_str());
    } else {
        // The file may be half written now: the complete copy stays, so
        // readers and the next writer take the new content from it.
        failure->Set(errno);
    }
    close(copyFd);
    close(file);
    return written;
}

} // namespace

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeftoverPath(const std::string& path, long pid, int n, const char* suffix) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(pid) + "." + std::to_string(n) + suffix;
}

bool CopyRange(int in, uint64_t from, uint64_t to, int out, uint64_t at) {
    std::vector<char> buffer(kCopyChunk);
    while (from < to) {
        size_t want = to - from < buffer.size() ? to - from : buffer.size();
        ssize_t got = pread(in, buffer.data(), want, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            errno = EIO; // the source is shorter than it was
        }
        if (got <= 0 || !WriteAt(out, buffer.data(), static_cast<size_t>(got), at)) {
            return false;
        }
        from += static_cast<uint64_t>(got);
        at += static_cast<uint64_t>(got);
    }
    return true;
}

bool KeepCopyAhead(int copy) {
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    clock_gettime(CLOCK_REALTIME, &times[1]);
    times[1].tv_sec += kCopyAheadSeconds;
    return futimens(copy, times) == 0;
}

bool WriteFromCopy(int copy, uint64_t from, uint64_t size, int file, uint64_t oldSize) {
    // A chunk at a time, the copy's time set ahead before each.
    while (from < size) {
        uint64_t to = size - from < kCopyChunk ? size : from + kCopyChunk;
        if (!KeepCopyAhead(copy) || !CopyRange(copy, from, to, file, from)) {
            return false;
        }
        from = to;
    }
    if (size < oldSize &&
        (!KeepCopyAhead(copy) || ftruncate(file, static_cast<off_t>(size)) != 0)) {
        return false;
    }
    return fsync(file) == 0;
}

bool HoldsBytes(int fd, uint64_t at, std::string_view text) {
    std::vector<char> buffer(kCopyChunk);
    while (!text.empty()) {
        size_t want = text.size() < buffer.size() ? text.size() : buffer.size();
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 ||
            text.compare(0, static_cast<size_t>(got),
                         std::string_view(buffer.data(), static_cast<size_t>(got))) != 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(got));
        at += static_cast<uint64_t>(got);
    }
    return true;
}

bool WriteFile(const std::string& path, int source, uint64_t size, const Splice& splice,
               Failure* failure) {
    if (splice.start > splice.end || splice.end > size) {
        failure->Set(EIO);
        return false;
    }
    if (source < 0) {
        return Replace(path, -1, nullptr, 0, splice, failure);
    }
    struct stat old {};
    if (fstat(source, &old) != 0) {
        failure->Set(errno);
        return false;
    }
    // A file with no write bit at all is write-protected for root too, who
    // passes every permission check (rm and editors ask first for the same
    // reason).
    if ((old.st_mode & 0222) == 0) {
        failure->Set(EACCES);
        return false;
    }
    if (old.st_nlink > 1) {
        return UpdateInPlace(path, source, old, size, splice, failure);
    }
    // The rename needs only the folder's permission: the file's own is what
    // the user set to protect it, so it must allow writing too.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        failure->Set(errno);
        return false;
    }
    return Replace(path, source, &old, size, splice, failure);
}

} // namespace layer::profile
