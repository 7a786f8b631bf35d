// LoadTiff: the first page of a TIFF file through libtiff.
//
// The forms a scanner writes (bilevel, 8-bit grey, 8-bit RGB, in strips) are
// read a row at a time straight into the raster; every other form goes
// through libtiff's RGBA interface a strip or a row of tiles at a time. The
// raster is made from the header before any pixel is decoded, and no single
// allocation of the library may pass MaxPixelBytes(), so a hostile header
// costs no more than the raster limit allows.
//
// libtiff reads with read(), never through a memory map, so a file cut or
// rewritten while it is read gives a read error, not SIGBUS. Every error
// libtiff reports while reading pixels stops the read (its fax decoder
// reports a bad code word and goes on). When the data of a band runs past
// the end of the file, the rows before that band are kept and the rest made
// black, as a BMP file cut short is read; any other failure refuses the file
// with libtiff's reason. The Orientation tag is applied as rows are placed.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/formats/Tiff.h"
#include "platform/formats/TiffLibrary.h"
#include "platform/formats/TiffOrientation.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/ReadableFile.h"

namespace platform {
namespace {

[[noreturn]] void TooLarge() {
    throw Error(messages::kOutOfResources, Reason::TooLarge);
}

[[noreturn]] void Invalid(const ReadableFile& file, Reason reason, const std::string& detail) {
    throw Error(messages::InvalidPicture(file.Name(), "TIFF", detail), reason);
}

[[noreturn]] void Refused(const ReadableFile& file, const TiffMessages& messages) {
    Invalid(file, Reason::Tiff, messages.Text("libtiff refused it without a reason"));
}

// libtiff reads through a descriptor of its own, which it closes; "m" keeps
// it from mapping the file.
TiffHandle Open(const ReadableFile& file, TiffMessages& messages) {
    const TiffOptions options(messages, MaxPixelBytes());
    const int fd = ::dup(::fileno(file.Stream()));
    if (fd < 0) file.CannotRead();
    TIFF* tif = TIFFFdOpenExt(fd, file.Name().c_str(), "rm", options.get());
    if (tif == nullptr) {
        ::close(fd);
        Refused(file, messages);
    }
    return TiffHandle(tif);
}

// The fields that choose how the page is read.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planarConfig = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
};

// Files that leave the photometric out: fax files are white on zero, as
// their readers take them; libtiff guesses the rest so.
std::uint16_t GuessedPhotometric(const Header& h) {
    if (h.samplesPerPixel >= 3) return PHOTOMETRIC_RGB;
    return h.bitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
}

Header ReadHeader(TIFF* tif, const ReadableFile& file) {
    Header h;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &h.width))
        Invalid(file, Reason::BadSize, "no width");
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h.height))
        Invalid(file, Reason::BadSize, "no height");
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &h.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &h.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &h.planarConfig);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &h.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &h.orientation);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &h.photometric))
        h.photometric = GuessedPhotometric(h);
    h.tiled = TIFFIsTiled(tif) != 0;
    if (h.width == 0 || h.width > INT32_MAX) Invalid(file, Reason::BadSize, "bad width");
    if (h.height == 0 || h.height > INT32_MAX) Invalid(file, Reason::BadSize, "bad height");
    return h;
}

enum class Route {
    Bilevel,  // 1 bit a pixel, as pf1bit
    Grey,     // 8 bits a pixel, as pf8bit with a table of greys
    Rgb,      // 8 bits a sample, as pf24bit, turned into blue, green, red
    Rgba,     // anything else, through the RGBA interface, as pf24bit
};

