// SafeSave: how a saved file reaches the disk. Most cases save in a child
// process: as another user, under a file-size limit, killed half-way, in a
// mount namespace of its own, or on a "file system without unnamed files"
// (a seccomp filter refuses O_TMPFILE), which makes the writer fall back to
// a named temporary file. Every saving child also refuses to create a named
// file with any access for group or others, so a temporary file that others
// could open even for a moment fails the save.

#include "platform/system/SafeSave.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/system/Error.h"
#include "support/ChildProcess.h"
#include "support/CreateFilter.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

enum class Naming { Unnamed, Named };

const char* NameOf(Naming naming) {
    return naming == Naming::Unnamed ? "UnnamedTemporary" : "NamedTemporary";
}

std::string NamingName(const testing::TestParamInfo<Naming>& info) {
    return NameOf(info.param);
}

void PrintTo(Naming naming, std::ostream* out) {
    *out << NameOf(naming);
}

// Exit codes of a saving child besides 0 (saved) and an errno (the create
// error with that reason).
constexpr int kOtherError = 200;
constexpr int kNoFilter = 201;
constexpr int kStillPrivileged = 202;
constexpr int kWrongMessage = 203;

bool InstallFilter(Naming naming) {
    return InstallCreateFilter({.refuseUnnamed = naming == Naming::Named, .refusedModeBits = 077});
}

bool FilterWorks() {
    return RunInChild([] { return InstallFilter(Naming::Named) ? 0 : 1; }).exitCode == 0;
}

// The child's exit code for what the save raised.
int CodeFor(const Error& e) {
    if (e.reason() != Reason::CannotCreate || e.systemError() == 0) return kOtherError;
    const std::string what = e.what();
    const std::string why = std::string(": ") + std::strerror(e.systemError());
    if (what.size() < why.size() || what.compare(what.size() - why.size(), why.size(), why) != 0)
        return kWrongMessage;
    return e.systemError();
}

// Runs save in a child, as `user` when given, under the filter. Returns 0
// when it saved, the errno of its create error, or one of the codes above
// (-1 when the child died).
int Saved(Naming naming, const std::function<void()>& save, std::optional<uid_t> user = {}) {
    const ChildEnd end = RunInChild([&] {
        if (user && !BecomeUser(*user)) return kStillPrivileged;
        if (!InstallFilter(naming)) return kNoFilter;
        try {
            save();
            return 0;
        } catch (const Error& e) {
            return CodeFor(e);
        } catch (...) {
            return kOtherError;
        }
    });
    return end.exitCode.value_or(-1);
}

Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + i / 251);
    return bytes;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

void ChownAndChmod(const std::string& path, uid_t user, gid_t group, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), user, group), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;  // after chown, which clears setuid
}

class SafeSaveEachWay : public testing::TestWithParam<Naming> {
protected:
    void SetUp() override {
        if (!FilterWorks())
            GTEST_SKIP() << "no seccomp filter here: the named fallback cannot be forced";
    }
    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(, SafeSaveEachWay, testing::Values(Naming::Unnamed, Naming::Named),
                         NamingName);

// ---------------------------------------------------------------------------
// What ends up in the folder.

TEST_P(SafeSaveEachWay, WritesTheWholeFileAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<Bytes> old;
        Bytes fresh;
        std::size_t piece;
    };
    const Case cases[] = {
        {"a new file", std::nullopt, Pattern(1000, 1), 1000},
        {"over an old file", Pattern(5000, 2), Pattern(1000, 3), 1000},
        {"0 bytes over an old file", Pattern(50, 4), {}, 1},
        {"3 MiB in small pieces", Pattern(10, 5), Pattern(3 << 20, 6), 4099},
        {"3 MiB in pieces bigger than the buffer", std::nullopt, Pattern(3 << 20, 7),
         (3 << 19) + 7},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".bmp");
        names.insert(fs::path(file).filename().string());
        if (c.old) WriteBytes(file, *c.old);
        EXPECT_EQ(Saved(GetParam(),
                        [&] {
                            SafeSave out(file, c.fresh.size());
                            for (std::size_t at = 0; at < c.fresh.size(); at += c.piece)
                                out.Write(std::span(c.fresh).subspan(
                                    at, std::min(c.piece, c.fresh.size() - at)));
                            out.Commit();
                        }),
                  0);
        EXPECT_EQ(ReadBytes(file), c.fresh);
    }
    EXPECT_EQ(Listing(dir.Path()), names);
}

