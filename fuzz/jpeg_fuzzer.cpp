// The JPEG path on any bytes: TJPEGImage::LoadFromFile reads the header, and
// decoding into a raster gives a 24-bit picture, an 8-bit one whose every
// index is in its colour table, or the platform error and an empty raster.
// Both decodings are tried: straight, and quantised as for a palette screen.
// A picture that loads then goes through the Thin and Save commands.

#include <cstdint>

#include "FuzzSupport.h"

namespace {

using platform::TBitmap;
using platform::TJPEGImage;

void CheckDecoded(const TBitmap& raster, const TJPEGImage& jpeg) {
    fuzz::Expect(raster.Width() == jpeg.Width() && raster.Height() == jpeg.Height(),
                 "a decoded picture has the header's size");
    if (raster.PixelFormat() == platform::pf24bit) {
        fuzz::Expect(!jpeg.QuantizeColours(), "only an unquantised picture is 24-bit");
        fuzz::Expect(raster.ColourTable().empty(), "a 24-bit picture has no colour table");
        return;
    }
    fuzz::Expect(raster.PixelFormat() == platform::pf8bit, "a JPEG decodes to 24 or 8 bits");
    const std::size_t colours = raster.ColourTable().size();
    fuzz::Expect(colours >= 1 && colours <= 236, "a quantised picture has at most 236 colours");
    if (fuzz::Pixels(raster.Width(), raster.Height()) > fuzz::kModestPixels) return;
    for (int y = 0; y < raster.Height(); ++y) {
        const std::uint8_t* row = raster.ScanLine(y);
        for (int x = 0; x < raster.Width(); ++x)
            fuzz::Expect(row[x] < colours, "every index is in the colour table");
    }
}

// One decoding; true when it gave a picture.
bool Decode(const std::string& name, bool quantise) {
    TJPEGImage jpeg;
    jpeg.SetQuantizeColours(quantise);
    try {
        jpeg.LoadFromFile(name);
    } catch (const platform::Error&) {
        fuzz::Expect(jpeg.Data().empty() && jpeg.Width() == 0, "a failed header leaves nothing");
        return false;
    }
    fuzz::Expect(jpeg.Width() > 0 && jpeg.Height() > 0, "a read header has a size");
    TBitmap raster;
    raster.SetSize(2, 2, platform::pf24bit);  // a failed decode must empty it
    try {
        raster.Assign(jpeg);
    } catch (const platform::Error&) {
        fuzz::Expect(raster.Empty(), "a failed decode leaves an empty raster");
        return false;
    }
    CheckDecoded(raster, jpeg);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AddDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = fuzz::TheScratch().File("input.jpg");
    fuzz::WriteFile(name, data, size);

    bool loaded = false;
    for (const bool quantise : {false, true}) {
        if (!fuzz::JpegDecodeIsCheap(name, quantise)) continue;
        const bool decoded = Decode(name, quantise);
        if (!quantise) loaded = decoded;
    }
    if (!loaded) return 0;

    Cimg store;
    fuzz::Expect(store.Load(name), "the store loads what the decoder decodes");
    fuzz::Exercise(store);
    return 0;
}
