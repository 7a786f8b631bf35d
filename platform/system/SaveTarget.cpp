#include "platform/system/SaveTarget.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/system/SafeSave.h"

namespace platform {
namespace {

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMostLinks = 40;

struct Place {
    std::string folder;
    std::string name;  // empty when the path ends in '/'
};

Place Split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The path a chain of symbolic links ends at, whether or not a file is
// there: writing through a link writes at its end. Links among the folders
// on the way are the system's to follow.
std::string EndOfLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(PATH_MAX);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) RaiseCannotCreate(fileName, errno);
        if (length == 0) RaiseCannotCreate(fileName, ENOENT);
        if (static_cast<std::size_t>(length) == target.size())
            RaiseCannotCreate(fileName, ENAMETOOLONG);
        const std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.front() == '/') {
            path = next;
        } else {
            path = Split(path).folder;
            path += '/';
            path += next;
        }
    }
    RaiseCannotCreate(fileName, ELOOP);
}

// Open for reading if the folder lets us (only such a descriptor can be
// synced), else as a path: a drop folder may be written but not listed.
void OpenFolder(SaveTarget& target, const std::string& folder, const std::string& fileName) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        target.folderSyncable = false;
    }
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    target.folder = FileDescriptor(fd);
}

FileDescriptor OpenForWriting(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    return FileDescriptor(fd);
}

// In a folder with the sticky bit (/tmp), only the file's owner, the
// folder's owner or the superuser may rename over a file.
bool StickyForbidsRename(int folder, const struct stat& file) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) return false;
    const uid_t me = ::geteuid();
    return (info.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && info.st_uid != me;
}

SaveTarget NotARegularFile(const std::string& fileName) {
    SaveTarget target;
    target.way = SaveTarget::Way::Into;
    target.file = OpenForWriting(fileName);
    if (::fstat(target.file.Get(), &target.existing) != 0) RaiseCannotCreate(fileName, errno);
    return target;
}

SaveTarget ExistingFile(const std::string& fileName, const struct stat& found) {
    SaveTarget target;
    target.existing = found;
    const Place place = Split(EndOfLinks(fileName));
    OpenFolder(target, place.folder, fileName);
    // The name must still lead to the file found: a link of /proc's may
    // name a file that has none any more.
    struct stat there {};
    const bool named =
        !place.name.empty() &&
        ::fstatat(target.folder.Get(), place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode) && there.st_dev == found.st_dev && there.st_ino == found.st_ino;
    // Refused as a plain create would refuse it: not writable by this user,
    // a read-only file system, an immutable file.
    if (::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseCannotCreate(fileName, errno);
    target.way = SaveTarget::Way::Replace;
    target.name = place.name;
    if (!named || found.st_nlink > 1 || StickyForbidsRename(target.folder.Get(), found))
        WriteInPlace(target, fileName);
    return target;
}

SaveTarget NewFile(const std::string& fileName) {
    const Place place = Split(EndOfLinks(fileName));
    if (place.name.empty()) RaiseCannotCreate(fileName, EISDIR);
    SaveTarget target;
    OpenFolder(target, place.folder, fileName);
    target.way = SaveTarget::Way::Create;
    target.name = place.name;
    return target;
}

}  // namespace

SaveTarget FindSaveTarget(const std::string& fileName) {
    if (fileName.empty()) RaiseCannotCreate(fileName, ENOENT);
    struct stat found {};
    if (::stat(fileName.c_str(), &found) != 0) {
        if (errno != ENOENT) RaiseCannotCreate(fileName, errno);
        return NewFile(fileName);
    }
    if (S_ISDIR(found.st_mode)) RaiseCannotCreate(fileName, EISDIR);
    if (!S_ISREG(found.st_mode)) return NotARegularFile(fileName);
    return ExistingFile(fileName, found);
}

void WriteInPlace(SaveTarget& target, const std::string& fileName) {
    target.way = SaveTarget::Way::InPlace;
    target.file = OpenForWriting(fileName);
    if (::fstat(target.file.Get(), &target.existing) != 0) RaiseCannotCreate(fileName, errno);
}

void CheckSaveFolder(const std::string& fileName) {
    if (fileName.empty()) RaiseCannotCreate(fileName, ENOENT);
    struct stat found {};
    if (::stat(fileName.c_str(), &found) == 0) {
        if (S_ISDIR(found.st_mode)) RaiseCannotCreate(fileName, EISDIR);
        return;
    }
    if (errno != ENOENT) RaiseCannotCreate(fileName, errno);
    const Place place = Split(EndOfLinks(fileName));
    if (place.name.empty()) RaiseCannotCreate(fileName, EISDIR);
    struct stat folder {};
    if (::stat(place.folder.c_str(), &folder) != 0) RaiseCannotCreate(fileName, errno);
    if (!S_ISDIR(folder.st_mode)) RaiseCannotCreate(fileName, ENOTDIR);
}

}  // namespace platform
