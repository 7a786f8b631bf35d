// LoadTiff: the first page of a TIFF file through libtiff.
//
// The forms a scanner writes (bilevel, 8-bit grey, 8-bit RGB, in strips) are
// read a row at a time straight into the raster; every other form goes
// through libtiff's RGBA interface a strip or a row of tiles at a time. The
// raster is made from the header before any pixel is decoded, and no single
// allocation of the library may pass MaxPixelBytes(), so a hostile header
// costs no more than the raster limit allows.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/formats/Tiff.h"
#include "platform/formats/TiffLibrary.h"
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
    Invalid(file, Reason::Tiff, messages.Text());
}

// libtiff reads through a descriptor of its own, which it closes.
TiffHandle Open(const ReadableFile& file, TiffMessages& messages) {
    const TiffOptions options(messages, MaxPixelBytes());
    const int fd = ::dup(::fileno(file.Stream()));
    if (fd < 0) file.CannotRead();
    // Mapped, as libtiff reads by default: its unmapped reading of
    // uncompressed tiles refuses good files (libtiff 4.5).
    TIFF* tif = TIFFFdOpenExt(fd, file.Name().c_str(), "r", options.get());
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

// Rows of the file's own layout straight into the raster.
void ReadScanlines(TIFF* tif, const ReadableFile& file, const TiffMessages& messages, Route route,
                   TBitmap& bitmap) {
    const std::size_t width = static_cast<std::size_t>(bitmap.Width());
    const std::uint64_t bytes = route == Route::Bilevel ? (width + 7) / 8
                                : route == Route::Grey  ? width
                                                        : 3 * width;
    // libtiff writes a whole scanline into the row it is given.
    if (TIFFScanlineSize64(tif) != bytes) Invalid(file, Reason::Tiff, "unexpected scanline size");
    const int spare = (8 - bitmap.Width() % 8) % 8;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        if (TIFFReadScanline(tif, row, static_cast<std::uint32_t>(y), 0) < 0)
            Refused(file, messages);
        if (route == Route::Bilevel) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
        if (route == Route::Rgb)
            for (std::size_t x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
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
        if (!TIFFRGBAImageBegin(&image_, tif, 0, message)) Invalid(file, Reason::Tiff, message);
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

void ReadRgba(TIFF* tif, const ReadableFile& file, const TiffMessages& messages, const Header& h,
              TBitmap& bitmap) {
    RgbaImage image(tif, file);
    const std::uint32_t band = BandRows(tif, h);
    const std::size_t width = h.width;
    const std::size_t raster = bitmap.RowBytes() * h.height;
    if (width * band > (MaxPixelBytes() - raster) / sizeof(std::uint32_t)) TooLarge();
    std::vector<std::uint32_t> pixels(width * band);
    for (std::uint32_t first = 0; first < h.height; first += band) {
        const std::uint32_t count = std::min(band, h.height - first);
        if (!image.Get(pixels.data(), first, count)) Refused(file, messages);
        for (std::uint32_t r = 0; r < count; ++r) {
            std::uint8_t* row = bitmap.ScanLine(static_cast<int>(first + r));
            const std::uint32_t* in = &pixels[r * width];
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint32_t a = TIFFGetA(in[x]);
                row[3 * x + 0] = OverWhite(TIFFGetB(in[x]), a);
                row[3 * x + 1] = OverWhite(TIFFGetG(in[x]), a);
                row[3 * x + 2] = OverWhite(TIFFGetR(in[x]), a);
            }
        }
    }
}

// Pixels per metre from a resolution and its unit (inches unless told).
void CopyResolution(TIFF* tif, TBitmap& bitmap) {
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
    bitmap.SetResolution(static_cast<std::int32_t>(xm), static_cast<std::int32_t>(ym));
}

void Decode(const ReadableFile& file, TBitmap& bitmap) {
    TiffMessages messages;
    const TiffHandle handle = Open(file, messages);
    TIFF* tif = handle.get();
    const Header h = ReadHeader(tif, file);
    const Route route = RouteOf(h);

    bitmap.SetSize(static_cast<int>(h.width), static_cast<int>(h.height), FormatOf(route));
    const bool whiteIsZero = h.photometric == PHOTOMETRIC_MINISWHITE;
    if (route == Route::Bilevel) bitmap.SetColourTable(GreyTable(2, whiteIsZero));
    if (route == Route::Grey) bitmap.SetColourTable(GreyTable(256, whiteIsZero));
    if (route == Route::Rgba)
        ReadRgba(tif, file, messages, h, bitmap);
    else
        ReadScanlines(tif, file, messages, route, bitmap);
    CopyResolution(tif, bitmap);
}

}  // namespace

void LoadTiff(const std::string& fileName, TBitmap& bitmap) {
    bitmap.Clear();
    const ReadableFile file(fileName);
    TBitmap decoded;
    Decode(file, decoded);
    bitmap = std::move(decoded);
}

}  // namespace platform
