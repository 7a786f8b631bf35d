// TBitmap::SaveToFile: the Windows BMP writer. SafeSave decides how the
// file reaches the disk; this file decides its bytes.

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/BmpFormat.h"
#include "platform/system/SafeSave.h"

namespace platform {
namespace {

using namespace bmp;

// How a raster is laid out in its file.
struct Layout {
    bool core = false;       // BITMAPCOREHEADER with RGBTRIPLE entries
    bool bitfields = false;  // BI_BITFIELDS with the three masks after the header
    int bitCount = 0;
    std::vector<TRGBQuad> table;
    std::uint32_t rowBytes = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t fileSize = 0;
};

// A pfDevice raster (from a run-length file) is written as 24-bit.
int FileBitCount(const TBitmap& bitmap) {
    return bitmap.PixelFormat() == pfDevice ? 24 : BitsPerPixel(bitmap.PixelFormat());
}

// The core header holds only these depths and 16-bit sizes; a raster that
// does not fit it is written with the 40-byte header.
bool FitsCoreHeader(const TBitmap& bitmap, int bitCount) {
    const bool depth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
    return depth && bitmap.Width() <= 0xFFFF && bitmap.Height() <= 0xFFFF;
}

// The raster's own table. A palette raster without one gets a grey ramp so
// the file stays readable, and a core file needs a full table for its depth.
std::vector<TRGBQuad> TableToWrite(const TBitmap& bitmap, const Layout& layout) {
    if (layout.bitCount > 8) return {};
    const std::size_t full = std::size_t{1} << layout.bitCount;
    std::vector<TRGBQuad> table = bitmap.ColourTable();
    if (table.empty()) {
        for (std::size_t i = 0; i < full; ++i) {
            const auto level = static_cast<std::uint8_t>(i * 255 / (full - 1));
            table.push_back({level, level, level, 0});
        }
    }
    if (layout.core) table.resize(full);
    return table;
}

Layout LayoutOf(const TBitmap& bitmap) {
    Layout layout;
    layout.bitCount = FileBitCount(bitmap);
    layout.core = bitmap.CoreHeader() && FitsCoreHeader(bitmap, layout.bitCount);
    layout.bitfields = !layout.core && (layout.bitCount == 16 || layout.bitCount == 32) &&
                       bitmap.Masks() != DefaultMasks(layout.bitCount);
    layout.table = TableToWrite(bitmap, layout);

    const std::size_t headerSize = layout.core ? kBitmapCoreHeader : kBitmapInfoHeader;
    const std::size_t maskBytes = layout.bitfields ? kMaskBlock : 0;
    const std::size_t tableBytes = layout.table.size() * (layout.core ? kRgbTriple : kRgbQuad);
    const std::size_t rowBytes = RowStride(bitmap.Width(), layout.bitCount);
    const std::size_t imageSize = rowBytes * static_cast<std::size_t>(bitmap.Height());
    const std::size_t pixelOffset = kBitmapFileHeader + headerSize + maskBytes + tableBytes;
    // The file's size fields are 32 bits; a bigger picture has no BMP form.
    if (pixelOffset + imageSize > 0xFFFFFFFFu)
        throw Error(messages::kOutOfResources, Reason::TooLarge);
    layout.rowBytes = static_cast<std::uint32_t>(rowBytes);
    layout.imageSize = static_cast<std::uint32_t>(imageSize);
    layout.pixelOffset = static_cast<std::uint32_t>(pixelOffset);
    layout.fileSize = static_cast<std::uint32_t>(pixelOffset + imageSize);
    return layout;
}

// Little-endian header bytes, one field at a time. Callers pass values that
// fit the field.
class HeaderBytes {
public:
    void U16(std::uint32_t v) {
        bytes_.resize(bytes_.size() + 2);
        PutU16(&bytes_[bytes_.size() - 2], static_cast<std::uint16_t>(v));
    }
    void U32(std::uint32_t v) {
        bytes_.resize(bytes_.size() + 4);
        PutU32(&bytes_[bytes_.size() - 4], v);
    }
    void S32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Byte(std::uint8_t v) { bytes_.push_back(v); }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Everything before the pixels: file header, info header, masks, table.
std::vector<std::uint8_t> Headers(const TBitmap& bitmap, const Layout& layout) {
    HeaderBytes out;
    out.U16(kSignature);          // bfType "BM"
    out.U32(layout.fileSize);     // bfSize
    out.U16(0);                   // bfReserved1
    out.U16(0);                   // bfReserved2
    out.U32(layout.pixelOffset);  // bfOffBits
    if (layout.core) {
        out.U32(kBitmapCoreHeader);  // bcSize
        out.U16(bitmap.Width());     // bcWidth
        out.U16(bitmap.Height());    // bcHeight: rows bottom-up
        out.U16(1);                  // bcPlanes
        out.U16(layout.bitCount);    // bcBitCount
    } else {
        out.U32(kBitmapInfoHeader);                         // biSize
        out.S32(bitmap.Width());                            // biWidth
        out.S32(bitmap.Height());                           // biHeight: positive, rows bottom-up
        out.U16(1);                                         // biPlanes
        out.U16(layout.bitCount);                           // biBitCount
        out.U32(layout.bitfields ? kBiBitfields : kBiRgb);  // biCompression
        out.U32(layout.imageSize);                          // biSizeImage
        out.S32(bitmap.XPelsPerMeter());                    // biXPelsPerMeter
        out.S32(bitmap.YPelsPerMeter());                    // biYPelsPerMeter
        out.U32(layout.table.size());                       // biClrUsed
        out.U32(0);                                         // biClrImportant
    }
    if (layout.bitfields) {
        out.U32(bitmap.Masks().red);    // red mask
        out.U32(bitmap.Masks().green);  // green mask
        out.U32(bitmap.Masks().blue);   // blue mask
    }
    for (const TRGBQuad& entry : layout.table) {
        out.Byte(entry.blue);
        out.Byte(entry.green);
        out.Byte(entry.red);
        if (!layout.core) out.Byte(entry.reserved);
    }
    return out.Bytes();
}

// Rows from the bottom of the picture to the top, each padded with zeros to
// its stride, whatever the raster's own padding bytes hold.
void WriteRows(const TBitmap& bitmap, const Layout& layout, SafeSave& file) {
    const bool device = bitmap.PixelFormat() == pfDevice;
    const std::size_t width = static_cast<std::size_t>(bitmap.Width());
    const std::size_t used = (width * static_cast<std::size_t>(layout.bitCount) + 7) / 8;
    std::vector<std::uint8_t> row(layout.rowBytes, 0);
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const std::uint8_t* pixels = bitmap.ScanLine(y);
        if (!device) {
            std::memcpy(row.data(), pixels, used);
        } else {
            // Blue, green, red, unused becomes blue, green, red.
            for (std::size_t x = 0; x < width; ++x) std::memcpy(&row[x * 3], pixels + x * 4, 3);
        }
        file.Write(row);
    }
}

// Writes the file through a SafeSave made for its size.
template <typename OpenSave>
void SaveBmp(const TBitmap& bitmap, const std::string& shownName, OpenSave open) {
    if (bitmap.Empty()) {
        open(0).Commit();  // an empty raster writes a file of 0 bytes
        return;
    }
    // A picture with no BMP form is refused before anything is touched.
    const Layout layout = LayoutOf(bitmap);
    try {
        SafeSave file = open(layout.fileSize);
        file.Write(Headers(bitmap, layout));
        WriteRows(bitmap, layout, file);
        file.Commit();
    } catch (const std::bad_alloc&) {
        RaiseCannotCreate(shownName, ENOMEM);
    }
}

}  // namespace

void TBitmap::SaveToFile(const std::string& fileName) const {
    SaveBmp(*this, fileName, [&](std::uint64_t size) { return SafeSave(fileName, size); });
}

void TBitmap::SaveToDescriptor(int descriptor, const std::string& shownName) const {
    SaveBmp(*this, shownName,
            [&](std::uint64_t size) { return SafeSave(descriptor, shownName, size); });
}

}  // namespace platform
