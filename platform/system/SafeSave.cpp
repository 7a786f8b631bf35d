#include "platform/system/SafeSave.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/system/Error.h"
#include "platform/system/Messages.h"
#include "platform/system/SaveTarget.h"
#include "platform/system/SignalCleanup.h"

namespace platform {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr int kNameAttempts = 100;

// Past the file-size limit a write raises SIGXFSZ, and into a pipe that
// nobody reads SIGPIPE; either would end the process without a word and
// leave a named temporary file. Ignored, the write fails with EFBIG or
// EPIPE, which the save reports. Signals the program handles are its own.
void IgnoreSignalsThatEndAWrite() {
    for (const int signal : {SIGXFSZ, SIGPIPE}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(signal, &ignore, nullptr);
    }
}

// The process's umask, read without changing it where /proc allows.
mode_t Umask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The old file's owner and group where the process may give them: the
// superuser may, a member of the file's group may keep the group. Where it
// may not, the new file keeps those it was created with.
void KeepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0 || now.st_gid == old.st_gid) return;
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// An unnamed file is given its name through /proc.
bool CanLinkUnnamed() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

template <typename Call>
int Retried(Call call) {
    int result;
    do result = call();
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

}  // namespace

void RaiseCannotCreate(const std::string& fileName, int error) {
    throw Error(messages::CannotCreateFile(fileName, std::system_category().message(error)),
                Reason::CannotCreate, error);
}

