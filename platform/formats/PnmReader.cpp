// LoadPnm: the Netpbm reader (PBM, PGM and PPM, plain and raw: P1 to P6).
//
// The header is text: the magic number, then width, height and (but for
// PBM) maxval as decimal numbers, separated by whitespace and by comments
// from "#" to the end of the line. A raw file's samples follow the single
// whitespace byte after the last number; a plain file's are decimal numbers
// again ("0" and "1" need no space between them in P1). Every header field is
// checked before it is used and the raster is made before any sample is
// read, so a hostile header costs no more than the raster limit allows; no
// buffer grows with the picture but the raster.

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/formats/Pnm.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/ReadableFile.h"

namespace platform {
namespace {

enum class Kind { Bitmap, Greymap, Pixmap };

struct Header {
    Kind kind = Kind::Bitmap;
    bool plain = false;  // P1 to P3: samples written as text
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t maxval = 1;
};

constexpr std::int64_t kLargestSize = INT32_MAX;
constexpr std::uint32_t kLargestMaxval = 65535;
// Numbers stop growing past this, so a run of digits cannot overflow; any
// such number is refused by the checks after.
constexpr std::int64_t kSaturated = std::int64_t{1} << 40;

const char* Detail(Reason reason) {
    switch (reason) {
        case Reason::ShortFileHeader:
            return "the header is cut short";
        case Reason::BadSignature:
            return "no magic number P1 to P6";
        case Reason::BadSize:
            return "width or height is not a number from 1 to 2147483647";
        case Reason::BadMaxval:
            return "maxval is not a number from 1 to 65535";
        case Reason::BadSample:
            return "a sample is past maxval or not a number";
        case Reason::ShortPixelData:
            return "the pixel data is cut short";
        default:
            return "unreadable";
    }
}

[[noreturn]] void Invalid(const ReadableFile& file, Reason reason) {
    throw Error(messages::InvalidPicture(file.Name(), "PBM/PGM/PPM", Detail(reason)), reason);
}

bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

void SkipComment(ReadableFile& file) {
    std::uint8_t c = 0;
    while (file.ReadByte(c) && c != '\n' && c != '\r') {
    }
}

// The first byte that is neither whitespace nor part of a comment; false at
// the end of the file.
bool NextToken(ReadableFile& file, std::uint8_t& next) {
    while (file.ReadByte(next)) {
        if (next == '#')
            SkipComment(file);
        else if (!IsSpace(next))
            return true;
    }
    return false;
}

// The digits from `first` on. The byte after them is left in `after`;
// false when the file ends right after them.
bool ReadDigits(ReadableFile& file, std::uint8_t first, std::int64_t& value, std::uint8_t& after) {
    value = first - '0';
    while (file.ReadByte(after)) {
        if (!IsDigit(after)) return true;
        value = std::min(value * 10 + (after - '0'), kSaturated);
    }
    return false;
}

// A header number, and the one whitespace byte or comment that ends it.
std::int64_t HeaderNumber(ReadableFile& file, Reason bad) {
    std::uint8_t c = 0;
    if (!NextToken(file, c)) Invalid(file, Reason::ShortFileHeader);
    if (!IsDigit(c)) Invalid(file, bad);
    std::int64_t value = 0;
    std::uint8_t after = 0;
    if (!ReadDigits(file, c, value, after)) Invalid(file, Reason::ShortFileHeader);
    if (after == '#')
        SkipComment(file);
    else if (!IsSpace(after))
        Invalid(file, bad);
    return value;
}

Header ReadHeader(ReadableFile& file) {
    std::array<std::uint8_t, 2> magic{};
    if (file.Read(magic.data(), magic.size()) < magic.size())
        Invalid(file, Reason::ShortFileHeader);
    if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') Invalid(file, Reason::BadSignature);
    Header h;
    const int number = magic[1] - '0';
    h.plain = number <= 3;
    h.kind = static_cast<Kind>((number - 1) % 3);

    h.width = HeaderNumber(file, Reason::BadSize);
    h.height = HeaderNumber(file, Reason::BadSize);
    const std::int64_t maxval = h.kind == Kind::Bitmap ? 1 : HeaderNumber(file, Reason::BadMaxval);
    if (h.width < 1 || h.width > kLargestSize) Invalid(file, Reason::BadSize);
    if (h.height < 1 || h.height > kLargestSize) Invalid(file, Reason::BadSize);
    if (maxval < 1 || maxval > kLargestMaxval) Invalid(file, Reason::BadMaxval);
    h.maxval = static_cast<std::uint32_t>(maxval);
    return h;
}

// A sample from 0..maxval as 0..255, rounding to the nearest.
std::uint8_t Scale(std::uint32_t sample, std::uint32_t maxval) {
    return static_cast<std::uint8_t>((sample * 255 + maxval / 2) / maxval);
}

// Every byte-sized sample scaled; maxval is at most 255.
std::array<std::uint8_t, 256> ScaleTable(std::uint32_t maxval) {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t v = 0; v <= maxval; ++v) table[v] = Scale(v, maxval);
    return table;
}

std::vector<TRGBQuad> GreyTable(std::uint32_t levels, std::uint32_t maxval) {
    std::vector<TRGBQuad> table(levels);
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint8_t v = Scale(i, maxval);
        table[i] = {v, v, v, 0};
    }
    return table;
}

