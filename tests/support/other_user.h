// Running a piece of a test as a user who is not root, so that permission
// bits bind as they do for a user: in a child process that drops to nobody
// (uid and gid 65534) when the tests run as root, and stays the current user
// otherwise. No user has to exist or be created for it.
//
//   GiveToTestUser(folder);                 // the child must own its files
//   std::string said;
//   EXPECT_EQ(InChild([&] { ...EXPECT_...; }, &said), 0);
//   EXPECT_EQ(said, "");                     // what the child wrote to stderr
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

inline constexpr uid_t kNobody = 65534;

// Gives folder, and everything in it, to the user InChild runs as.
inline void GiveToTestUser(const std::string& folder, uid_t user = kNobody) {
    if (geteuid() != 0) {
        return;
    }
    ASSERT_EQ(chown(folder.c_str(), user, user), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
    }
}

// Runs body in a child process as `user` (when the tests run as root) with
// its stderr going to *said. Returns the child's exit status: 0 when none of
// its expectations failed (their messages show in the test's output), 1
// when one did, whatever body passes to _exit, -1 when it did not end
// normally.
inline int InChild(const std::function<void()>& body, std::string* said = nullptr,
                   uid_t user = kNobody) {
    char name[] = "/tmp/orvelle-stderr-XXXXXX";
    int capture = mkstemp(name);
    if (capture < 0) {
        return -1;
    }
    unlink(name);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        dup2(capture, STDERR_FILENO);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
            _exit(3);
        }
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    bool waited = child > 0 && waitpid(child, &status, 0) == child;
    if (said) {
        said->clear();
        char buffer[4096];
        ssize_t got;
        for (off_t at = 0; (got = pread(capture, buffer, sizeof buffer, at)) > 0; at += got) {
            said->append(buffer, static_cast<size_t>(got));
        }
    }
    close(capture);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
