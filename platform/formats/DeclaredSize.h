#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/formats/PictureFormat.h"

namespace platform {

// What a picture file's header says it holds, read without decoding it.
struct DeclaredSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitsPerPixel = 0;  // of the file's samples, all channels together
    PictureFormat format = PictureFormat::Unknown;
};

// The size the header of a BMP, JPEG, PNG, TIFF (first page) or Netpbm file
// declares; nothing when the file cannot be opened or its header read, or
// is not a regular file (the reader then says why). Reads only the first bytes, and for JPEG the
// segments before the frame header.
std::optional<DeclaredSize> ReadDeclaredSize(const std::string& fileName);

}  // namespace platform
