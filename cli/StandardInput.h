#pragma once

#include <string>

#include "platform/raster/FileDescriptor.h"

// Standard input as a file name that a reader may open more than once, as
// reading by content does (once for the first bytes, once to read). A
// regular file at its start is named as it is; anything else (a pipe, a
// terminal, a file read part-way) is first copied into a file in memory,
// no more than platform::InputByteCap() bytes.
class StandardInput {
public:
    // Raises platform::Error: CannotOpen when standard input cannot be read,
    // TooLarge when it goes on past the cap.
    StandardInput();

    // "/proc/self/fd/N", valid while this object lives.
    const std::string& FileName() const noexcept { return fileName_; }

private:
    platform::FileDescriptor copy_;
    std::string fileName_;
};
