#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/Error.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/Messages.h"

namespace platform {

class TJPEGImage;

// pfDevice is the device-dependent kind that run-length encoded files decode
// into: 32 bits per pixel in memory (blue, green, red, unused), never pf24bit.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf16bit, pf24bit, pf32bit };

// One colour-table entry, in the order a BMP file stores it.
struct TRGBQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;

    friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// Where the colour channels sit in a 16- or 32-bit pixel.
struct ColourMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;

    friend bool operator==(const ColourMasks&, const ColourMasks&) = default;
};

// The masks a 16- or 32-bit file means when it has no bit fields.
ColourMasks DefaultMasks(int bitsPerPixel);

int BitsPerPixel(TPixelFormat format);

// Bytes in one row of pixels, padded to a multiple of 4; 0 when the row would
// not fit in MaxPixelBytes() (so callers can refuse it with one comparison).
std::size_t RowStride(std::int64_t width, int bitsPerPixel);

// A raster: rows addressed from the top, each padded to a multiple of 4 bytes.
// Assign shares pixel memory; the writing ScanLine takes a private copy first,
// so a write never shows through in the other raster.
class TBitmap {
public:
    TBitmap() = default;

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    TPixelFormat PixelFormat() const noexcept { return format_; }
    bool Empty() const noexcept { return pixels_ == nullptr; }
    std::size_t RowBytes() const noexcept { return stride_; }

    // Makes a fresh raster of zero bytes; width or height 0 makes it empty.
    // Raises Error(TooLarge) past MaxPixelBytes(). Keeps the other properties.
    void SetSize(int width, int height, TPixelFormat format);
    // Drops the pixels and every property: a freshly constructed raster.
    void Clear();

    // The row y (0 = top) for writing: takes a private copy of shared pixel
    // memory first. Raises the platform's row-range error for a missing row.
    std::uint8_t* ScanLine(int y) {
        CheckRow(y);
        if (memory_.use_count() != 1) MakePrivate();
        return pixels_ + static_cast<std::size_t>(y) * stride_;
    }
    // The row y for reading: never copies.
    const std::uint8_t* ScanLine(int y) const {
        CheckRow(y);
        return pixels_ + static_cast<std::size_t>(y) * stride_;
    }

    // Becomes a copy of the source that shares its pixel memory.
    void Assign(const TBitmap& source);
    // Decodes a JPEG picture into this raster (see TJPEGImage).
    void Assign(const TJPEGImage& source);

    // Reads a Windows BMP file; a 0-byte file gives an empty raster.
    void LoadFromFile(const std::string& fileName);
    // Writes a Windows BMP file (an empty raster writes 0 bytes) through
    // SafeSave: an existing file is replaced only once the new one is
    // complete and on the disk.
    void SaveToFile(const std::string& fileName) const;
    // The same file into a descriptor the caller has open and keeps
    // (standard output); shownName names it in messages.
    void SaveToDescriptor(int descriptor, const std::string& shownName) const;

    const std::vector<TRGBQuad>& ColourTable() const noexcept { return colourTable_; }
    void SetColourTable(std::vector<TRGBQuad> table) { colourTable_ = std::move(table); }

    // Channel masks of a 16- or 32-bit raster.
    ColourMasks Masks() const noexcept { return masks_; }
    void SetMasks(ColourMasks masks) { masks_ = masks; }

    // Resolution as the file gave it, in pixels per metre.
    std::int32_t XPelsPerMeter() const noexcept { return xPelsPerMeter_; }
    std::int32_t YPelsPerMeter() const noexcept { return yPelsPerMeter_; }
    void SetResolution(std::int32_t x, std::int32_t y) {
        xPelsPerMeter_ = x;
        yPelsPerMeter_ = y;
    }

    // Came from a file with the 12-byte core header, and is written back so.
    bool CoreHeader() const noexcept { return coreHeader_; }
    void SetCoreHeader(bool core) { coreHeader_ = core; }

    // Rows that the file it was read from lacked, its data ending early:
    // they hold zeros. 0 for a whole file and for a raster made otherwise.
    int MissingRows() const noexcept { return missingRows_; }
    void SetMissingRows(int rows) { missingRows_ = rows; }

    // True while another raster shares this one's pixel memory.
    bool SharesPixels() const noexcept { return memory_.use_count() > 1; }

private:
    void CheckRow(int y) const {
        if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_) || pixels_ == nullptr)
            throw Error(messages::kScanLineOutOfRange, Reason::ScanLineOutOfRange);
    }
    void MakePrivate();

    struct FreeDeleter {
        std::size_t bytes;
        void operator()(std::uint8_t* p) const noexcept;
    };
    using PixelMemory = std::unique_ptr<std::uint8_t[], FreeDeleter>;

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pfDevice;
    std::size_t stride_ = 0;
    std::shared_ptr<PixelMemory> memory_;
    std::uint8_t* pixels_ = nullptr;  // memory_'s bytes, cached for the row hot path
    std::vector<TRGBQuad> colourTable_;
    ColourMasks masks_;
    std::int32_t xPelsPerMeter_ = 0;
    std::int32_t yPelsPerMeter_ = 0;
    bool coreHeader_ = false;
    int missingRows_ = 0;
};

}  // namespace platform
