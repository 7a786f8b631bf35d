#pragma once

// What the PNG, TIFF and Netpbm harnesses share: one reader on any bytes,
// the shape every raster it makes must have, and the round trip of a
// picture that loads through each writer that can hold it and back.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/formats/PictureFormat.h"
#include "platform/formats/PictureKind.h"
#include "platform/formats/Png.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Tiff.h"
#include "platform/raster/PixelConversion.h"

namespace fuzz {

using Reader = void (*)(const std::string& fileName, platform::TBitmap& bitmap);

inline void CheckShape(const platform::TBitmap& bitmap) {
    using namespace platform;
    Expect(bitmap.Width() > 0 && bitmap.Height() > 0, "a loaded raster has pixels");
    const std::size_t stride = RowStride(bitmap.Width(), BitsPerPixel(bitmap.PixelFormat()));
    Expect(bitmap.RowBytes() == stride, "rows have the shared stride");
    Expect(stride * static_cast<std::size_t>(bitmap.Height()) <= MaxPixelBytes(),
           "a raster stays within the limit");
    const TPixelFormat format = bitmap.PixelFormat();
    const bool palette = format == pf1bit || format == pf4bit || format == pf8bit;
    Expect(format == pf24bit || palette, "a picture is a palette raster or 24-bit");
    if (palette)
        Expect(!bitmap.ColourTable().empty() && bitmap.ColourTable().size() <= 256,
               "a palette raster has a table of at most 256 colours");
}

// Every pixel of a palette raster has its entry in the table (a PNG may use
// indices past its palette; a BMP written with a short table is invalid).
inline void CheckIndices(const platform::TBitmap& bitmap) {
    using namespace platform;
    const int bits = BitsPerPixel(bitmap.PixelFormat());
    if (bits > 8) return;
    const std::size_t entries = bitmap.ColourTable().size();
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            Expect(index < entries, "a palette raster uses no index past its table");
        }
    }
}

inline std::vector<std::uint8_t> Pixels24(const platform::TBitmap& bitmap) {
    const platform::TBitmap converted = platform::To24Bit(bitmap);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < converted.Height(); ++y)
        bytes.insert(bytes.end(), converted.ScanLine(y),
                     converted.ScanLine(y) + 3 * converted.Width());
    return bytes;
}

// Each writer's file reads back by content as the same pixels.
inline void CheckRoundTrips(const platform::TBitmap& bitmap) {
    using Encoder = std::vector<std::uint8_t> (*)(const platform::TBitmap&);
    std::vector<Encoder> encoders = {platform::EncodePng, platform::EncodeTiff};
    if (platform::IsBlackAndWhite(bitmap)) encoders.push_back(platform::EncodePbm);
    const std::vector<std::uint8_t> expected = Pixels24(bitmap);
    const std::string name = TheScratch().File("round-trip");
    for (const Encoder encode : encoders) {
        const std::vector<std::uint8_t> file = encode(bitmap);
        WriteFile(name, file.data(), file.size());
        platform::TBitmap again;
        platform::LoadPictureByContent(name, again);
        Expect(Pixels24(again) == expected, "a written picture reads back with its pixels");
    }
    std::remove(name.c_str());
}

// Loads the bytes with one reader: a failure leaves an empty raster; a
// picture has its shape, survives the writers, and goes through the Thin
// and Save commands of the image store.
inline int FuzzReader(Reader read, const char* extension, const std::uint8_t* data,
                      std::size_t size) {
    const std::string name = TheScratch().File(std::string("input") + extension);
    WriteFile(name, data, size);
    platform::TBitmap bitmap;
    bitmap.SetSize(2, 2, platform::pf24bit);  // a failed load must empty it
    try {
        read(name, bitmap);
    } catch (const platform::Error& e) {
        Expect(bitmap.Empty(), "a failed load leaves an empty raster");
        Expect(e.reason() != platform::Reason::Unspecified, "a refusal says why");
        return 0;
    }
    CheckShape(bitmap);
    if (Pixels(bitmap.Width(), bitmap.Height()) > kModestPixels) return 0;
    CheckIndices(bitmap);
    CheckRoundTrips(bitmap);
    Cimg store;
    store.Assign(bitmap);
    Exercise(store);
    return 0;
}

}  // namespace fuzz
