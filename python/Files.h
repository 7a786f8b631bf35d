#pragma once

// Picture files for the module: the one place that knows which readers and
// writer it goes through.

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/raster/Bitmap.h"

namespace corvanel_python {

// A file that cannot be read or written; the module raises it as OSError
// (FileNotFoundError and its kin where the system said why).
class FileError : public std::runtime_error {
public:
    FileError(std::string path, const std::string& message, int systemError = 0)
        : std::runtime_error(message), path_(std::move(path)), systemError_(systemError) {}

    const std::string& path() const noexcept { return path_; }
    int systemError() const noexcept { return systemError_; }  // errno, or 0

private:
    std::string path_;
    int systemError_;
};

// The picture in a .bmp or .jpg file (chosen by the extension), as a 24-bit
// raster. Raises FileError.
platform::TBitmap ReadPicture(const std::string& path);

// Writes the raster as a BMP file, replacing an existing file only once the
// new one is complete. Raises FileError; ValueError for a name not ending in
// .bmp; platform::Error(TooLarge) for a picture too large for the format.
void WritePicture(const std::string& path, const platform::TBitmap& picture);

}  // namespace corvanel_python
