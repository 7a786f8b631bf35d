#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/Bitmap.h"

// The one working picture: loaded from a ".bmp" or ".jpg" file chosen by the
// extension, with per-pixel access bounded by the size of the last good load.
//
// Which calls change the raster behind the caller's back: the first pixel
// operation or Row after a Load or Assign, reading ones (GetR, GetB)
// included, converts a raster that is not 24-bit to a 24-bit one and takes a
// private copy of pixel memory shared with a published picture. Code that
// hands rows to several threads calls MakePrivate24Bit first, so that no
// later call converts or copies.
class Cimg {
public:
    Cimg() = default;
    Cimg(const Cimg&) = delete;
    Cimg& operator=(const Cimg&) = delete;

    // Never raises: true when the store now holds a non-empty raster read
    // from this file. An unknown extension leaves the store as it was; a
    // failed read leaves an empty raster and the previous recorded size.
    bool Load(const std::string& fileName);

    std::uint32_t GetWidth() const noexcept { return width; }
    std::uint32_t GetHeight() const noexcept { return height; }
    bool Is24Bit() const noexcept;

    // Outside the recorded size reads give 0 and writes do nothing. Inside
    // it a raster without that row raises the platform's row-range error.
    std::uint8_t GetR(int x, int y) { return Inside(x, y) ? Row(y)[Blue(x) + 2] : 0; }
    std::uint8_t GetB(int x, int y) { return Inside(x, y) ? Row(y)[Blue(x)] : 0; }
    void SetR(int x, int y, std::uint8_t v) {
        if (Inside(x, y)) Row(y)[Blue(x) + 2] = v;
    }
    void SetG(int x, int y, std::uint8_t v) {
        if (Inside(x, y)) Row(y)[Blue(x) + 1] = v;
    }
    void SetB(int x, int y, std::uint8_t v) {
        if (Inside(x, y)) Row(y)[Blue(x)] = v;
    }
    void SetRGB(int x, int y, std::uint8_t v) {
        SetR(x, y, v);
        SetG(x, y, v);
        SetB(x, y, v);
    }

    // Makes the store hold a copy of the picture that shares its pixel memory
    // until either side writes, and records its size (0 x 0 when empty). For
    // pictures that come from elsewhere than a file, and for putting back a
    // picture kept aside.
    void Assign(const platform::TBitmap& picture);

    // Makes the raster 24-bit and the store's own now, as the first pixel
    // operation would; after it, until the next Load or Assign, no call
    // converts or copies. Does nothing for a store of no recorded size; a
    // recorded size without the rows (a failed load) raises the row error.
    void MakePrivate24Bit() {
        if (width != 0 && height != 0) Row(0);
    }

    // The raster, for publishing; null until a load got as far as making one.
    const platform::TBitmap* Bitmap() const noexcept { return bitmap.get(); }

    // Row y of the 24-bit raster for writing (blue, green, red per pixel),
    // for sweeps that would otherwise call a pixel operation per byte.
    // Same rules as the pixel operations: y must be inside the recorded
    // size, and the raster must have the row.
    std::uint8_t* Row(int y) {
        if (!bitmap) MissingRow();
        if (bitmap->PixelFormat() != platform::pf24bit && !bitmap->Empty()) ConvertTo24Bit();
        return bitmap->ScanLine(y);
    }

    // For screens of 8 or fewer bits per pixel: JPEG files load as pictures
    // of at most 236 colours.
    void SetQuantizeJpegColours(bool on) noexcept { quantizeJpegColours = on; }

private:
    bool Inside(int x, int y) const noexcept {
        return static_cast<std::uint32_t>(y) < height && static_cast<std::uint32_t>(x) < width;
    }
    // The offset of pixel x's blue byte in its row; in size_t, as a row may
    // be more than 2 GiB long when the raster limit is raised.
    static std::size_t Blue(int x) noexcept { return 3 * static_cast<std::size_t>(x); }
    void ConvertTo24Bit();
    [[noreturn]] static void MissingRow();
    void LoadJpeg(const std::string& fileName);
    void LoadBmp(const std::string& fileName);

    std::unique_ptr<platform::TBitmap> bitmap;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool quantizeJpegColours = false;
};
