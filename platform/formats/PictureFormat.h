#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class TBitmap;

// The picture formats told apart by their first bytes.
enum class PictureFormat { Unknown, Bmp, Jpeg, Png, Tiff, Pnm };

// The format that bytes beginning a file show: "BM" (BMP); FF D8 FF (JPEG);
// the eight-byte PNG signature; "II" 42 or "MM" 42 (TIFF, either byte
// order; 43 for BigTIFF); "P1" to "P6" and a space or "#" (PBM, PGM, PPM).
// Fewer bytes than a signature needs never match it.
PictureFormat SniffPictureFormat(const std::uint8_t* bytes, std::size_t size);

// The format of a file's first bytes. Raises Error(CannotOpen).
PictureFormat PictureFormatOfFile(const std::string& fileName);

// A short name for messages: "BMP", "JPEG", "PNG", "TIFF", "PBM/PGM/PPM".
const char* PictureFormatName(PictureFormat format);

// Reads a picture file of any format above into the raster, chosen by the
// file's content whatever its name; returns the format. BMP goes through
// TBitmap::LoadFromFile and JPEG through TJPEGImage and TBitmap::Assign, as
// the image store reads them. On failure raises Error (UnknownFormat for
// content of no known format, CannotOpen, TooLarge past MaxPixelBytes(), or
// the format's own reasons) and leaves the raster empty.
PictureFormat LoadPictureByContent(const std::string& fileName, TBitmap& bitmap);

}  // namespace platform