TEST_P(SafeSaveEachWay, ReplacingKeepsTheOwnerAndTheModeButNeverSetuidOrSetgid) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to own files of another user";
    const auto nobody = Nobody();
    ASSERT_TRUE(nobody);
    struct Case {
        const char* name;
        uid_t user;
        gid_t group;
        mode_t mode;
    };
    const Case cases[] = {
        {"another user's private file", *nobody, *nobody, 0600},
        {"another user's file, root's group", *nobody, 0, 0664},
        {"setuid", *nobody, *nobody, 04755},
        {"setgid", *nobody, *nobody, 02775},
        {"setuid and setgid, read-only", *nobody, 0, 06555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".bmp");
        WriteBytes(file, Pattern(100, 1));
        ChownAndChmod(file, c.user, c.group, c.mode);
        EXPECT_EQ(Saved(GetParam(), [&] { SaveFile(file, Pattern(300, 2)); }), 0);
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_uid, c.user);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode & 0777);
        EXPECT_EQ(ReadBytes(file), Pattern(300, 2));
    }
}

// A plain create of a read-only file fails for its owner and works for the
// superuser; so does the save. The folder takes new files either way.
TEST_P(SafeSaveEachWay, AReadOnlyFileIsRefusedAsAPlainCreateWouldRefuseIt) {
    const bool root = ::geteuid() == 0;
    const auto nobody = Nobody();
    ASSERT_TRUE(nobody);
    struct Case {
        const char* name;
        bool bySuperuser;
        int expected;
    };
    const Case cases[] = {{"by its owner", false, EACCES}, {"by the superuser", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bySuperuser && !root) continue;
        const fs::path folder = dir.Path() / c.name;
        fs::create_directory(folder);
        const std::string file = (folder / "picture.bmp").string();
        WriteBytes(file, Pattern(100, 1));
        // The owner is nobody when root runs the test, so that root's power
        // does not hide the refusal.
        std::optional<uid_t> owner;
        if (root && !c.bySuperuser) {
            owner = nobody;
            ChownAndChmod(folder.string(), *nobody, *nobody, 0755);
            ChownAndChmod(file, *nobody, *nobody, 0444);
        } else {
            ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        }
        EXPECT_EQ(Saved(
                      GetParam(), [&] { SaveFile(file, Pattern(300, 2)); }, owner),
                  c.expected);
        EXPECT_EQ(ReadBytes(file), c.expected == 0 ? Pattern(300, 2) : Pattern(100, 1));
        EXPECT_EQ(StatOf(file).st_mode & 07777, 0444u);
        EXPECT_EQ(Listing(folder), std::set<std::string>{"picture.bmp"});
    }
}

