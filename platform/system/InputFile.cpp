/*
 * Reads a file or pipe forwards through one descriptor, under a cap on the bytes taken. Small
 * requests are served from buffer_, large ones go straight into the caller's memory, and ReadUntil
 * builds on this to collect data until a callback finds its end. position_ counts what callers
 * have received and taken_ what has left the descriptor; they differ by the unread bytes between
 * begin_ and end_. Code that moves one of these has to keep the others in step.
 */
#include "platform/system/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/system/Error.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/Messages.h"
#include "platform/system/ReadableFile.h"

namespace platform {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::size_t kBlocksPerCall = 256;  // well under IOV_MAX
constexpr std::size_t kRoomForMetadata = std::size_t{64} << 20;

}  // namespace

std::size_t InputByteCap() noexcept {
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    const std::size_t pixels = MaxPixelBytes();
    // Compared by division, so the sum below cannot overflow. A pixel limit of 1 GiB gives a cap
    // of 2 GiB + 64 MiB.
    if (pixels > (most - kRoomForMetadata) / 2) return most;
    return 2 * pixels + kRoomForMetadata;
}

InputFile::InputFile(const std::string& fileName, std::size_t cap)
    : fileName_(fileName), cap_(cap) {
    fd_ = FileDescriptor(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_.Valid()) CannotOpen();
    // Asked of the open descriptor, not the name, so the answer is about the very file that will
    // be read.
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0) CannotOpen();
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) RaiseCannotOpen(fileName_, EISDIR);
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// May have to read, and so may wait on a pipe or raise an error.
bool InputFile::AtEnd() {
    return begin_ == end_ && !Refill();
}

std::size_t InputFile::Read(std::uint8_t* out, std::size_t count) {
    // Buffered bytes come first, as they precede whatever the descriptor gives next. With 10
    // buffered and 100000 asked for, 10 are copied and the other 99990, being over a block, are
    // read directly.
    std::size_t done = TakeBuffered(out, count);
    if (done == count) return done;
    if (count - done >= kBlockBytes) {
        const std::size_t direct = ReadFromFile(out + done, count - done);
        // ReadFromFile advances only taken_, because Refill uses it for bytes no caller has
        // received yet.
        position_ += direct;
        return done + direct;
    }
    if (!Refill()) return done;
    return done + TakeBuffered(out + done, count - done);
}

bool InputFile::ReadByte(std::uint8_t& out) {
    if (begin_ == end_ && !Refill()) return false;
    out = buffer_[begin_++];
    ++position_;
    return true;
}

// Returns how many blocks were filled completely. Bytes of a last, partial block have been
// consumed and written but are not counted. `count` must not be 0, as it is a divisor below.
std::size_t InputFile::ReadBlocks(std::uint8_t* const* places, std::size_t blocks,
                                  std::size_t count) {
    std::size_t filled = 0;
    // The scattered read bypasses the buffer, so the buffer must be drained first or the blocks
    // would come out of order.
    while (filled < blocks && begin_ != end_) {
        if (Read(places[filled], count) < count) return filled;
        ++filled;
    }
    while (filled < blocks) {
        const std::size_t batch = std::min(blocks - filled, kBlocksPerCall);
        // Near the cap, block by block, so the cap is checked where it is.
        if (batch * count > cap_ - taken_) {
            if (Read(places[filled], count) < count) return filled;
            ++filled;
            continue;
        }
        std::array<iovec, kBlocksPerCall> pieces;
        for (std::size_t k = 0; k < batch; ++k) pieces[k] = {places[filled + k], count};
        const std::size_t done = ReadScattered(pieces.data(), batch, batch * count);
        // Whole blocks only: 250 bytes read into blocks of 100 count as 2.
        filled += done / count;
        if (done < batch * count) return filled;
    }
    return filled;
}

bool InputFile::SkipTo(std::uint64_t offset) {
    if (offset <= position_) return offset == position_;
    if (regular_) {
        // Refused before anything moves, so the caller can go on reading from the old position. An
        // offset equal to the size is refused too.
        if (offset >= size_) return false;
        if (::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) CannotOpen();
        // The buffered bytes belong to the old place and would otherwise be handed out as the data
        // at the new one.
        begin_ = end_ = 0;
        position_ = offset;
        taken_ = offset;
        return true;
    }
    // A stream cannot go back: read up to the offset, and should it end
    // first, put back what was read.
    const std::uint64_t gap = offset - position_;
    std::vector<std::uint8_t> skipped;
    while (skipped.size() < gap) {
        const std::size_t old = skipped.size();
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(gap - old, kBlockBytes));
        // Grown one chunk at a time, so a huge offset in a short stream does not claim its full
        // size in memory. A gap of 100000 is read as 65536 and then 34464.
        skipped.resize(old + chunk);
        const std::size_t got = Read(skipped.data() + old, chunk);
        skipped.resize(old + got);
        if (got < chunk) {
            PutBack(std::move(skipped));
            return false;
        }
    }
    return true;
}

