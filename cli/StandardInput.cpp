/*
 * Makes standard input available under a name that can be opened repeatedly. A regular file still
 * at offset 0 is named directly through its descriptor; other input is read to its end into a
 * memory file, whose descriptor this object keeps open. The content is not examined, so an endless
 * source is read until it passes the cap.
 */
#include "cli/StandardInput.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/raster/Error.h"
#include "platform/raster/InputFile.h"
#include "platform/raster/Messages.h"

namespace {

constexpr char kShownName[] = "standard input";
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

[[noreturn]] void CannotRead() {
    throw platform::Error(
        platform::messages::CannotOpenFile(kShownName) + ": " + std::strerror(errno),
        platform::Reason::CannotOpen, errno);
}

// A file read part-way must be copied from where it stands, since opening its /proc name would
// start at byte 0 again.
bool IsRegularFileAtItsStart(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0;
}

std::string NameOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A write may take only part of the block, so the pointer and the count advance by what was done.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) CannotRead();  // no memory for the copy
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

// Copies standard input into a new memory file, refusing it past the cap.
platform::FileDescriptor CopyOfStandardInput() {
    platform::FileDescriptor copy(::memfd_create(kShownName, MFD_CLOEXEC));
    if (!copy.Valid()) CannotRead();
    const std::size_t cap = platform::InputByteCap();
    std::vector<std::uint8_t> block(kBlockBytes);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) CannotRead();
        // Only a read of 0 bytes marks the end; a short read is normal for a pipe. Empty input
        // gives an empty memory file, not an error here.
        if (got == 0) return copy;
        total += static_cast<std::size_t>(got);
        // Tested before the write, so the block that passes the cap is not stored.
        if (total > cap)
            throw platform::Error(kShownName + std::string(": larger than the largest picture "
                                                           "the memory limit allows"),
                                  platform::Reason::TooLarge);
        WriteAll(copy.Get(), block.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

StandardInput::StandardInput() {
    if (IsRegularFileAtItsStart(STDIN_FILENO)) {
        fileName_ = NameOf(STDIN_FILENO);
        return;
    }
    copy_ = CopyOfStandardInput();
    fileName_ = NameOf(copy_.Get());
}
