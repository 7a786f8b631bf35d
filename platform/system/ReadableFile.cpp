#include "platform/system/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/Error.h"
#include "platform/system/Messages.h"

namespace platform {

ReadableFile::ReadableFile(const std::string& fileName) : name_(fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) CannotRead();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        CannotRead();
    }
    stream_ = ::fdopen(fd, "rb");
    if (stream_ == nullptr) {
        ::close(fd);
        CannotRead();
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    changed_ = info.st_ctim;
}

ReadableFile::~ReadableFile() {
    std::fclose(stream_);
}

std::size_t ReadableFile::Read(void* out, std::size_t count) {
    const std::size_t got = std::fread(out, 1, count, stream_);
    if (got < count) CheckedEnd();
    return got;
}

bool ReadableFile::CheckedEnd() const {
    if (std::ferror(stream_)) CannotRead();
    return false;
}

void ReadableFile::CheckUnchanged() const {
    struct stat info {};
    if (::fstat(::fileno(stream_), &info) != 0) CannotRead();
    const bool same = static_cast<std::uint64_t>(info.st_size) == size_ &&
                      info.st_ctim.tv_sec == changed_.tv_sec &&
                      info.st_ctim.tv_nsec == changed_.tv_nsec;
    if (!same) throw Error(messages::ChangedWhileRead(name_), Reason::Changed);
}

void ReadableFile::CannotRead() const {
    throw Error(messages::CannotOpenFile(name_), Reason::CannotOpen);
}

}  // namespace platform