bool IsGreyPhotometric(std::uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

Route RouteOf(const Header& h) {
    const bool strips = !h.tiled && h.planarConfig == PLANARCONFIG_CONTIG;
    const bool grey = h.samplesPerPixel == 1 && IsGreyPhotometric(h.photometric);
    if (strips && grey && h.bitsPerSample == 1) return Route::Bilevel;
    if (strips && grey && h.bitsPerSample == 8) return Route::Grey;
    const bool rgb = h.samplesPerPixel == 3 && h.photometric == PHOTOMETRIC_RGB;
    if (strips && rgb && h.bitsPerSample == 8) return Route::Rgb;
    return Route::Rgba;
}

TPixelFormat FormatOf(Route route) {
    switch (route) {
        case Route::Bilevel:
            return pf1bit;
        case Route::Grey:
            return pf8bit;
        default:
            return pf24bit;
    }
}

// The greys of `levels` levels, from black up, or from white down when the
// photometric says zero is white.
std::vector<TRGBQuad> GreyTable(unsigned levels, bool whiteIsZero) {
    std::vector<TRGBQuad> table(levels);
    for (unsigned i = 0; i < levels; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
        table[whiteIsZero ? levels - 1 - i : i] = {v, v, v, 0};
    }
    return table;
}

// Bytes of one stored row as the route puts it in the raster.
std::size_t StoredRowBytes(Route route, std::size_t width) {
    switch (route) {
        case Route::Bilevel:
            return (width + 7) / 8;
        case Route::Grey:
            return width;
        default:
            return 3 * width;
    }
}

// Where reading stopped: after every row, or at the band (a strip or a row
// of tiles) holding row `rowsRead`, whose rows end before `bandEnd`.
struct Stop {
    std::uint32_t rowsRead;
    std::uint32_t bandEnd;
    std::string reason;  // libtiff's
};

// libtiff's reason for a call that failed or reported an error.
std::string ReasonFor(const TiffMessages& messages, std::uint32_t row) {
    return messages.Text("libtiff gave no reason for failing at row " + std::to_string(row));
}

// Rows of the file's own layout straight into the raster.
Stop ReadScanlines(TIFF* tif, const ReadableFile& file, TiffMessages& messages, Route route,
                   const Header& h, OrientedRows& rows) {
    const std::size_t width = h.width;
    const std::uint64_t bytes = StoredRowBytes(route, width);
    // libtiff writes a whole scanline into the row it is given.
    if (TIFFScanlineSize64(tif) != bytes) Invalid(file, Reason::Tiff, "unexpected scanline size");
    const int spare = static_cast<int>((8 - width % 8) % 8);
    for (std::uint32_t y = 0; y < h.height; ++y) {
        std::uint8_t* row = rows.Row(y);
        messages.Clear();
        if (TIFFReadScanline(tif, row, y, 0) < 0 || messages.Reported())
            return {y, y + 1, ReasonFor(messages, y)};
        if (route == Route::Bilevel) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
        if (route == Route::Rgb)
            for (std::size_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        rows.Place(y);
    }
    return {h.height, h.height, {}};
}

// The RGBA interface gives premultiplied alpha (libtiff multiplies an
// unassociated one out), so over white a sample gains what alpha leaves.
std::uint8_t OverWhite(std::uint32_t premultiplied, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, premultiplied + 255 - alpha));
}

class RgbaImage {
public:
    RgbaImage(TIFF* tif, const ReadableFile& file) {
        char message[1024] = {};
        if (!TIFFRGBAImageOK(tif, message)) Invalid(file, Reason::Tiff, message);
        // Stopping at the first error: going on leaves a band that failed
        // with what the buffer held before (a tile of another place).
        if (!TIFFRGBAImageBegin(&image_, tif, 1, message)) Invalid(file, Reason::Tiff, message);
        // Rows as the file stores them, as the other routes take them.
        image_.req_orientation = image_.orientation;
    }
    ~RgbaImage() { TIFFRGBAImageEnd(&image_); }
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;

    // Rows first .. first + count - 1, width pixels each, into pixels.
    bool Get(std::uint32_t* pixels, std::uint32_t first, std::uint32_t count) {
        image_.row_offset = static_cast<int>(first);
        image_.col_offset = 0;
        return TIFFRGBAImageGet(&image_, pixels, image_.width, count) != 0;
    }

private:
    TIFFRGBAImage image_{};
};

// A band of rows that the library decodes once: a strip, or a row of tiles.
std::uint32_t BandRows(TIFF* tif, const Header& h) {
    std::uint32_t rows = 0;
    if (h.tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::clamp<std::uint32_t>(rows, 1, h.height);
}

Stop ReadRgba(TIFF* tif, const ReadableFile& file, TiffMessages& messages, const Header& h,
              const TBitmap& bitmap, OrientedRows& rows) {
    RgbaImage image(tif, file);
    const std::uint32_t band = BandRows(tif, h);
    const std::size_t width = h.width;
    const std::size_t raster = bitmap.RowBytes() * static_cast<std::size_t>(bitmap.Height());
    if (width * band > (MaxPixelBytes() - raster) / sizeof(std::uint32_t)) TooLarge();
    // Not zeroed: a band is written whole before it is used, and a file
    // without its data fails before the pages are touched.
    const std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[width * band]);
    for (std::uint32_t first = 0; first < h.height; first += band) {
        const std::uint32_t count = std::min(band, h.height - first);
        messages.Clear();
        if (!image.Get(pixels.get(), first, count) || messages.Reported())
            return {first, first + count, ReasonFor(messages, first)};
        for (std::uint32_t r = 0; r < count; ++r) {
            std::uint8_t* row = rows.Row(first + r);
            const std::uint32_t* in = &pixels[r * width];
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t a = TIFFGetA(in[x]);
                row[3 * x + 0] = OverWhite(TIFFGetB(in[x]), a);
                row[3 * x + 1] = OverWhite(TIFFGetG(in[x]), a);
                row[3 * x + 2] = OverWhite(TIFFGetR(in[x]), a);
            }
            rows.Place(first + r);
        }
    }
    return {h.height, h.height, {}};
}