// Where a rename cannot take the old file's place, the file itself is cut
// and rewritten: it keeps its inode, so every name of it shows the new
// contents.
TEST_P(SafeSaveEachWay, AFileThatARenameCannotReplaceIsRewrittenInPlace) {
    const bool root = ::geteuid() == 0;
    const auto nobody = Nobody();
    ASSERT_TRUE(nobody);
    struct Case {
        const char* name;
        bool needsRoot;
        std::size_t oldSize;
        // Makes the folder and the file; returns the user who saves.
        std::function<std::optional<uid_t>(const fs::path& folder, const std::string& file)> setUp;
    };
    const auto secondName = [](const fs::path& folder, const std::string& file) {
        fs::create_hard_link(file, folder / "second-name.bmp");
        return std::optional<uid_t>();
    };
    const Case cases[] = {
        {"a file with a second name", false, 500, secondName},
        {"a bigger file with a second name, cut to the new size", false, 50000, secondName},
        {"a writable file in a folder the user may not write", true, 500,
         [&](const fs::path&, const std::string& file) {
             ChownAndChmod(file, *nobody, *nobody, 0644);
             return nobody;
         }},
        {"another user's writable file in a sticky folder", true, 500,
         [&](const fs::path& folder, const std::string& file) {
             ChownAndChmod(folder.string(), 0, 0, 01777);
             ChownAndChmod(file, 0, 0, 0666);
             return nobody;
         }},
    };
    // Root's private test folder must let nobody through.
    fs::permissions(dir.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        const fs::path folder = dir.Path() / c.name;
        fs::create_directory(folder);
        const std::string file = (folder / "picture.bmp").string();
        WriteBytes(file, Pattern(c.oldSize, 1));
        const std::optional<uid_t> user = c.setUp(folder, file);
        const auto before = Listing(folder);
        const ino_t inode = StatOf(file).st_ino;
        EXPECT_EQ(Saved(
                      GetParam(), [&] { SaveFile(file, Pattern(3000, 2)); }, user),
                  0);
        EXPECT_EQ(StatOf(file).st_ino, inode);
        EXPECT_EQ(ReadBytes(file), Pattern(3000, 2));
        for (const std::string& name : before)
            EXPECT_EQ(ReadBytes((folder / name).string()), Pattern(3000, 2));
        EXPECT_EQ(Listing(folder), before);
    }
}

// Writing through a link writes at its end; a dangling link's end is
// created there, and the link stays as it was.
TEST_P(SafeSaveEachWay, SymbolicLinksAreWrittenThrough) {
    struct Case {
        const char* name;
        std::string target;  // of link.bmp, relative to the case's folder or absolute
        std::string end;     // where the bytes must land, relative to that folder
        bool endExists;
    };
    const fs::path absolute = dir.Path() / "absolute";
    const Case cases[] = {
        {"a dangling link", "made.bmp", "made.bmp", false},
        {"a dangling link into a subfolder", "sub/made.bmp", "sub/made.bmp", false},
        {"a dangling absolute link", (absolute / "made.bmp").string(), "../../absolute/made.bmp",
         false},
        {"a link to a file in another folder", "../other/real.bmp", "../other/real.bmp", true},
        {"a link to a link to a file", "middle.bmp", "real.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path base = dir.Path() / "cases" / c.name;
        for (const fs::path& folder :
             {base, base / "sub", absolute, dir.Path() / "cases" / "other"})
            fs::create_directories(folder);
        const std::string end = (base / c.end).string();
        if (c.endExists) WriteBytes(end, Pattern(10, 1));
        fs::create_symlink("real.bmp", base / "middle.bmp");
        fs::create_symlink(c.target, base / "link.bmp");

        EXPECT_EQ(
            Saved(GetParam(), [&] { SaveFile((base / "link.bmp").string(), Pattern(200, 2)); }), 0);
        EXPECT_EQ(ReadBytes(end), Pattern(200, 2));
        EXPECT_TRUE(fs::is_symlink(base / "link.bmp"));
        EXPECT_EQ(fs::read_symlink(base / "link.bmp"), c.target);
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".corvanel-", 0), std::string::npos)
                << entry.path();
        fs::remove(end);
    }
    fs::create_symlink("missing/made.bmp", dir.Path() / "into-nothing.bmp");
    EXPECT_EQ(Saved(GetParam(), [&] { SaveFile(dir.File("into-nothing.bmp"), Pattern(20, 3)); }),
              ENOENT);
}

// ---------------------------------------------------------------------------
// Targets that are not regular files: written into, never replaced.

