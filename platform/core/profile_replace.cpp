// Atomic replacement of a profile file: the new content goes to a temporary
// file beside the old one, is flushed to disk, and is renamed over the old
// file. Readers see the old file or the new one, never half of either; a
// crash or a full disk leaves at most a stray temporary file, never a
// truncated profile.
#include "profile_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

constexpr size_t kCopyChunk = 64 * 1024;

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Copies bytes [from, to) of source to out; false on an error or when the
// source is shorter than expected.
bool CopyRange(int source, uint64_t from, uint64_t to, int out) {
    std::vector<char> buffer(kCopyChunk);
    while (from < to) {
        size_t want = to - from < buffer.size() ? to - from : buffer.size();
        ssize_t got = pread(source, buffer.data(), want, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !WriteAll(out, buffer.data(), static_cast<size_t>(got)))
            return false;
        from += static_cast<uint64_t>(got);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new, unused file ".<name>.<pid>.<n>.tmp" beside path.
int CreateTemporary(const std::string& path, mode_t mode, std::string* temporary) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = folder + "." + name + "." + std::to_string(getpid()) + "." +
                     std::to_string(attempt) + ".tmp";
        int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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

// Makes the rename itself durable; the new file is complete either way.
void SyncFolder(const std::string& path) {
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    fsync(folder);
    close(folder);
}

bool WriteContent(int out, int source, uint64_t size, const Splice& splice) {
    if (source >= 0 && !CopyRange(source, 0, splice.start, out))
        return false;
    if (!WriteAll(out, splice.text.data(), splice.text.size()))
        return false;
    if (source >= 0 && !CopyRange(source, splice.end, size, out))
        return false;
    return fsync(out) == 0;
}

} // namespace

bool ReplaceFile(const std::string& path, int source, const Splice& splice) {
    struct stat old {};
    if (source >= 0 && fstat(source, &old) != 0)
        return false;
    uint64_t size = source >= 0 ? static_cast<uint64_t>(old.st_size) : 0;
    if (splice.start > splice.end || splice.end > size)
        return false;
    std::string temporary;
    int out = CreateTemporary(path, source >= 0 ? 0600 : 0666, &temporary);
    if (out < 0)
        return false;
    bool written =
        (source < 0 || TakeOverAttributes(out, old)) && WriteContent(out, source, size, splice);
    bool closed = close(out) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

} // namespace layer::profile
