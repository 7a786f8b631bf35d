/*
 * Recognises a picture file by its first bytes and hands it to the reader for that format. Loading
 * first empties the raster, then reads up to eight bytes to settle the format, and only then calls
 * a reader with the file name; the name's extension plays no part. Content that matches no
 * signature raises an error.
 */
#include "platform/formats/PictureFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/formats/Png.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Tiff.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/system/ReadableFile.h"

namespace platform {
namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The most bytes a test below looks at: eight for PNG, against at most four for the others.
constexpr std::size_t kLongestSignature = sizeof kPngSignature;

bool StartsWith(const std::uint8_t* bytes, std::size_t size,
                std::initializer_list<std::uint8_t> signature) {
    // The size is tested first, so that std::equal does not run past the end of a short buffer.
    return size >= signature.size() && std::equal(signature.begin(), signature.end(), bytes);
}

bool IsTiff(const std::uint8_t* b, std::size_t size) {
    return StartsWith(b, size, {'I', 'I', 42, 0}) || StartsWith(b, size, {'M', 'M', 0, 42}) ||
           StartsWith(b, size, {'I', 'I', 43, 0}) || StartsWith(b, size, {'M', 'M', 0, 43});
}

// A Netpbm magic number is followed by whitespace, or a comment at once.
bool IsPnm(const std::uint8_t* b, std::size_t size) {
    if (size < 3 || b[0] != 'P' || b[1] < '1' || b[1] > '6') return false;
    // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
    // separately.
    return std::strchr(" \t\r\n\v\f#", b[2]) != nullptr && b[2] != 0;
}

void LoadJpeg(const std::string& fileName, TBitmap& bitmap) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(fileName);
    bitmap.Assign(jpeg);
}

}  // namespace

PictureFormat SniffPictureFormat(const std::uint8_t* bytes, std::size_t size) {
    if (StartsWith(bytes, size, {'B', 'M'})) return PictureFormat::Bmp;
    if (StartsWith(bytes, size, {0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
    if (size >= sizeof kPngSignature &&
        std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return PictureFormat::Png;
    if (IsTiff(bytes, size)) return PictureFormat::Tiff;
    if (IsPnm(bytes, size)) return PictureFormat::Pnm;
    return PictureFormat::Unknown;
}

PictureFormat PictureFormatOfFile(const std::string& fileName) {
    ReadableFile file(fileName);
    std::array<std::uint8_t, kLongestSignature> first{};
    const std::size_t got = file.Read(first.data(), first.size());
    // Passes the count really read, so the zeros that pad a short file are not taken for content.
    return SniffPictureFormat(first.data(), got);
}

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp:
            return "BMP";
        case PictureFormat::Jpeg:
            return "JPEG";
        case PictureFormat::Png:
            return "PNG";
        case PictureFormat::Tiff:
            return "TIFF";
        case PictureFormat::Pnm:
            return "PBM/PGM/PPM";
        case PictureFormat::Unknown:
            break;
    }
    return "unknown";
}

PictureFormat LoadPictureByContent(const std::string& fileName, TBitmap& bitmap) {
    // Comes before the file is opened, so that a failure there or an unknown format leaves the
    // raster empty too.
    bitmap.Clear();
    const PictureFormat format = PictureFormatOfFile(fileName);
    switch (format) {
        case PictureFormat::Bmp:
            bitmap.LoadFromFile(fileName);
            break;
        case PictureFormat::Jpeg:
            LoadJpeg(fileName, bitmap);
            break;
        case PictureFormat::Png:
            LoadPng(fileName, bitmap);
            break;
        case PictureFormat::Tiff:
            LoadTiff(fileName, bitmap);
            break;
        case PictureFormat::Pnm:
            LoadPnm(fileName, bitmap);
            break;
        case PictureFormat::Unknown:
            throw Error(messages::UnknownFormat(fileName), Reason::UnknownFormat);
    }
    return format;
}

}  // namespace platform
