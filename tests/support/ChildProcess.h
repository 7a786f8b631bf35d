#pragma once

// Work done in a child process, for tests that change what cannot be changed
// back (the user, a seccomp filter, a resource limit, a mount namespace) or
// that kill the process doing the work. The child reports by its exit code;
// the test checks the files it left.

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// How a child ended: its exit code, or the signal that ended it.
struct ChildEnd {
    std::optional<int> exitCode;
    std::optional<int> signal;

    std::string Describe() const {
        if (exitCode) return "exit code " + std::to_string(*exitCode);
        if (signal) return "signal " + std::to_string(*signal);
        return "no end";
    }
};

inline ChildEnd WaitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return {};
    if (WIFEXITED(status)) return {WEXITSTATUS(status), std::nullopt};
    if (WIFSIGNALED(status)) return {std::nullopt, WTERMSIG(status)};
    return {};
}

// Runs body in a child and returns how the child ended; body's result is
// the exit code.
inline ChildEnd RunInChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) ::_exit(body());
    return WaitFor(child);
}

// The unprivileged user "nobody", for tests run by the superuser.
inline std::optional<uid_t> Nobody() {
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) return std::nullopt;
    return entry->pw_uid;
}

// In a child: becomes user (group the same number) for good. False when
// root's power remains.
inline bool BecomeUser(uid_t user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) return false;
    return ::setuid(0) != 0;
}

}  // namespace testing_support
