// TBitmap::LoadFromFile: the Windows BMP reader.
//
// Bad input is the norm here: every header field is checked before it is
// used, sizes are computed in 64 bits or checked against MaxPixelBytes(), and
// the run-length decoder only ever moves forward through the file, so a
// hostile file can neither read nor write outside a buffer nor loop forever.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/BmpFormat.h"
#include "platform/system/InputFile.h"

namespace platform {
namespace {

using namespace bmp;

[[noreturn]] void Invalid(Reason reason) {
    throw Error(messages::kInvalidBitmap, reason);
}

// BITMAPFILEHEADER: only the signature and the pixel-data offset matter.
struct FileHeader {
    std::uint32_t pixelOffset = 0;
};

// BITMAPCOREHEADER or BITMAPINFOHEADER and its longer forms, as one record.
struct InfoHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint8_t, kBitmapV5Header> bytes{};  // the header as read

    bool Core() const noexcept { return size == kBitmapCoreHeader; }
    bool RunLength() const noexcept { return compression == kBiRle8 || compression == kBiRle4; }
};

FileHeader ReadFileHeader(InputFile& file) {
    std::array<std::uint8_t, kBitmapFileHeader> bytes{};
    if (!file.ReadExactly(bytes.data(), bytes.size())) Invalid(Reason::ShortFileHeader);
    if (GetU16(&bytes[0]) != kSignature) Invalid(Reason::BadSignature);  // bfType
    FileHeader header;
    header.pixelOffset = GetU32(&bytes[10]);  // bfOffBits
    return header;
}

bool KnownHeaderSize(std::uint32_t size) {
    return size == kBitmapCoreHeader || size == kBitmapInfoHeader || size == kBitmapV2InfoHeader ||
           size == kBitmapV3InfoHeader || size == kBitmapV4Header || size == kBitmapV5Header;
}

void ParseCoreFields(InfoHeader& h) {
    h.width = GetU16(&h.bytes[4]);      // bcWidth, unsigned
    h.height = GetU16(&h.bytes[6]);     // bcHeight, unsigned: always bottom-up
    h.planes = GetU16(&h.bytes[8]);     // bcPlanes
    h.bitCount = GetU16(&h.bytes[10]);  // bcBitCount
}

void ParseInfoFields(InfoHeader& h) {
    h.width = GetS32(&h.bytes[4]);                    // biWidth
    const std::int32_t height = GetS32(&h.bytes[8]);  // biHeight: negative means top-down
    h.topDown = height < 0;
    h.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    h.planes = GetU16(&h.bytes[12]);         // biPlanes
    h.bitCount = GetU16(&h.bytes[14]);       // biBitCount
    h.compression = GetU32(&h.bytes[16]);    // biCompression
    h.xPelsPerMeter = GetS32(&h.bytes[24]);  // biXPelsPerMeter
    h.yPelsPerMeter = GetS32(&h.bytes[28]);  // biYPelsPerMeter
    h.coloursUsed = GetU32(&h.bytes[32]);    // biClrUsed
}

bool KnownBitCount(const InfoHeader& h) {
    switch (h.bitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            return true;
        case 16:
        case 32:
            return !h.Core();  // BITMAPCOREHEADER knows no 16 or 32 bits
        default:
            return false;
    }
}

bool KnownCompression(const InfoHeader& h) {
    switch (h.compression) {
        case kBiRgb:
            return true;
        case kBiRle8:
            return h.bitCount == 8;
        case kBiRle4:
            return h.bitCount == 4;
        case kBiBitfields:
            return h.bitCount == 16 || h.bitCount == 32;
        default:
            return false;
    }
}

// Reads the info header whole and checks each field the reader uses.
InfoHeader ReadInfoHeader(InputFile& file) {
    InfoHeader h;
    if (!file.ReadExactly(h.bytes.data(), 4)) Invalid(Reason::ShortInfoHeader);
    h.size = GetU32(&h.bytes[0]);  // biSize
    if (!KnownHeaderSize(h.size)) Invalid(Reason::BadHeaderSize);
    if (!file.ReadExactly(h.bytes.data() + 4, h.size - 4)) Invalid(Reason::ShortInfoHeader);

    if (h.Core())
        ParseCoreFields(h);
    else
        ParseInfoFields(h);

    if (h.width <= 0) Invalid(Reason::BadSize);
    if (h.height <= 0 || h.height > INT32_MAX) Invalid(Reason::BadSize);
    if (h.planes != 1) Invalid(Reason::BadPlanes);
    if (!KnownBitCount(h)) Invalid(Reason::BadBitCount);
    if (!KnownCompression(h)) Invalid(Reason::BadCompression);
    if (h.topDown && h.RunLength()) Invalid(Reason::BadCompression);
    if (h.coloursUsed > kMaxColours) Invalid(Reason::BadColourCount);
    return h;
}

// Bit-field masks follow a 40-byte header and sit inside the longer ones;
// 16- and 32-bit files without bit fields mean the default masks.
ColourMasks ReadMasks(InputFile& file, const InfoHeader& h) {
    if (h.bitCount != 16 && h.bitCount != 32) return {};
    if (h.compression != kBiBitfields) return DefaultMasks(h.bitCount);
    const std::uint8_t* fields = &h.bytes[40];
    std::array<std::uint8_t, kMaskBlock> block{};
    if (h.size == kBitmapInfoHeader) {
        if (!file.ReadExactly(block.data(), block.size())) Invalid(Reason::ShortMasks);
        fields = block.data();
    }
    ColourMasks masks;
    masks.red = GetU32(fields + 0);
    masks.green = GetU32(fields + 4);
    masks.blue = GetU32(fields + 8);
    return masks;
}

// Entries in the file's colour table: a core file has a full table for its
// bit depth; otherwise biClrUsed counts them, 0 meaning a full table.
std::uint32_t ColourCount(const InfoHeader& h) {
    const std::uint32_t full = h.bitCount <= 8 ? 1u << h.bitCount : 0;
    if (h.Core()) return full;
    return h.coloursUsed != 0 ? h.coloursUsed : full;
}

std::vector<TRGBQuad> ReadColourTable(InputFile& file, const InfoHeader& h) {
    const std::size_t entrySize = h.Core() ? kRgbTriple : kRgbQuad;
    const std::size_t count = ColourCount(h);
    std::vector<std::uint8_t> bytes(count * entrySize);
    if (!file.ReadExactly(bytes.data(), bytes.size())) Invalid(Reason::ShortColourTable);
    std::vector<TRGBQuad> table(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = &bytes[i * entrySize];
        table[i].blue = entry[0];
        table[i].green = entry[1];
        table[i].red = entry[2];
        if (entrySize == kRgbQuad) table[i].reserved = entry[3];
    }
    return table;
}

// The pixels start at bfOffBits when it points at or past the end of the
// colour table and inside the file (writers may leave a gap there); an offset
// that cannot be right is ignored and the pixels follow the table.
void SeekToPixels(InputFile& file, const FileHeader& fileHeader) {
    file.SkipTo(fileHeader.pixelOffset);
}

TPixelFormat FormatOf(const InfoHeader& h) {
    if (h.RunLength()) return pfDevice;
    switch (h.bitCount) {
        case 1:
            return pf1bit;
        case 4:
            return pf4bit;
        case 8:
            return pf8bit;
        case 16:
            return pf16bit;
        case 24:
            return pf24bit;
        default:
            return pf32bit;
    }
}

// Uncompressed rows have the raster's own layout. What the file lacks stays 0.
// The rows go straight from the file into place, many to a call. Returns how
// many rows the file lacks, a row cut part way counted with them.
int ReadRows(InputFile& file, TBitmap& bitmap, bool topDown) {
    const int height = bitmap.Height();
    std::array<std::uint8_t*, 256> places;
    for (int first = 0; first < height; first += static_cast<int>(places.size())) {
        const auto batch = static_cast<std::size_t>(std::min<int>(height - first, places.size()));
        for (std::size_t k = 0; k < batch; ++k) {
            const int i = first + static_cast<int>(k);
            places[k] = bitmap.ScanLine(topDown ? i : height - 1 - i);
        }
        const std::size_t filled = file.ReadBlocks(places.data(), batch, bitmap.RowBytes());
        if (filled < batch) return height - first - static_cast<int>(filled);
    }
    return 0;
}

// Run-length encoded pixels (RLE8 and RLE4) drawn into a pfDevice raster as
// blue, green, red, 0 through the colour table. The file counts rows from the
// bottom. Pixels that a delta or an early end of line skips, and pixels past
// the right edge or the top, are not written: what is not drawn stays black.
class RleDecoder {
public:
    RleDecoder(TBitmap& bitmap, const std::vector<TRGBQuad>& table, bool fourBit)
        : bitmap_(bitmap), fourBit_(fourBit), width_(bitmap.Width()), height_(bitmap.Height()) {
        const std::size_t count = std::min(table.size(), colours_.size());
        for (std::size_t i = 0; i < count; ++i)
            colours_[i] = {table[i].blue, table[i].green, table[i].red, 0};
    }