class SafeSave::State {
public:
    State(const std::string& fileName, std::uint64_t size)
        : fileName_(fileName), size_(size), random_(std::random_device{}()) {}
    ~State() {
        if (!temporaryName_.empty()) ::unlinkat(Folder(), temporaryName_.c_str(), 0);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void OpenFile() {
        IgnoreSignalsThatEndAWrite();
        target_ = FindSaveTarget(fileName_);
        switch (target_.way) {
            case SaveTarget::Way::Create:
            case SaveTarget::Way::Replace:
                StartNewFile();
                break;
            case SaveTarget::Way::InPlace:
                TakeRoom();
                break;
            case SaveTarget::Way::Into:
                out_ = target_.file.Get();
                break;
        }
        buffer_.reserve(std::min<std::uint64_t>(size_, kBlockBytes));
    }

    void OpenDescriptor(int descriptor) {
        IgnoreSignalsThatEndAWrite();
        target_.way = SaveTarget::Way::Into;
        if (::fstat(descriptor, &target_.existing) != 0) Raise(errno);
        out_ = descriptor;
        buffer_.reserve(std::min<std::uint64_t>(size_, kBlockBytes));
    }

    void Write(const std::uint8_t* data, std::size_t count) {
        if (buffer_.size() + count > kBlockBytes) Flush();
        if (count >= kBlockBytes)
            WriteAll(data, count);
        else
            buffer_.insert(buffer_.end(), data, data + count);
    }

    void Commit() {
        Flush();
        if (written_ != size_)
            throw std::logic_error("SafeSave: " + std::to_string(written_) + " bytes written of " +
                                   std::to_string(size_));
        switch (target_.way) {
            case SaveTarget::Way::Create:
            case SaveTarget::Way::Replace:
                Sync(newFile_.Get());
                PutInPlace();
                SyncFolder();
                Close(newFile_);
                break;
            case SaveTarget::Way::InPlace:
                Sync(out_);
                Close(target_.file);
                break;
            case SaveTarget::Way::Into:
                if (S_ISREG(target_.existing.st_mode) || S_ISBLK(target_.existing.st_mode))
                    Sync(out_);
                if (target_.file.Valid()) Close(target_.file);
                break;
        }
    }

private:
    [[noreturn]] void Raise(int error) const { RaiseCannotCreate(fileName_, error); }

    int Folder() const noexcept { return target_.folder.Get(); }

    void StartNewFile() {
        const int error = CreateNewFile();
        if (error == 0) {
            GiveFinalAccess();
            out_ = newFile_.Get();
            return;
        }
        // A folder that takes no new file: a file the user may write is
        // rewritten where it is, as a plain write would.
        if (target_.way == SaveTarget::Way::Replace && (error == EACCES || error == EPERM)) {
            WriteInPlace(target_, fileName_);
            TakeRoom();
            return;
        }
        Raise(error);
    }

    // 0, or the errno that refused the new file.
    int CreateNewFile() {
        if (CanLinkUnnamed()) {
            // Nobody else can open a file without a name, so a new one may
            // take the mode a plain create gives (umask, default ACL).
            const mode_t mode = target_.way == SaveTarget::Way::Create ? 0666 : 0600;
            const int fd = ::openat(Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd >= 0) {
                newFile_ = FileDescriptor(fd);
                unnamed_ = true;
                return 0;
            }
            // EOPNOTSUPP: a file system without unnamed files; EISDIR: a
            // kernel from before them.
            if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
        }
        return CreateNamedFile();
    }

    int CreateNamedFile() {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = TemporaryName();
            const InterruptsHeld held;  // watched from the moment it exists
            const int fd = ::openat(Folder(), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return errno;
            newFile_ = FileDescriptor(fd);
            temporaryName_ = name;
            watch_.emplace(Folder(), temporaryName_);
            return 0;
        }
        return EEXIST;
    }

    // Before the first byte: the old file's mode (never setuid or setgid)
    // and owner, or for a named new file the mode a plain create gives.
    void GiveFinalAccess() {
        const int fd = newFile_.Get();
        if (target_.way == SaveTarget::Way::Replace) {
            KeepOwner(fd, target_.existing);
            if (::fchmod(fd, target_.existing.st_mode & 0777) != 0) Raise(errno);
        } else if (!unnamed_) {
            if (::fchmod(fd, 0666 & ~Umask()) != 0) Raise(errno);
        }
    }

    // Rewriting in place: room for the whole new file first, so a full disk
    // fails before the old contents are cut. A file system without fallocate
    // is written without it.
    void TakeRoom() {
        const int fd = target_.file.Get();
        if (size_ > 0) {
            const int error =
                Retried([&] { return ::fallocate(fd, 0, 0, static_cast<off_t>(size_)); });
            if (error != 0 && error != EOPNOTSUPP && error != ENOSYS) Raise(error);
        }
        if (const int error = Retried([&] { return ::ftruncate(fd, static_cast<off_t>(size_)); }))
            Raise(error);
        out_ = fd;
    }

    // A short hidden name, so a long file name cannot push it past the
    // system's limit.
    std::string TemporaryName() {
        char name[32];
        std::snprintf(name, sizeof name, ".corvanel-%08x.tmp", static_cast<unsigned>(random_()));
        return name;
    }

    // 0, or the errno that refused the name.
    int LinkUnnamed(const std::string& name) const {
        const std::string self = "/proc/self/fd/" + std::to_string(newFile_.Get());
        if (::linkat(AT_FDCWD, self.c_str(), Folder(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    }

    void PutInPlace() {
        if (!unnamed_) {
            if (::renameat(Folder(), temporaryName_.c_str(), Folder(), target_.name.c_str()) != 0)
                Raise(errno);
            temporaryName_.clear();
            watch_.reset();
            return;
        }
        if (target_.way == SaveTarget::Way::Create) {
            const int error = LinkUnnamed(target_.name);
            if (error == 0) return;
            if (error != EEXIST) Raise(error);
            // Someone made the name meanwhile: replace it like an old file.
        }
        // A link cannot take the place of a name: link under a temporary
        // name and rename that over it. Interrupts wait, and the name is
        // watched against the ones that reach other threads.
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string name = TemporaryName();
            const InterruptsHeld held;
            const int error = LinkUnnamed(name);
            if (error == EEXIST) continue;
            if (error != 0) Raise(error);
            const RemovedOnSignal watch(Folder(), name);
            if (::renameat(Folder(), name.c_str(), Folder(), target_.name.c_str()) != 0) {
                const int renameError = errno;
                ::unlinkat(Folder(), name.c_str(), 0);
                Raise(renameError);
            }
            return;
        }
        Raise(EEXIST);
    }

    void Sync(int fd) const {
        if (const int error = Retried([&] { return ::fsync(fd); })) Raise(error);
    }

    // The new name is on the disk only once its folder is. A folder open
    // only as a path (one the user may write but not list) cannot be
    // synced by itself: the whole file system is, through the new file.
    // EINVAL: a file system that has nothing to sync for folders.
    void SyncFolder() const {
        const int error = target_.folderSyncable
                              ? Retried([&] { return ::fsync(Folder()); })
                              : Retried([&] { return ::syncfs(newFile_.Get()); });
        if (error != 0 && error != EINVAL) Raise(error);
    }

    void Close(FileDescriptor& fd) const {
        if (const int error = fd.Close()) Raise(error);
    }

    void Flush() {
        WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void WriteAll(const std::uint8_t* data, std::size_t count) {
        while (count > 0) {
            const ssize_t n = ::write(out_, data, count);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Raise(errno);
            if (n == 0) Raise(ENOSPC);
            data += n;
            count -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
        }
    }

    std::string fileName_;
    std::uint64_t size_;
    std::uint64_t written_ = 0;
    SaveTarget target_;
    FileDescriptor newFile_;  // Create, Replace
    int out_ = -1;            // where the bytes go
    bool unnamed_ = false;
    std::string temporaryName_;  // the named new file's, until it is renamed
    std::optional<RemovedOnSignal> watch_;
    std::vector<std::uint8_t> buffer_;
    std::mt19937 random_;
};

SafeSave::SafeSave(const std::string& fileName, std::uint64_t size) {
    try {
        state_ = std::make_unique<State>(fileName, size);
        state_->OpenFile();
    } catch (const std::bad_alloc&) {
        RaiseCannotCreate(fileName, ENOMEM);
    }
}

SafeSave::SafeSave(int descriptor, const std::string& shownName, std::uint64_t size) {
    try {
        state_ = std::make_unique<State>(shownName, size);
        state_->OpenDescriptor(descriptor);
    } catch (const std::bad_alloc&) {
        RaiseCannotCreate(shownName, ENOMEM);
    }
}

SafeSave::~SafeSave() = default;

void SafeSave::Write(std::span<const std::uint8_t> bytes) {
    state_->Write(bytes.data(), bytes.size());
}

void SafeSave::Commit() {
    state_->Commit();
}

void SaveFile(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    SafeSave file(fileName, bytes.size());
    file.Write(bytes);
    file.Commit();
}

}  // namespace platform
