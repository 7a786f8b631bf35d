#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/system/FileDescriptor.h"

struct iovec;

namespace platform {

// The most bytes a reader takes from one input file, from MaxPixelBytes() at
// the time of the call: twice what the largest picture within that limit
// holds (run-length or JPEG data of noise codes worse than raw pixels), and
// room for the headers and metadata around it.
std::size_t InputByteCap() noexcept;

// One input file read from its start, through a block buffer: a regular file,
// or a FIFO, pipe or character device read as it comes (a file that
// /proc/self/fd/N names works like any other). A file that cannot be opened
// or read raises Error(CannotOpen); a file that goes on past `cap` bytes
// raises Error(TooLarge) once a read would pass it.
class InputFile {
public:
    explicit InputFile(const std::string& fileName, std::size_t cap = InputByteCap());

    // True when no byte is left.
    bool AtEnd();

    // Reads up to count bytes; fewer only at the end of the file.
    std::size_t Read(std::uint8_t* out, std::size_t count);
    bool ReadExactly(std::uint8_t* out, std::size_t count) { return Read(out, count) == count; }
    bool ReadByte(std::uint8_t& out);

    // Reads blocks of count bytes one after another into the places given,
    // straight from the file into each place once the buffer is used up.
    // Returns how many blocks were filled; the next one may be partly read.
    std::size_t ReadBlocks(std::uint8_t* const* places, std::size_t blocks, std::size_t count);

    // Moves forward to `offset` when the file has a byte there, and says
    // whether it moved; never moves back. A stream that ends before the
    // offset is left where it was, its bytes still to be read.
    bool SkipTo(std::uint64_t offset);

private:
    [[noreturn]] void CannotOpen() const;
    std::size_t TakeBuffered(std::uint8_t* out, std::size_t count);
    bool Refill();
    std::size_t ReadFromFile(std::uint8_t* out, std::size_t count);
    std::size_t ReadScattered(::iovec* pieces, std::size_t count, std::size_t bytes);
    void RefuseMoreThanTheCap();
    void PutBack(std::vector<std::uint8_t> bytes);

    std::string fileName_;
    FileDescriptor fd_;
    bool regular_ = false;
    std::uint64_t size_ = 0;      // of a regular file
    std::uint64_t position_ = 0;  // of the next byte handed out
    std::uint64_t taken_ = 0;     // bytes taken from the file, counted against cap_
    std::uint64_t cap_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Takes the next bytes of a file in order; once the end of the data is among
// them, returns how many of them belong to it.
using EndOfData = std::function<std::optional<std::size_t>(std::span<const std::uint8_t> next)>;

// The bytes of fileName from its start until `end` finds the end of its data
// or the file ends; a block past the end may be read, never kept. Errors as
// InputFile's.
std::vector<std::uint8_t> ReadUntil(const std::string& fileName, const EndOfData& end,
                                    std::size_t cap = InputByteCap());

}  // namespace platform