// Reads everything from a FIFO on a thread, or gives up after `keep` bytes.
class FifoReader {
public:
    FifoReader(const std::string& path, std::size_t keep) : path_(path), keep_(keep) {
        thread_ = std::thread([this] {
            {
                std::ifstream in(path_, std::ios::binary);
                char byte;
                while (bytes_.size() < keep_ && in.get(byte))
                    bytes_.push_back(static_cast<std::uint8_t>(byte));
            }
            done_ = true;
        });
    }
    // A save that never opened the FIFO leaves the reader waiting in its
    // open: a writer that comes and goes releases it.
    Bytes Take() {
        while (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
        return bytes_;
    }

private:
    std::string path_;
    std::size_t keep_;
    Bytes bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_P(SafeSaveEachWay, FifosAndSocketsAreWrittenIntoNeverReplaced) {
    const Bytes fresh = Pattern(3 << 20, 5);
    {
        SCOPED_TRACE("a FIFO with a reader");
        const std::string fifo = dir.File("fifo.bmp");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        FifoReader reader(fifo, SIZE_MAX);
        EXPECT_EQ(Saved(GetParam(), [&] { SaveFile(fifo, fresh); }), 0);
        EXPECT_EQ(reader.Take(), fresh);
        EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
    }
    {
        SCOPED_TRACE("a FIFO whose reader goes away: the pipe error, not SIGPIPE");
        const std::string fifo = dir.File("fifo-closed.bmp");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        FifoReader reader(fifo, 10);
        EXPECT_EQ(Saved(GetParam(),
                        [&] {
                            ::signal(SIGPIPE, SIG_DFL);
                            SaveFile(fifo, fresh);
                        }),
                  EPIPE);
        reader.Take();
        EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
    }
    {
        SCOPED_TRACE("a socket: no file to open");
        const std::string path = dir.File("socket.bmp");
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(Saved(GetParam(), [&] { SaveFile(path, fresh); }), ENXIO);
        EXPECT_TRUE(S_ISSOCK(StatOf(path).st_mode));
        ::close(listener);
    }
    EXPECT_EQ(Listing(dir.Path()),
              (std::set<std::string>{"fifo.bmp", "fifo-closed.bmp", "socket.bmp"}));
}

// Standard output and the like: the caller's descriptor, written and kept.
TEST(SafeSave, WritesIntoAnOpenDescriptorAndLeavesItOpen) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Bytes fresh = Pattern(200000, 3);
    Bytes got;
    std::thread reader([&] {
        std::uint8_t block[4096];
        for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;)
            got.insert(got.end(), block, block + n);
    });
    {
        SafeSave out(ends[1], "-", fresh.size());
        out.Write(fresh);
        out.Commit();
    }
    EXPECT_NE(::fcntl(ends[1], F_GETFD), -1) << "the descriptor was closed";
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(got, fresh);
}

// ---------------------------------------------------------------------------
// Interrupted saves.

// A child stopped in the middle of a save: its SafeSave made and `written`
// bytes written (past the buffer, so they are in the file), waiting for a
// signal.
class PausedSave {
public:
    PausedSave(Naming naming, const std::string& file, std::uint64_t size, std::size_t written,
               mode_t umask = 022) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::umask(umask);
            // As a fresh process has them; the test process may have saved before.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
            if (!InstallFilter(naming)) ::_exit(kNoFilter);
            try {
                SafeSave out(file, size);
                out.Write(Pattern(written, 9));
                const char byte = 1;
                if (::write(ready[1], &byte, 1) != 1) ::_exit(kOtherError);
                for (;;) ::pause();
            } catch (const Error& e) {
                ::_exit(CodeFor(e));
            } catch (...) {
                ::_exit(kOtherError);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!ready_ && pid_ > 0) failure_ = WaitFor(pid_);
    }
    ~PausedSave() {
        if (ready_) Stop(SIGKILL);
    }
    PausedSave(const PausedSave&) = delete;
    PausedSave& operator=(const PausedSave&) = delete;

    bool Ready() const { return ready_; }
    std::string Failure() const { return failure_.Describe(); }
    pid_t Pid() const { return pid_; }

    ChildEnd Stop(int signal) {
        ready_ = false;
        ::kill(pid_, signal);
        return WaitFor(pid_);
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    ChildEnd failure_;
};

