#pragma once

// A seccomp filter for tests that must see how files are created. It can
// refuse unnamed files (O_TMPFILE) as a file system without them does, so
// the writer's fallback to a named temporary file runs; and it can refuse to
// create a named file with some access bits, so a file that would be
// readable by others even for a moment fails to be made. A filter stays for
// the life of the process and its children: tests install it in a child.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

struct CreateFilter {
    bool refuseUnnamed = false;  // O_TMPFILE fails with EOPNOTSUPP
    mode_t refusedModeBits = 0;  // O_CREAT with any of these fails with EACCES
};

namespace detail {

#if defined(__x86_64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kAuditArch = 0;
#endif

inline constexpr std::uint32_t kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;

// The low 32 bits of argument `index` (little-endian).
inline std::uint32_t ArgumentOffset(int index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}

// The checks of one open call, whose flags and mode are the given
// arguments; every path ends in a return.
inline std::vector<sock_filter> OpenChecks(const CreateFilter& filter, int flags, int mode) {
    const std::uint32_t allow = SECCOMP_RET_ALLOW;
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(flags)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, filter.refuseUnnamed ? SECCOMP_RET_ERRNO | EOPNOTSUPP : allow),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(mode)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, filter.refusedModeBits, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
        BPF_STMT(BPF_RET | BPF_K, allow),
    };
}

// "If the call is `number`, run `checks`", to be followed by the next test.
inline void AddCall(std::vector<sock_filter>& program, long number,
                    const std::vector<sock_filter>& checks) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0,
                               static_cast<std::uint8_t>(checks.size())));
    program.insert(program.end(), checks.begin(), checks.end());
}

}  // namespace detail

// False where no filter can be installed (another architecture, a kernel
// without seccomp).
inline bool InstallCreateFilter(const CreateFilter& filter) {
    using namespace detail;
    if (kAuditArch == 0) return false;
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    AddCall(program, SYS_openat, OpenChecks(filter, 2, 3));
#ifdef SYS_open
    AddCall(program, SYS_open, OpenChecks(filter, 1, 2));
#endif
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) == 0;
}

}  // namespace testing_support
