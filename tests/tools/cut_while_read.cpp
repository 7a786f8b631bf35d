// cut-while-read FILE FROM LENGTH PROGRAM [ARGUMENT...]: runs the program
// and, at the moment it first reads FILE's byte FROM or beyond (or maps
// FILE into memory), cuts FILE to LENGTH bytes from this other process,
// then lets the read go on. The reader is held inside that one system call
// while the file is cut (a seccomp filter hands its reads and file mappings
// to this process), so the cut always falls between the opening and the
// reading of the pixel data, however fast the reader is.
//
// Exits as the program did: its exit code, or 128 + the signal that ended
// it. 125 when the program never reached FROM (the test proved nothing);
// 77 where the system cannot hand system calls over (seccomp user
// notification, Linux 5.5).

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kNothingCut = 125;
constexpr int kCannotHandOver = 77;

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

std::uint32_t Argument(int index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}

// Reads of descriptors past the standard three, and mappings of files, go
// to the supervisor; everything else runs as usual.
std::vector<sock_filter> Filter() {
    const std::uint32_t allow = SECCOMP_RET_ALLOW, notify = SECCOMP_RET_USER_NOTIF;
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : {SYS_read, SYS_pread64, SYS_readv, SYS_preadv}) {
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 4));
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Argument(0)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, notify));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, allow));
    }
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 0, 3));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Argument(4)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFFFFFFu, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, notify));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, allow));
    return program;
}

// In the child: installs the filter and sends its listener to the parent.
bool HandOverReads(int socket) {
    if (kAuditArch == 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    std::vector<sock_filter> program = Filter();
    sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    const long listener =
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &fprog);
    if (listener < 0) return false;
    char byte = 1;
    iovec piece{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int fd = static_cast<int>(listener);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    const bool sent = ::sendmsg(socket, &message, 0) == 1;
    ::close(fd);
    return sent;
}

int ReceiveListener(int socket) {
    char byte = 0;
    iovec piece{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, 0) != 1) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

struct Target {
    dev_t device;
    ino_t inode;
    std::uint64_t from;
    off_t length;
    std::string file;
};

bool IsTarget(pid_t reader, std::uint64_t fd, const Target& target) {
    struct stat info {};
    const std::string link = "/proc/" + std::to_string(reader) + "/fd/" + std::to_string(fd);
    return ::stat(link.c_str(), &info) == 0 && info.st_dev == target.device &&
           info.st_ino == target.inode;
}

std::uint64_t Position(pid_t reader, std::uint64_t fd) {
    std::ifstream info("/proc/" + std::to_string(reader) + "/fdinfo/" + std::to_string(fd));
    std::string key;
    std::uint64_t position = 0;
    while (info >> key)
        if (key == "pos:" && info >> position) return position;
    return 0;
}

// Whether this call is the reader's first reach into FILE at FROM or past.
bool Reaches(const seccomp_notif& call, const Target& target) {
    const auto reader = static_cast<pid_t>(call.pid);
    const auto* args = call.data.args;
    if (call.data.nr == SYS_mmap) return IsTarget(reader, args[4], target);
    if (!IsTarget(reader, args[0], target)) return false;
    std::uint64_t position = 0, count = 0;
    switch (call.data.nr) {
        case SYS_read:
            position = Position(reader, args[0]), count = args[2];
            break;
        case SYS_pread64:
            position = args[3], count = args[2];
            break;
        default:  // readv, preadv: the vectors' lengths are not looked at
            position = call.data.nr == SYS_preadv ? args[3] : Position(reader, args[0]);
            count = UINT64_MAX / 2;
    }
    return position + count > target.from;
}

int EndOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Answers the reader's calls until it ends; returns its exit status.
int Supervise(pid_t reader, int listener, const Target& target) {
    bool cut = false;
    for (;;) {
        pollfd wait{listener, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        int status = 0;
        if (ready <= 0 || (wait.revents & POLLIN) == 0) {
            if (::waitpid(reader, &status, WNOHANG) == reader) {
                if (!cut) {
                    std::fprintf(stderr, "cut-while-read: %s was never read at %llu\n",
                                 target.file.c_str(), static_cast<unsigned long long>(target.from));
                    return kNothingCut;
                }
                return EndOf(status);
            }
            continue;
        }
        seccomp_notif call{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) continue;
        if (!cut && Reaches(call, target)) {
            cut = true;
            if (::truncate(target.file.c_str(), target.length) != 0) std::perror("cut-while-read");
        }
        seccomp_notif_resp answer{};
        answer.id = call.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: cut-while-read FILE FROM LENGTH PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    struct stat info {};
    if (::stat(argv[1], &info) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const Target target{info.st_dev, info.st_ino, std::strtoull(argv[2], nullptr, 10),
                        static_cast<off_t>(std::strtoll(argv[3], nullptr, 10)), argv[1]};
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return 2;
    std::fflush(nullptr);
    const pid_t reader = ::fork();
    if (reader < 0) return 2;
    if (reader == 0) {
        ::close(sockets[0]);
        if (!HandOverReads(sockets[1])) ::_exit(kCannotHandOver);
        ::execvp(argv[4], argv + 4);
        std::perror("cut-while-read: cannot run the program");
        ::_exit(127);
    }
    ::close(sockets[1]);
    const int listener = ReceiveListener(sockets[0]);
    if (listener < 0) {
        int status = 0;
        ::waitpid(reader, &status, 0);
        std::fputs("cut-while-read: system calls cannot be handed over here\n", stderr);
        return kCannotHandOver;
    }
    return Supervise(reader, listener, target);
}
