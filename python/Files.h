#pragma once

// Picture files for the module: the one place that knows which readers and
// writers it goes through.

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/formats/PictureFormat.h"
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

// The picture in a BMP, JPEG, PNG, TIFF or PBM/PGM/PPM file, told apart by
// its content whatever the file's name, as the format's reader gives it (a
// raster of any depth), and the format in *format where given. Raises
// FileError.
platform::TBitmap ReadPicture(const std::string& path, platform::PictureFormat* format = nullptr);

// Writes the raster in the format the file's extension names, in any case:
// .bmp (24 bits a pixel), .png, .tif or .tiff (each in the smallest form
// that holds the picture: 1-bit for black and white, 8-bit grey, RGB), .pbm
// (black and white only). An existing file is replaced only once the new one
// is complete. Raises FileError; ValueError for another extension or a .pbm
// of a picture with other colours; platform::Error(TooLarge) for a picture
// too large for the format or the memory.
void WritePicture(const std::string& path, const platform::TBitmap& picture);

}  // namespace corvanel_python