// Says the system's reason, errno at the call.
void InputFile::CannotOpen() const {
    RaiseCannotOpen(fileName_, errno);
}

std::size_t InputFile::TakeBuffered(std::uint8_t* out, std::size_t count) {
    const std::size_t n = std::min(count, end_ - begin_);
    // Also keeps memcpy away from the null pointer an empty buffer may have.
    if (n == 0) return 0;
    std::memcpy(out, buffer_.data() + begin_, n);
    begin_ += n;
    position_ += n;
    return n;
}

// A small file gets a buffer of its own size, not a whole block.
bool InputFile::Refill() {
    // At least one byte, since a read into an empty buffer returns 0 and would look like the end.
    // Call this only with the buffer used up, as its contents are overwritten.
    if (buffer_.empty())
        buffer_.resize(regular_ ? std::clamp<std::uint64_t>(size_, 1, kBlockBytes) : kBlockBytes);
    begin_ = 0;
    end_ = ReadFromFile(buffer_.data(), buffer_.size());
    return end_ > 0;
}

// A read error is reported as the file being unreadable, not taken for the
// end of the data.
std::size_t InputFile::ReadFromFile(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    // A single read may return less than asked, as pipes often do, so only 0 bytes or the cap ends
    // the loop early. With a cap of 100 and 90 taken, a request for 20 reads 10 and then checks
    // whether more follows.
    while (done < count) {
        const std::uint64_t room = cap_ - taken_;
        if (room == 0) {
            RefuseMoreThanTheCap();
            break;
        }
        const ssize_t n =
            ::read(fd_.Get(), out + done, std::min<std::uint64_t>(count - done, room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CannotOpen();
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        taken_ += static_cast<std::uint64_t>(n);
    }
    return done;
}

// Like ReadFromFile, into scattered places; the caller keeps within the cap.
std::size_t InputFile::ReadScattered(iovec* pieces, std::size_t count, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::readv(fd_.Get(), pieces, static_cast<int>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) CannotOpen();
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        // Move past what was read, for a read that stopped short.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t take = std::min(left, pieces->iov_len);
            pieces->iov_base = static_cast<std::uint8_t*>(pieces->iov_base) + take;
            pieces->iov_len -= take;
            left -= take;
            if (pieces->iov_len == 0) {
                ++pieces;
                --count;
            }
        }
    }
    // Both counters move, as these bytes went to the caller without passing through the buffer.
    taken_ += done;
    position_ += done;
    return done;
}

// At the cap: a file that ends there is whole; one more byte is too many.
void InputFile::RefuseMoreThanTheCap() {
    std::uint8_t probe = 0;
    ssize_t n;
    // Reading is the one test that also works for a pipe, which has no size to compare. The byte
    // is lost only when the error is raised.
    do n = ::read(fd_.Get(), &probe, 1);
    while (n < 0 && errno == EINTR);
    if (n < 0) CannotOpen();
    if (n > 0) throw Error(messages::kOutOfResources, Reason::TooLarge);
}

// Only after a read that found the end, when the buffer is used up.
void InputFile::PutBack(std::vector<std::uint8_t> bytes) {
    position_ -= bytes.size();
    // Taken before the move below empties `bytes`. taken_ stays, since these bytes have already
    // left the descriptor.
    end_ = bytes.size();
    begin_ = 0;
    buffer_ = std::move(bytes);
}

std::vector<std::uint8_t> ReadUntil(const std::string& fileName, const EndOfData& end,
                                    std::size_t cap) {
    InputFile file(fileName, cap);
    std::vector<std::uint8_t> bytes;
    for (;;) {
        const std::size_t old = bytes.size();
        bytes.resize(old + kBlockBytes);
        const std::size_t got = file.Read(bytes.data() + old, kBlockBytes);
        bytes.resize(old + got);
        // `end` sees only the new bytes, so it must remember earlier ones itself, and its answer
        // counts from `old`: 100 in the second block keeps 65636 bytes. It is asked before the
        // short-block test, so that bytes after the end are cut off in the last block too.
        if (const std::optional<std::size_t> used = end(std::span(bytes).subspan(old))) {
            bytes.resize(old + *used);
            return bytes;
        }
        if (got < kBlockBytes) return bytes;
    }
}

}  // namespace platform