// The first stored row of a strip or tile, of any plane, whose data runs
// past the end of a file of fileSize bytes; the height when none does.
std::uint32_t FirstRowPastTheEnd(TIFF* tif, const Header& h, std::uint64_t fileSize) {
    const std::uint32_t striles = h.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const bool separate = h.planarConfig == PLANARCONFIG_SEPARATE && h.samplesPerPixel > 1;
    const std::uint32_t perPlane = separate ? std::max(1u, striles / h.samplesPerPixel) : striles;
    const std::uint32_t band = BandRows(tif, h);
    std::uint32_t across = 1;
    if (h.tiled) {
        std::uint32_t tileWidth = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        across = tileWidth == 0 ? 1 : (h.width + tileWidth - 1) / tileWidth;
    }
    std::uint32_t first = h.height;
    for (std::uint32_t i = 0; i < striles; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        if (count <= fileSize && offset <= fileSize - count) continue;
        const std::uint64_t row = static_cast<std::uint64_t>((i % perPlane) / across) * band;
        first = static_cast<std::uint32_t>(std::min<std::uint64_t>(first, row));
    }
    return first;
}

void CheckTheLimit(const OrientedSize& seen, TPixelFormat format) {
    const std::size_t stride = RowStride(seen.width, BitsPerPixel(format));
    if (stride == 0 || seen.height > MaxPixelBytes() / stride) TooLarge();
}

// Bytes the pixels of strip or tile i take uncompressed (a strip's last
// band may be shorter).
std::uint64_t UncompressedBytes(TIFF* tif, const Header& h, std::uint32_t i,
                                std::uint32_t perPlane) {
    if (h.tiled) return TIFFTileSize64(tif);
    const std::uint32_t band = BandRows(tif, h);
    const std::uint64_t first = static_cast<std::uint64_t>(i % perPlane) * band;
    const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(band, h.height - first));
    return TIFFVStripSize64(tif, rows);
}

// Refuses, before the raster is made, a file whose strips or tiles lie in
// it but cannot hold their pixels: none of its bytes, or fewer than its
// uncompressed pixels take. libtiff would make its buffers of the declared
// size first (a 186-byte file of 20000 x 20000 took seconds and GiB).
void CheckStripsHoldTheirPixels(TIFF* tif, const ReadableFile& file, const Header& h) {
    const std::uint32_t striles = h.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const bool separate = h.planarConfig == PLANARCONFIG_SEPARATE && h.samplesPerPixel > 1;
    const std::uint32_t perPlane = separate ? std::max(1u, striles / h.samplesPerPixel) : striles;
    const char* kind = h.tiled ? "tile " : "strip ";
    for (std::uint32_t i = 0; i < striles; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, i);
        if (count > file.Size() || offset > file.Size() - count) continue;  // cut short
        if (count == 0)
            Invalid(file, Reason::Tiff, kind + std::to_string(i) + " holds no pixel data");
        if (h.compression != COMPRESSION_NONE) continue;
        const std::uint64_t needed = UncompressedBytes(tif, h, i, perPlane);
        if (count < needed)
            Invalid(file, Reason::Tiff,
                    kind + std::to_string(i) + " holds " + std::to_string(count) +
                        " bytes of the " + std::to_string(needed) + " its pixels take");
    }
}

// A file cut short keeps the rows before the band whose data it lacks, the
// rest black; a file that failed otherwise, or before any row, is refused.
void KeepWhatIsThere(TIFF* tif, const ReadableFile& file, const Header& h, const Stop& stop,
                     std::uint8_t blackByte, std::size_t rowBytes, OrientedRows& rows,
                     TBitmap& bitmap) {
    const bool cutShort = FirstRowPastTheEnd(tif, h, file.Size()) < stop.bandEnd;
    if (!cutShort || stop.rowsRead == 0) Invalid(file, Reason::Tiff, stop.reason);
    const int spare = static_cast<int>((8 - h.width % 8) % 8);
    for (std::uint32_t y = stop.rowsRead; y < h.height; ++y) {
        std::uint8_t* row = rows.Row(y);
        std::memset(row, blackByte, rowBytes);
        if (bitmap.PixelFormat() == pf1bit)
            row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
        rows.Place(y);
    }
    bitmap.SetMissingRows(static_cast<int>(h.height - stop.rowsRead));
}