// The unnamed file a process has open in a folder: /proc shows it as
// "folder/#inode (deleted)".
std::optional<std::string> UnnamedFileOf(pid_t pid, const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind((folder / "#").string(), 0) == 0)
            return entry.path().string();
    }
    return std::nullopt;
}

std::optional<std::string> NamedTemporaryIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".corvanel-", 0) == 0)
            return entry.path().string();
    return std::nullopt;
}

// The file the paused save writes: unnamed, or under a hidden name.
std::optional<std::string> TemporaryFileOf(Naming naming, const PausedSave& save,
                                           const fs::path& folder) {
    return naming == Naming::Unnamed ? UnnamedFileOf(save.Pid(), folder) : NamedTemporaryIn(folder);
}

TEST_P(SafeSaveEachWay, AnInterruptedSaveLeavesTheOldFileAndNoTemporaryFile) {
    // SIGKILL cannot be caught: only an unnamed file is sure to go with it.
    std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
    if (GetParam() == Naming::Unnamed) signals.push_back(SIGKILL);
    const std::string file = dir.File("picture.bmp");
    WriteBytes(file, Pattern(1000, 1));
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        PausedSave save(GetParam(), file, 4 << 20, 3 << 20);
        ASSERT_TRUE(save.Ready()) << save.Failure();
        ASSERT_TRUE(TemporaryFileOf(GetParam(), save, dir.Path()))
            << "the new file is not where it should be";
        const ChildEnd end = save.Stop(signal);
        EXPECT_EQ(end.signal, signal) << end.Describe();
        EXPECT_EQ(ReadBytes(file), Pattern(1000, 1));
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"picture.bmp"});
    }
}

// Without the signal ignored, the limit would kill the process (SIGXFSZ)
// and leave a named temporary file.
TEST_P(SafeSaveEachWay, PastTheFileSizeLimitTheSaveFailsAndLeavesTheOldFile) {
    const std::string file = dir.File("picture.bmp");
    WriteBytes(file, Pattern(1000, 1));
    EXPECT_EQ(Saved(GetParam(),
                    [&] {
                        ::signal(SIGXFSZ, SIG_DFL);
                        const rlimit small{64 << 10, 64 << 10};
                        ::setrlimit(RLIMIT_FSIZE, &small);
                        SaveFile(file, Pattern(1 << 20, 2));
                    }),
              EFBIG);
    EXPECT_EQ(ReadBytes(file), Pattern(1000, 1));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"picture.bmp"});
}

TEST_P(SafeSaveEachWay, TheNewFileHasItsFinalModeBeforeItsFirstByte) {
    struct Case {
        const char* name;
        std::optional<mode_t> oldMode;
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"replacing a private file", 0600, 022, 0600},
        {"replacing a group-readable file", 0640, 077, 0640},
        {"replacing a setuid file", 04755, 022, 0755},
        {"a new file", std::nullopt, 027, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir.Path() / c.name;
        fs::create_directory(folder);
        const std::string file = (folder / "picture.bmp").string();
        if (c.oldMode) {
            WriteBytes(file, Pattern(10, 1));
            ASSERT_EQ(::chmod(file.c_str(), *c.oldMode), 0);
        }
        PausedSave save(GetParam(), file, 100, 0, c.umask);
        ASSERT_TRUE(save.Ready()) << save.Failure();
        const std::optional<std::string> temporary = TemporaryFileOf(GetParam(), save, folder);
        ASSERT_TRUE(temporary);
        struct stat info {};
        ASSERT_EQ(::stat(temporary->c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
}

// ---------------------------------------------------------------------------
// A full disk, on a small tmpfs in a mount namespace of the child's own.

// What the child found, as its exit code.
enum DiskOutcome : int {
    kAsExpected = 0,
    kNoNamespace = 1,
    kSavedAnyway = 2,
    kOtherReason = 3,
    kOldFileChanged = 4,
    kLeftovers = 5,
};

TEST_P(SafeSaveEachWay, AFullDiskFailsBeforeTheOldFileIsCut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount a small file system";
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place (a second name)" : "replaced");
        const fs::path disk = dir.Path() / (inPlace ? "in-place" : "replaced");
        fs::create_directory(disk);
        const ChildEnd end = RunInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
                return int{kNoNamespace};
            const std::string file = (disk / "picture.bmp").string();
            WriteBytes(file, Pattern(600 << 10, 1));
            if (inPlace) fs::create_hard_link(file, disk / "second.bmp");
            const auto before = Listing(disk);
            if (!InstallFilter(GetParam())) return kNoFilter;
            try {
                SaveFile(file, Pattern(1200 << 10, 2));
                return int{kSavedAnyway};
            } catch (const Error& e) {
                if (e.systemError() != ENOSPC) return int{kOtherReason};
            }
            if (ReadBytes(file) != Pattern(600 << 10, 1)) return int{kOldFileChanged};
            return Listing(disk) == before ? int{kAsExpected} : int{kLeftovers};
        });
        if (end.exitCode == kNoNamespace)
            GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
        EXPECT_EQ(end.exitCode, kAsExpected) << end.Describe();
    }
}

