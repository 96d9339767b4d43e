// What the core calls of the C library that Emscripten's lacks, answered as
// Linux answers on a file system without it.
#include <cerrno>
#include <fcntl.h>

// Room promised ahead for a file (profile/replace.cpp): the memory file
// system promises none, and the caller goes on without it.
extern "C" int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}
