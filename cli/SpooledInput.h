#pragma once

#include <string>

#include "platform/system/FileDescriptor.h"

// An input as a regular file, as the readers by content take it (they open
// it once for the first bytes and again to read). A regular file is named
// as it is, and so is standard input ("-") when it is a regular file at its
// start. Anything else (a pipe, a FIFO, a device, a file read part-way) is
// copied into a file in memory, of no more than platform::InputByteCap()
// bytes; content whose first bytes show no known format is refused at once,
// so an endless source such as /dev/zero is not copied.
class SpooledInput {
public:
    // Raises platform::Error: CannotOpen when the input cannot be read,
    // UnknownFormat, TooLarge when it goes on past the cap. Messages name
    // ReadName(input).
    explicit SpooledInput(const std::string& input);

    // The name for the readers, valid while this object lives.
    const std::string& FileName() const noexcept { return fileName_; }
    // Whether the input was copied into memory.
    bool InMemory() const noexcept { return copy_.Valid(); }

    // The name the platform's messages hold before the input is spooled:
    // the input's, or standard input's in /proc for "-".
    static std::string ReadName(const std::string& input);

private:
    platform::FileDescriptor source_;
    platform::FileDescriptor copy_;
    std::string fileName_;
};
