/*
 * Turns an input into a name that can be opened repeatedly, each time from the first byte. The
 * constructor takes the cheapest way that works: the given name for a regular file, standard
 * input's /proc name when it is a regular file still at offset 0, and otherwise a bounded copy in
 * a memory file. The /proc names lead back to descriptors of this process, so the descriptor
 * behind such a name has to stay open as long as the name is used.
 */
#include "cli/SpooledInput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cli/StandardStream.h"
#include "platform/formats/PictureFormat.h"
#include "platform/system/Error.h"
#include "platform/system/InputFile.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/Messages.h"
#include "platform/system/Translation.h"

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// Enough bytes to tell every format by its signature.
constexpr std::size_t kSignatureBytes = 16;

std::string NameOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The open error, with the system's reason; errno at the call.
[[noreturn]] void CannotRead(const std::string& readName) {
    // Saved first, because building the message may itself change errno.
    const int error = errno;
    throw platform::Error(platform::messages::CannotOpenFile(readName, std::strerror(error)),
                          platform::Reason::CannotOpen, error);
}

bool IsRegularFile(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A pipe fails both tests. The offset matters because opening the /proc name of a regular file
// starts again at byte 0, which would bring back bytes already consumed from standard input.
bool IsRegularFileAtItsStart(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0;
}

// Reads `want` bytes into out, fewer only at the end of the source.
std::size_t ReadSome(int fd, std::uint8_t* out, std::size_t want, const std::string& readName) {
    std::size_t got = 0;
    // A pipe may hand over less than asked, say 5 bytes and then 11 for a signature of 16, so one
    // read is not enough.
    while (got < want) {
        const ssize_t n = ::read(fd, out + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CannotRead(readName);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, const std::string& readName) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) CannotRead(readName);  // no memory for the copy
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

// Copies the source into a new memory file, refusing content of no known
// format after its first bytes and any past the cap.
platform::FileDescriptor Copied(int source, const std::string& readName) {
    std::vector<std::uint8_t> block(kBlockBytes);
    std::size_t got = ReadSome(source, block.data(), kSignatureBytes, readName);
    if (platform::SniffPictureFormat(block.data(), got) == platform::PictureFormat::Unknown)
        throw platform::Error(platform::messages::UnknownFormat(readName),
                              platform::Reason::UnknownFormat);
    platform::FileDescriptor copy(::memfd_create("corvanel-input", MFD_CLOEXEC));
    if (!copy.Valid()) CannotRead(readName);
    // The copy counts against the run's memory beside the picture.
    const std::size_t cap = std::min(platform::InputByteCap(), platform::MaxPixelBytes());
    // The first round writes the signature bytes, which a pipe cannot give twice; later rounds
    // take up to 1 MiB. The total already includes the block in hand, so the cap is tested before
    // that block is written, and exactly cap bytes still pass.
    for (std::size_t total = got; got > 0; total += got) {
        if (total > cap)
            throw platform::Error(platform::NameInMessage(readName) +
                                      ": longer than the largest picture file the "
                                      "memory limit allows",
                                  platform::Reason::TooLarge);
        WriteAll(copy.Get(), block.data(), got, readName);
        got = ReadSome(source, block.data(), block.size(), readName);
    }
    return copy;
}

}  // namespace

std::string SpooledInput::ReadName(const std::string& input) {
    return input == kStandardStream ? NameOf(STDIN_FILENO) : input;
}

SpooledInput::SpooledInput(const std::string& input) {
    const bool standardInput = input == kStandardStream;
    // A missing file fails this test too and goes on to open, whose errno then gives the reason in
    // the message.
    if (!standardInput && IsRegularFile(input)) {
        fileName_ = input;
        return;
    }
    int fd = STDIN_FILENO;
    if (!standardInput) {
        source_ = platform::FileDescriptor(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
        if (!source_.Valid()) CannotRead(input);
        fd = source_.Get();
    } else if (IsRegularFileAtItsStart(fd)) {
        fileName_ = NameOf(fd);
        return;
    }
    copy_ = Copied(fd, ReadName(input));
    source_ = platform::FileDescriptor();
    // The copy's own offset is at its end, but opening this name starts at 0, so no rewind is
    // needed.
    fileName_ = NameOf(copy_.Get());
}