// libtiff 4.5 reads an uncompressed tile without a map into a buffer it
// rounds past the tile's size, and then refuses the tile for that size.
// A buffer of exactly one tile, ours, keeps the two equal.
std::vector<std::uint8_t> ExactTileBuffer(TIFF* tif, const Header& h) {
    if (!h.tiled || h.compression != COMPRESSION_NONE) return {};
    const tmsize_t size = TIFFTileSize(tif);
    if (size <= 0 || static_cast<std::size_t>(size) > MaxPixelBytes()) return {};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    TIFFReadBufferSetup(tif, buffer.data(), size);
    return buffer;
}

// Pixels per metre from a resolution and its unit (inches unless told).
// Turned with the picture when its rows become columns.
void CopyResolution(TIFF* tif, bool turned, TBitmap& bitmap) {
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        return;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perMetre = unit == RESUNIT_INCH         ? 1 / 0.0254
                            : unit == RESUNIT_CENTIMETER ? 100
                                                         : 0;
    const double xm = std::round(x * perMetre);
    const double ym = std::round(y * perMetre);
    if (!(xm >= 1 && xm <= INT32_MAX && ym >= 1 && ym <= INT32_MAX)) return;
    const auto across = static_cast<std::int32_t>(xm), down = static_cast<std::int32_t>(ym);
    if (turned)
        bitmap.SetResolution(down, across);
    else
        bitmap.SetResolution(across, down);
}

void Decode(const ReadableFile& file, TBitmap& bitmap) {
    TiffMessages messages;
    const TiffHandle handle = Open(file, messages);
    TIFF* tif = handle.get();
    const Header h = ReadHeader(tif, file);
    const Route route = RouteOf(h);
    const std::vector<std::uint8_t> tileBuffer = ExactTileBuffer(tif, h);

    const OrientedSize seen = SizeAsSeen(h.orientation, h.width, h.height);
    // Past the raster limit first: a larger limit lets it through.
    CheckTheLimit(seen, FormatOf(route));
    CheckStripsHoldTheirPixels(tif, file, h);
    // Cut before its first band: nothing to keep, and no buffer of the
    // declared size is made for it.
    if (FirstRowPastTheEnd(tif, h, file.Size()) == 0)
        Invalid(file, Reason::Tiff,
                "the file ends at " + std::to_string(file.Size()) +
                    " bytes, before the data of its first " + (h.tiled ? "row of tiles" : "strip") +
                    ": not one row is there");
    bitmap.SetSize(static_cast<int>(seen.width), static_cast<int>(seen.height), FormatOf(route));
    const bool whiteIsZero = h.photometric == PHOTOMETRIC_MINISWHITE;
    std::uint8_t blackByte = 0;
    if (route == Route::Bilevel) {
        bitmap.SetColourTable(GreyTable(2, whiteIsZero));
        blackByte = whiteIsZero ? 0xFF : 0;
    }
    if (route == Route::Grey) {
        bitmap.SetColourTable(GreyTable(256, whiteIsZero));
        blackByte = whiteIsZero ? 0xFF : 0;
    }
    const std::size_t rowBytes = StoredRowBytes(route, h.width);
    OrientedRows rows(bitmap, h.orientation, h.width, h.height, rowBytes);
    const Stop stop = route == Route::Rgba ? ReadRgba(tif, file, messages, h, bitmap, rows)
                                           : ReadScanlines(tif, file, messages, route, h, rows);
    if (stop.rowsRead < h.height)
        KeepWhatIsThere(tif, file, h, stop, blackByte, rowBytes, rows, bitmap);
    CopyResolution(tif, TurnsRowsIntoColumns(h.orientation), bitmap);
}

}  // namespace

void LoadTiff(const std::string& fileName, TBitmap& bitmap) {
    bitmap.Clear();
    const ReadableFile file(fileName);
    TBitmap decoded;
    file.ReadUnchanged([&] { Decode(file, decoded); });
    bitmap = std::move(decoded);
}

}  // namespace platform