// PBM's 0 is white and 1 black; a PGM of byte samples keeps them as indices
// into its greys; deeper samples are scaled into a plain ramp of 256 greys.
void MakeRaster(const Header& h, TBitmap& bitmap) {
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    switch (h.kind) {
        case Kind::Bitmap:
            bitmap.SetSize(width, height, pf1bit);
            bitmap.SetColourTable({{255, 255, 255, 0}, {0, 0, 0, 0}});
            break;
        case Kind::Greymap:
            bitmap.SetSize(width, height, pf8bit);
            bitmap.SetColourTable(h.maxval <= 255 ? GreyTable(h.maxval + 1, h.maxval)
                                                  : GreyTable(256, 255));
            break;
        case Kind::Pixmap:
            bitmap.SetSize(width, height, pf24bit);
            break;
    }
}

int Channels(Kind kind) {
    return kind == Kind::Pixmap ? 3 : 1;
}

// Where channel c (red, green, blue) of pixel x goes in a row of the raster.
std::size_t Place(Kind kind, std::size_t x, int c) {
    return kind == Kind::Pixmap ? 3 * x + static_cast<std::size_t>(2 - c) : x;
}

// ---- Plain samples.

void ReadPlainBits(ReadableFile& file, TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t c = 0;
            if (!NextToken(file, c)) Invalid(file, Reason::ShortPixelData);
            if (c != '0' && c != '1') Invalid(file, Reason::BadSample);
            if (c == '1') row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
}

std::uint32_t PlainSample(ReadableFile& file, std::uint32_t maxval) {
    std::uint8_t c = 0;
    if (!NextToken(file, c)) Invalid(file, Reason::ShortPixelData);
    if (!IsDigit(c)) Invalid(file, Reason::BadSample);
    std::int64_t value = 0;
    std::uint8_t after = 0;
    // The last sample may end the file.
    if (ReadDigits(file, c, value, after) && !IsSpace(after) && after != '#')
        Invalid(file, Reason::BadSample);
    if (after == '#') SkipComment(file);
    if (value > maxval) Invalid(file, Reason::BadSample);
    return static_cast<std::uint32_t>(value);
}

// A plain PGM of byte samples stores them as they are (the table scales);
// every other one stores them scaled.
void ReadPlainSamples(ReadableFile& file, const Header& h, TBitmap& bitmap) {
    const bool asIndex = h.kind == Kind::Greymap && h.maxval <= 255;
    const int channels = Channels(h.kind);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(h.width); ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = PlainSample(file, h.maxval);
                row[Place(h.kind, x, c)] =
                    asIndex ? static_cast<std::uint8_t>(v) : Scale(v, h.maxval);
            }
        }
    }
}

// ---- Raw samples.

void ReadExactly(ReadableFile& file, std::uint8_t* out, std::size_t count) {
    if (file.Read(out, count) < count) Invalid(file, Reason::ShortPixelData);
}

// Rows of packed bits, as the raster packs them; the bits past the width are
// cleared.
void ReadRawBits(ReadableFile& file, TBitmap& bitmap) {
    const std::size_t bytes = (static_cast<std::size_t>(bitmap.Width()) + 7) / 8;
    const int spare = (8 - bitmap.Width() % 8) % 8;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        ReadExactly(file, row, bytes);
        row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
    }
}

// Byte samples go straight into the row; a PGM keeps them as indices, a
// PPM's are checked, scaled and turned from red, green, blue into blue,
// green, red in place.
void ReadRawBytes(ReadableFile& file, const Header& h, TBitmap& bitmap) {
    const std::size_t width = static_cast<std::size_t>(h.width);
    const std::size_t bytes = width * static_cast<std::size_t>(Channels(h.kind));
    const std::array<std::uint8_t, 256> scale = ScaleTable(h.maxval);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        ReadExactly(file, row, bytes);
        if (h.maxval < 255 && std::any_of(row, row + bytes, [&](auto v) { return v > h.maxval; }))
            Invalid(file, Reason::BadSample);
        if (h.kind != Kind::Pixmap) continue;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = row + 3 * x;
            const std::uint8_t red = p[0];
            p[0] = scale[p[2]];
            p[1] = scale[p[1]];
            p[2] = scale[red];
        }
    }
}

// Big-endian 16-bit samples, a block at a time, scaled into the row.
void ReadRawWords(ReadableFile& file, const Header& h, TBitmap& bitmap) {
    constexpr std::size_t kBlockPixels = 4096;
    const int channels = Channels(h.kind);
    const std::size_t width = static_cast<std::size_t>(h.width);
    std::array<std::uint8_t, kBlockPixels * 3 * 2> block{};
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t first = 0; first < width; first += kBlockPixels) {
            const std::size_t pixels = std::min(kBlockPixels, width - first);
            ReadExactly(file, block.data(), pixels * channels * 2);
            const std::uint8_t* in = block.data();
            for (std::size_t x = first; x < first + pixels; ++x) {
                for (int c = 0; c < channels; ++c, in += 2) {
                    const std::uint32_t v = std::uint32_t{in[0]} << 8 | in[1];
                    if (v > h.maxval) Invalid(file, Reason::BadSample);
                    row[Place(h.kind, x, c)] = Scale(v, h.maxval);
                }
            }
        }
    }
}

void ReadSamples(ReadableFile& file, const Header& h, TBitmap& bitmap) {
    if (h.kind == Kind::Bitmap)
        h.plain ? ReadPlainBits(file, bitmap) : ReadRawBits(file, bitmap);
    else if (h.plain)
        ReadPlainSamples(file, h, bitmap);
    else if (h.maxval <= 255)
        ReadRawBytes(file, h, bitmap);
    else
        ReadRawWords(file, h, bitmap);
}

}  // namespace

void LoadPnm(const std::string& fileName, TBitmap& bitmap) {
    bitmap.Clear();
    ReadableFile file(fileName);
    TBitmap decoded;
    file.ReadUnchanged([&] {
        const Header header = ReadHeader(file);
        MakeRaster(header, decoded);
        ReadSamples(file, header, decoded);
    });
    bitmap = std::move(decoded);
}

}  // namespace platform
