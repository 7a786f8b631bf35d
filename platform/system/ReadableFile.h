#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/system/Error.h"

namespace platform {

// Raises Error(CannotOpen) naming the file and the system's reason for
// `error` (an errno value).
[[noreturn]] void RaiseCannotOpen(const std::string& fileName, int error);

// A picture file opened for reading by the readers of the formats known by
// content. Only a regular file is taken (a memory file passed as
// /proc/self/fd/N is one): every read then ends at its end, however the file
// was made. Internal to the readers of platform/formats.
class ReadableFile {
public:
    // Raises Error(CannotOpen) with the platform's text.
    explicit ReadableFile(const std::string& fileName);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    const std::string& Name() const noexcept { return name_; }
    std::uint64_t Size() const noexcept { return size_; }
    // The open file, for a library that reads a stream or a descriptor.
    std::FILE* Stream() const noexcept { return stream_; }

    // Reads up to count bytes; fewer only at the end of the file. A read
    // error raises Error(CannotOpen), never passes for the end.
    std::size_t Read(void* out, std::size_t count);
    // One byte, or false at the end of the file.
    bool ReadByte(std::uint8_t& out) {
        const int c = getc_unlocked(stream_);
        if (c == EOF) return CheckedEnd();
        out = static_cast<std::uint8_t>(c);
        return true;
    }

    [[noreturn]] void CannotRead() const;
    // Raises Error(Changed) when the file is no longer as it was opened (its
    // size or its time of change moved): written or cut while it was read,
    // its picture may be a mix of two or a part of one.
    void CheckUnchanged() const;

    // Runs read() and then CheckUnchanged, also when read fails: an error
    // that a file changed under the reader gives is told as that change.
    template <typename Read>
    void ReadUnchanged(Read&& read) const {
        try {
            read();
        } catch (const Error&) {
            CheckUnchanged();
            throw;
        }
        CheckUnchanged();
    }

private:
    bool CheckedEnd() const;

    std::string name_;
    std::FILE* stream_ = nullptr;
    std::uint64_t size_ = 0;
    struct timespec changed_ {};
};

}  // namespace platform