    // Each step consumes input, so the loop ends with the file at the latest.
    // Returns how many rows the data ended before, the row under way counted
    // with them: 0 when it reached its end of bitmap or the top row.
    int Decode(InputFile& file) {
        std::uint8_t count = 0;
        std::uint8_t code = 0;
        while (y_ < height_) {
            if (!file.ReadByte(count) || !file.ReadByte(code)) return RowsLeft();
            if (count > 0)
                Run(count, code);
            else if (code == 0)
                EndOfLine();
            else if (code == 1)
                return 0;  // end of bitmap
            else if (code == 2) {
                if (!Delta(file)) return RowsLeft();
            } else if (!Absolute(file, code))
                return RowsLeft();
        }
        return 0;
    }

private:
    // count pixels of one index; in RLE4 the byte holds two that alternate.
    void Run(int count, std::uint8_t code) {
        const std::uint8_t first = fourBit_ ? code >> 4 : code;
        const std::uint8_t second = fourBit_ ? code & 0x0F : code;
        std::uint8_t* row = Row();
        for (int i = 0; i < count; ++i) Put(row, i % 2 == 0 ? first : second);
    }

    void EndOfLine() {
        x_ = 0;
        ++y_;
    }

    bool Delta(InputFile& file) {
        std::uint8_t dx = 0;
        std::uint8_t dy = 0;
        if (!file.ReadByte(dx) || !file.ReadByte(dy)) return false;
        x_ += dx;
        y_ += dy;
        return true;
    }

