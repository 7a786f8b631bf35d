/*
 * Sizes, allocates and shares the pixel memory of a raster. SetSize takes the padded row length
 * from RowStride, checks the total against the memory limit and only then allocates zeroed memory.
 * Copies share that memory through a reference count until MakePrivate gives a raster its own.
 */
#include "platform/raster/Bitmap.h"

#include <cstring>

#include "platform/system/LargeMemory.h"

namespace platform {

int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case pf1bit:
            return 1;
        case pf4bit:
            return 4;
        case pf8bit:
            return 8;
        case pf16bit:
            return 16;
        case pf24bit:
            return 24;
        case pf32bit:
            return 32;
        case pfDevice:
            return 32;
    }
    return 32;
}

ColourMasks DefaultMasks(int bitsPerPixel) {
    if (bitsPerPixel == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

std::size_t RowStride(std::int64_t width, int bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    const std::uint64_t bits =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, so 271 / 32 = 8 words,
    // 32 bytes.
    const std::uint64_t bytes = (bits + 31) / 32 * 4;
    return bytes > MaxPixelBytes() ? 0 : static_cast<std::size_t>(bytes);
}

void TBitmap::FreeDeleter::operator()(std::uint8_t* p) const noexcept {
    FreeZeroed(p, bytes);
}

void TBitmap::SetSize(int width, int height, TPixelFormat format) {
    // Emptied first, so a refused size leaves an empty raster, and memory that no other raster
    // shares is freed before the new block is taken.
    memory_.reset();
    pixels_ = nullptr;
    width_ = 0;
    height_ = 0;
    stride_ = 0;
    format_ = format;
    if (width <= 0 || height <= 0) return;

    const std::size_t stride = RowStride(width, BitsPerPixel(format));
    // Dividing the limit avoids the overflow that height times stride could cause; a zero stride
    // is tested first because it would be the divisor.
    if (stride == 0 || static_cast<std::size_t>(height) > MaxPixelBytes() / stride)
        throw Error(messages::kOutOfResources, Reason::TooLarge);
    // The pages of a big raster cost nothing until they are written, so a
    // header that promises more data than the file holds stays cheap.
    const std::size_t size = static_cast<std::size_t>(height) * stride;
    auto* bytes = static_cast<std::uint8_t*>(AllocateZeroed(size));
    if (bytes == nullptr) throw Error(messages::kOutOfResources, Reason::TooLarge);
    memory_ = std::make_shared<PixelMemory>(bytes, FreeDeleter{size});
    pixels_ = bytes;
    width_ = width;
    height_ = height;
    stride_ = stride;
}

void TBitmap::Clear() {
    *this = TBitmap();
}

// Needs a raster with pixels, which CheckRow ensures in ScanLine. The members change only after
// the copy is made, so a failed allocation leaves the shared pixels in use.
void TBitmap::MakePrivate() {
    const std::size_t size = stride_ * static_cast<std::size_t>(height_);
    auto* bytes = static_cast<std::uint8_t*>(AllocateZeroed(size));
    if (bytes == nullptr) throw Error(messages::kOutOfResources, Reason::TooLarge);
    std::memcpy(bytes, pixels_, size);
    memory_ = std::make_shared<PixelMemory>(bytes, FreeDeleter{size});
    pixels_ = bytes;
}

void TBitmap::Assign(const TBitmap& source) {
    if (this == &source) return;
    *this = source;
}

}  // namespace platform
