/*
 * Opens a regular file and reads it through a stdio stream, turning system failures into errors
 * that carry the file's name. Size and change time are taken from the descriptor at opening and
 * compared again later, to tell whether the file moved under its reader.
 */
#include "platform/system/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/Error.h"
#include "platform/system/Messages.h"

namespace platform {

// name_ is set first because CannotRead uses it. A throw in here skips the destructor, so each
// failure after the open closes fd itself.
ReadableFile::ReadableFile(const std::string& fileName) : name_(fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead();
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // Picked before close, which may overwrite errno.
        const int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        RaiseCannotOpen(name_, error);
    }
    // On success the stream owns fd, and fclose closes both.
    stream_ = ::fdopen(fd, "rb");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        RaiseCannotOpen(name_, error);
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    changed_ = info.st_ctim;
}

ReadableFile::~ReadableFile() {
    std::fclose(stream_);
}

std::size_t ReadableFile::Read(void* out, std::size_t count) {
    const std::size_t got = std::fread(out, 1, count, stream_);
    // fread returns a short count for an error as well as for the end, so the two are told apart
    // here.
    if (got < count) CheckedEnd();
    return got;
}

// Returns only false, so ReadByte can pass the result straight on.
bool ReadableFile::CheckedEnd() const {
    if (std::ferror(stream_)) CannotRead();
    return false;
}

void ReadableFile::CheckUnchanged() const {
    struct stat info {};
    if (::fstat(::fileno(stream_), &info) != 0) CannotRead();
    // The change time also moves on a chmod, which therefore counts as a change.
    const bool same = static_cast<std::uint64_t>(info.st_size) == size_ &&
                      info.st_ctim.tv_sec == changed_.tv_sec &&
                      info.st_ctim.tv_nsec == changed_.tv_nsec;
    if (!same) throw Error(messages::ChangedWhileRead(name_), Reason::Changed);
}

void RaiseCannotOpen(const std::string& fileName, int error) {
    throw Error(messages::CannotOpenFile(fileName, std::strerror(error)), Reason::CannotOpen,
                error);
}

// Says the system's reason, errno at the call.
void ReadableFile::CannotRead() const {
    RaiseCannotOpen(name_, errno);
}

}  // namespace platform