// ---------------------------------------------------------------------------
// Checks before long work, and running out of memory.

TEST(SafeSave, CheckSaveFolderRefusesAtOnceWhatTheSaveWouldRefuse) {
    TempDir dir;
    WriteBytes(dir.File("file.bmp"), {1});
    fs::create_directory(dir.Path() / "folder");
    ASSERT_EQ(::mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
    fs::create_symlink("missing/x.bmp", dir.Path() / "into-nothing.bmp");
    struct Case {
        std::string name;
        int expected;
    };
    const Case cases[] = {
        {"new.bmp", 0},
        {"file.bmp", 0},
        {"fifo.bmp", 0},  // not opened, so no wait for a reader
        {"missing/new.bmp", ENOENT},
        {"into-nothing.bmp", ENOENT},
        {"file.bmp/new.bmp", ENOTDIR},
        {"folder", EISDIR},
        {"folder/", EISDIR},
        {"missing/", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CheckSaveFolder(dir.File(c.name));
            EXPECT_EQ(c.expected, 0);
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::CannotCreate);
            EXPECT_EQ(e.systemError(), c.expected);
        }
    }
    EXPECT_EQ(Listing(dir.Path()),
              (std::set<std::string>{"file.bmp", "folder", "fifo.bmp", "into-nothing.bmp"}));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With no memory left for the buffer, the save fails like any other: the
// create error with the system's reason. The child takes all the memory a
// tight limit leaves, then gives back every other block: small requests
// (the message) still fit, a buffer of a megabyte does not.
TEST(SafeSave, NoMemoryForTheSaveIsTheCreateError) {
    TempDir dir;
    const std::string file = dir.File("picture.bmp");
    WriteBytes(file, Pattern(100, 1));
    const ChildEnd end = RunInChild([&] {
        TBitmap bitmap;
        bitmap.SetSize(1000, 1000, pf24bit);
        std::vector<void*> hoard;
        hoard.reserve(1 << 16);
        std::ifstream status("/proc/self/status");
        std::size_t kib = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) kib = std::stoul(line.substr(7));
        const rlimit tight{(kib + 4096) << 10, (kib + 4096) << 10};
        if (kib == 0 || ::setrlimit(RLIMIT_AS, &tight) != 0) return kOtherError;
        while (hoard.size() < hoard.capacity()) {
            void* block = std::malloc(64 << 10);
            if (block == nullptr) break;
            hoard.push_back(block);
        }
        if (hoard.size() == hoard.capacity()) return kOtherError;
        for (std::size_t i = 0; i < hoard.size(); i += 2) std::free(hoard[i]);
        try {
            bitmap.SaveToFile(file);
            return 0;
        } catch (const Error& e) {
            return CodeFor(e);
        } catch (...) {
            return kOtherError;
        }
    });
    EXPECT_EQ(end.exitCode, ENOMEM) << end.Describe();
    EXPECT_EQ(ReadBytes(file), Pattern(100, 1));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"picture.bmp"});
}
#endif

}  // namespace
}  // namespace platform
