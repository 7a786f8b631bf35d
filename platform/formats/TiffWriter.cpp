// EncodeTiff: a raster as a one-page TIFF file in memory, through libtiff
// writing into a growing buffer: CCITT G4 for black and white, the archive
// form of scanned line art; Deflate for greys and colours.

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/formats/PictureKind.h"
#include "platform/formats/Tiff.h"
#include "platform/formats/TiffLibrary.h"
#include "platform/raster/Bitmap.h"

namespace platform {
namespace {

// The file libtiff writes: it writes, seeks back to fill in offsets, and
// reads what it wrote.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    // May lie past the end after a seek: a read there gives 0 bytes, and a write first fills the
    // gap with zeros.
    std::uint64_t position = 0;
};

MemoryFile& FileOf(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

extern "C" {
static tmsize_t ReadMemory(thandle_t handle, void* out, tmsize_t size) {
    MemoryFile& file = FileOf(handle);
    if (size < 0 || file.position >= file.bytes.size()) return 0;
    // A read that crosses the end is cut short: with 100 bytes held and the position at 90, a
    // request for 20 copies 10.
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                               file.bytes.size() - file.position);
    std::memcpy(out, file.bytes.data() + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

static tmsize_t WriteMemory(thandle_t handle, void* data, tmsize_t size) {
    MemoryFile& file = FileOf(handle);
    if (size < 0) return -1;
    const auto count = static_cast<std::uint64_t>(size);
    try {
        // The buffer grows only when the write passes its end, so going back to fill in an offset
        // overwrites bytes in place and keeps the size.
        if (file.position + count > file.bytes.size()) file.bytes.resize(file.position + count);
    } catch (const std::bad_alloc&) {
        // An exception must not unwind through libtiff's C code, so a failed allocation becomes an
        // error return.
        return -1;
    }
    std::memcpy(file.bytes.data() + file.position, data, count);
    file.position += count;
    return size;
}

static toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = FileOf(handle);
    const std::uint64_t base = whence == SEEK_CUR   ? file.position
                               : whence == SEEK_END ? file.bytes.size()
                                                    : 0;
    // The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the
    // right place: from 100, a SEEK_CUR of -20 gives 80.
    file.position = base + offset;
    return file.position;
}

static int CloseMemory(thandle_t) {
    return 0;
}
static toff_t MemorySize(thandle_t handle) {
    return FileOf(handle).bytes.size();
}
// Zero says that the file cannot be mapped, so libtiff goes through ReadMemory instead.
static int NoMap(thandle_t, void**, toff_t*) {
    return 0;
}
static void NoUnmap(thandle_t, void*, toff_t) {}
}

struct Form {
    std::uint16_t bitsPerSample;
    std::uint16_t samplesPerPixel;
    std::uint16_t photometric;
    std::uint16_t compression;
    SampleLayout layout;
};

Form FormOf(PictureKind kind) {
    switch (kind) {
        case PictureKind::BlackAndWhite:
            return {1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, SampleLayout::Bits};
        case PictureKind::Grey:
            return {8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, SampleLayout::Grey};
        case PictureKind::Colour:
            break;
    }
    return {8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, SampleLayout::Rgb};
}

class Writer {
public:
    // The file and the messages are not copied and must outlive this object; messages_ is set
    // before the open because Fail reads it.
    Writer(MemoryFile& file, TiffMessages& messages) : messages_(messages) {
        const TiffOptions options(messages, MaxPixelBytes());
        tif_.reset(TIFFClientOpenExt("picture", "w", &file, ReadMemory, WriteMemory, SeekMemory,
                                     CloseMemory, MemorySize, NoMap, NoUnmap, options.get()));
        if (!tif_) Fail();
    }

    TIFF* get() const noexcept { return tif_.get(); }

    void Check(int ok) const {
        if (ok != 1) Fail();
    }

    // Writes what is pending and the directory; the file is then complete.
    void Finish() {
        // Flushing first lets a failed write be reported, since resetting the handle gives no
        // result to check. After the reset, get() returns null.
        Check(TIFFFlush(tif_.get()));
        tif_.reset();
    }

    [[noreturn]] void Fail() const {
        throw Error("TIFF encoding failed: " + messages_.Text(), Reason::Tiff);
    }

private:
    TiffMessages& messages_;
    TiffHandle tif_;
};

// Order matters: the compression must be set before the predictor, a tag that its codec brings
// with it, and the default strip size is worked out from the width and sample fields set above it.
void SetFields(Writer& writer, const TBitmap& bitmap, const Form& form) {
    TIFF* tif = writer.get();
    const auto width = static_cast<std::uint32_t>(bitmap.Width());
    const auto height = static_cast<std::uint32_t>(bitmap.Height());
    writer.Check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width));
    writer.Check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height));
    writer.Check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, form.bitsPerSample));
    writer.Check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, form.samplesPerPixel));
    writer.Check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, form.photometric));
    writer.Check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    writer.Check(TIFFSetField(tif, TIFFTAG_COMPRESSION, form.compression));
    if (form.compression == COMPRESSION_CCITTFAX4) {
        // One strip: G4 codes each row against the one before, so every
        // strip boundary costs a row coded from scratch.
        writer.Check(TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB));
        writer.Check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height));
    } else {
        writer.Check(TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL));
        writer.Check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)));
    }
    if (bitmap.XPelsPerMeter() > 0 && bitmap.YPelsPerMeter() > 0) {
        writer.Check(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER));
        // The unit is pixels per centimetre, so 11811 per metre becomes 118.11. Dividing by 100.0
        // also yields the double that this variadic call expects.
        writer.Check(TIFFSetField(tif, TIFFTAG_XRESOLUTION, bitmap.XPelsPerMeter() / 100.0));
        writer.Check(TIFFSetField(tif, TIFFTAG_YRESOLUTION, bitmap.YPelsPerMeter() / 100.0));
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeTiff(const TBitmap& bitmap) {
    if (bitmap.Empty()) throw Error("the picture is empty", Reason::BadSize);
    const Form form = FormOf(KindOfPicture(bitmap));

    // The file and the messages are declared before the writer so that they are destroyed after
    // it: if a row fails, closing the handle may still write into the file.
    MemoryFile file;
    TiffMessages messages;
    Writer writer(file, messages);
    SetFields(writer, bitmap, form);
    // Black is one where white is zero.
    SampleRows rows(bitmap, form.layout, /*blackIsOne=*/true);
    // Rows go in order from the top, because a compressed strip is built as one running stream.
    for (int y = 0; y < bitmap.Height(); ++y)
        if (TIFFWriteScanline(writer.get(), rows.Row(y), static_cast<std::uint32_t>(y), 0) < 0)
            writer.Fail();
    // Must come before the move: until the handle is closed, libtiff can still write into these
    // bytes.
    writer.Finish();
    return std::move(file.bytes);
}

}  // namespace platform