    // count literal indices, their bytes padded to a 16-bit boundary.
    bool Absolute(InputFile& file, int count) {
        const std::size_t bytes = fourBit_ ? (count + 1) / 2 : count;
        const std::size_t padded = (bytes + 1) / 2 * 2;
        std::array<std::uint8_t, 256> data{};
        const std::size_t got = file.Read(data.data(), padded);
        std::uint8_t* row = Row();
        for (int i = 0; i < count; ++i) {
            const std::size_t at = fourBit_ ? i / 2 : i;
            if (at >= got) return false;
            const std::uint8_t byte = data[at];
            Put(row, !fourBit_ ? byte : i % 2 == 0 ? byte >> 4 : byte & 0x0F);
        }
        return got == padded;
    }

    int RowsLeft() const { return static_cast<int>(height_ - y_); }

    // The current row, or none when the cursor is above the picture.
    std::uint8_t* Row() { return y_ < height_ ? bitmap_.ScanLine(height_ - 1 - y_) : nullptr; }

    void Put(std::uint8_t* row, std::uint8_t index) {
        if (row != nullptr && x_ < width_) std::memcpy(row + x_ * 4, colours_[index].data(), 4);
        ++x_;
    }

    TBitmap& bitmap_;
    bool fourBit_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t x_ = 0;
    std::int64_t y_ = 0;                                      // counted from the bottom row
    std::array<std::array<std::uint8_t, 4>, 256> colours_{};  // black past the table
};

void Decode(InputFile& file, TBitmap& bitmap) {
    const FileHeader fileHeader = ReadFileHeader(file);
    const InfoHeader info = ReadInfoHeader(file);
    const ColourMasks masks = ReadMasks(file, info);
    std::vector<TRGBQuad> table = ReadColourTable(file, info);
    SeekToPixels(file, fileHeader);

    // Refuses a raster past MaxPixelBytes() before anything big exists.
    bitmap.SetSize(static_cast<int>(info.width), static_cast<int>(info.height), FormatOf(info));

    bitmap.SetMissingRows(info.RunLength()
                              ? RleDecoder(bitmap, table, info.compression == kBiRle4).Decode(file)
                              : ReadRows(file, bitmap, info.topDown));

    // Only palette rasters keep their table: a run-length raster holds its
    // colours in the pixels, and the optional table of a deeper file is a
    // display hint.
    if (info.bitCount <= 8 && !info.RunLength()) bitmap.SetColourTable(std::move(table));
    bitmap.SetMasks(masks);
    bitmap.SetResolution(info.xPelsPerMeter, info.yPelsPerMeter);
    bitmap.SetCoreHeader(info.Core());
}

}  // namespace

void TBitmap::LoadFromFile(const std::string& fileName) {
    Clear();
    try {
        InputFile file(fileName);
        if (file.AtEnd()) return;
        Decode(file, *this);
    } catch (...) {
        Clear();
        throw;
    }
}

}  // namespace platform
