// The BMP reader on any bytes: TBitmap::LoadFromFile either gives a raster
// that the writer writes back and the reader reads again unchanged, or raises
// the platform error and leaves the raster empty. A picture that loads then
// goes through the Thin and Save commands of the image store.

#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "platform/raster/PixelConversion.h"

namespace {

using platform::TBitmap;

// The bytes of row y that hold pixels; the padding after them is the file's.
std::size_t UsedBytes(const TBitmap& bitmap) {
    const int bits = platform::BitsPerPixel(bitmap.PixelFormat());
    return (static_cast<std::size_t>(bitmap.Width()) * bits + 7) / 8;
}

void CheckShape(const TBitmap& bitmap) {
    fuzz::Expect(bitmap.Width() > 0 && bitmap.Height() > 0, "a loaded raster has pixels");
    const std::size_t stride =
        platform::RowStride(bitmap.Width(), platform::BitsPerPixel(bitmap.PixelFormat()));
    fuzz::Expect(bitmap.RowBytes() == stride, "rows have the shared stride");
    fuzz::Expect(stride * static_cast<std::size_t>(bitmap.Height()) <= platform::MaxPixelBytes(),
                 "a raster stays within the limit");
    if (bitmap.PixelFormat() <= platform::pf8bit && bitmap.PixelFormat() != platform::pfDevice)
        fuzz::Expect(!bitmap.ColourTable().empty() && bitmap.ColourTable().size() <= 256,
                     "a palette raster keeps a table of at most 256 colours");
}

// Written and read again, the raster comes back the same; a run-length
// picture (the device kind) comes back as 24-bit with the same colours.
void CheckRoundTrip(const TBitmap& first) {
    const std::string name = fuzz::TheScratch().File("round-trip.bmp");
    first.SaveToFile(name);
    TBitmap second;
    second.LoadFromFile(name);
    std::remove(name.c_str());

    const bool device = first.PixelFormat() == platform::pfDevice;
    const TBitmap expected = device ? platform::To24Bit(first) : first;
    fuzz::Expect(second.Width() == expected.Width() && second.Height() == expected.Height(),
                 "the size survives a round trip");
    fuzz::Expect(second.PixelFormat() == expected.PixelFormat(), "the depth survives a round trip");
    fuzz::Expect(second.ColourTable() == expected.ColourTable(),
                 "the colour table survives a round trip");
    fuzz::Expect(second.Masks() == expected.Masks(), "the masks survive a round trip");
    fuzz::Expect(second.XPelsPerMeter() == expected.XPelsPerMeter() &&
                     second.YPelsPerMeter() == expected.YPelsPerMeter(),
                 "the resolution survives a round trip");
    fuzz::Expect(second.CoreHeader() == expected.CoreHeader(),
                 "the header form survives a round trip");
    const std::size_t used = UsedBytes(expected);
    for (int y = 0; y < expected.Height(); ++y)
        fuzz::Expect(std::memcmp(second.ScanLine(y), expected.ScanLine(y), used) == 0,
                     "the pixels survive a round trip");
}

void CheckConversion(const TBitmap& bitmap) {
    const TBitmap converted = platform::To24Bit(bitmap);
    fuzz::Expect(converted.PixelFormat() == platform::pf24bit, "conversion gives 24 bits");
    fuzz::Expect(converted.Width() == bitmap.Width() && converted.Height() == bitmap.Height(),
                 "conversion keeps the size");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AddDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = fuzz::TheScratch().File("input.bmp");
    fuzz::WriteFile(name, data, size);

    TBitmap bitmap;
    bitmap.SetSize(2, 2, platform::pf24bit);  // a failed load must empty it
    try {
        bitmap.LoadFromFile(name);
    } catch (const platform::Error&) {
        fuzz::Expect(bitmap.Empty(), "a failed load leaves an empty raster");
        fuzz::Expect(bitmap.ColourTable().empty(), "a failed load leaves no colour table");
        return 0;
    }
    if (size == 0) {
        fuzz::Expect(bitmap.Empty(), "a 0-byte file gives an empty raster");
        return 0;
    }
    CheckShape(bitmap);
    // A big picture is left at that: cimg_fuzzer loads every size into the
    // store, and a second big raster would halve the speed here.
    if (fuzz::Pixels(bitmap.Width(), bitmap.Height()) > fuzz::kModestPixels) return 0;
    CheckRoundTrip(bitmap);
    CheckConversion(bitmap);

    Cimg store;
    fuzz::Expect(store.Load(name), "the store loads what the raster loads");
    fuzz::Exercise(store);
    return 0;
}
