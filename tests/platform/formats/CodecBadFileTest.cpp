// Files the PNG, TIFF and Netpbm readers must refuse, each with the reason
// it must fail for, built here byte by byte; Netpbm files whose outcome is
// our choice; and declared sizes against the raster limit, which is checked
// before anything big is made, also when it is raised past 4 GiB.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/Error.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using testing_support::DataFile;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PutBig32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// ---- PNG files from their chunks.

Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const Bytes typed = Text(type) + data;
    out = out + typed;
    PutBig32(out,
             static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    return out;
}

Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType) {
    Bytes data;
    PutBig32(data, width);
    PutBig32(data, height);
    data = data + Bytes{depth, colourType, 0, 0, 0};  // compression, filter, interlace
    return Chunk("IHDR", data);
}

Bytes Deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// An 8-bit grey picture of width x height, every row filter 0.
Bytes GreyRows(int width, int height) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) raw.push_back(static_cast<std::uint8_t>(x * 40 + y));
    }
    return raw;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Bytes Png(const Bytes& ihdr, const Bytes& idatData) {
    return kPngSignature + ihdr + Chunk("IDAT", idatData) + Chunk("IEND", {});
}

// ---- TIFF files: a little-endian header, the strip, one directory.

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::uint32_t value;
};

constexpr std::uint16_t kShort = 3, kLong = 4;

Bytes Tiff(const std::vector<Entry>& entries, const Bytes& strip) {
    Bytes out = {'I', 'I', 42, 0};
    const auto directory = static_cast<std::uint32_t>(8 + strip.size() + strip.size() % 2);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(directory >> (8 * i)));
    out = out + strip;
    out.resize(directory, 0);
    out.push_back(static_cast<std::uint8_t>(entries.size()));
    out.push_back(0);
    for (const Entry& e : entries) {
        const std::uint32_t fields[] = {e.tag, e.type, 1, e.value};
        const int bytes[] = {2, 2, 4, 4};
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < bytes[f]; ++i)
                out.push_back(static_cast<std::uint8_t>(fields[f] >> (8 * i)));
    }
    for (int i = 0; i < 4; ++i) out.push_back(0);  // no next directory
    return out;
}

// One strip at offset 8 holding `strip` bytes, and the fields given.
std::vector<Entry> Fields(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                          std::uint16_t samples, std::uint16_t photometric,
                          std::uint32_t stripBytes) {
    return {
        {256, kLong, width},         // ImageWidth
        {257, kLong, height},        // ImageLength
        {258, kShort, bits},         // BitsPerSample
        {259, kShort, 1},            // Compression: none
        {262, kShort, photometric},  // PhotometricInterpretation
        {273, kLong, 8},             // StripOffsets
        {277, kShort, samples},      // SamplesPerPixel
        {278, kLong, height},        // RowsPerStrip
        {279, kLong, stripBytes},    // StripByteCounts
    };
}

std::vector<Entry> Without(std::vector<Entry> entries, std::uint16_t tag) {
    std::erase_if(entries, [&](const Entry& e) { return e.tag == tag; });
    return entries;
}

std::vector<Entry> With(std::vector<Entry> entries, std::uint16_t tag, std::uint32_t value) {
    for (Entry& e : entries)
        if (e.tag == tag) e.value = value;
    return entries;
}

// ---- Loading.

struct Outcome {
    bool loaded = false;
    Reason reason = Reason::Unspecified;
    std::string message;
};

Outcome Load(const Bytes& bytes, TBitmap& picture) {
    TempDir dir;
    WriteBytes(dir.File("picture"), bytes);
    Outcome outcome;
    picture.SetSize(2, 2, pf24bit);  // a failed load must empty it
    try {
        LoadPictureByContent(dir.File("picture"), picture);
        outcome.loaded = true;
    } catch (const Error& e) {
        outcome.reason = e.reason();
        outcome.message = e.what();
    }
    return outcome;
}

// The blue byte of each pixel, top row first.
std::vector<std::uint8_t> Blues(const TBitmap& picture) {
    const TBitmap bgr = To24Bit(picture);
    std::vector<std::uint8_t> blues;
    for (int y = 0; y < bgr.Height(); ++y)
        for (int x = 0; x < bgr.Width(); ++x) blues.push_back(bgr.ScanLine(y)[3 * x]);
    return blues;
}

// Keeps MaxPixelBytes() at a value for one test.
class Limit {
public:
    explicit Limit(std::size_t bytes) : saved_(MaxPixelBytes()) { SetMaxPixelBytes(bytes); }
    ~Limit() { SetMaxPixelBytes(saved_); }

private:
    std::size_t saved_;
};

// ---------------------------------------------------------------------------

struct BadFile {
    const char* name;
    Bytes bytes;
    Reason reason;
};

std::ostream& operator<<(std::ostream& out, const BadFile& c) {
    return out << c.name;
}

std::vector<BadFile> BadFiles() {
    const Bytes rows = Deflated(GreyRows(3, 2));
    Bytes badCrc = Png(Ihdr(3, 2, 8, 0), rows);
    badCrc[29] ^= 1;  // the last byte of IHDR's CRC
    Bytes cutPng = Png(Ihdr(3, 2, 8, 0), rows);
    cutPng.resize(8 + 25 + 8 + rows.size() / 2);
    Bytes corruptStream = rows;
    corruptStream[2] ^= 0xFF;
    const Bytes g4 = ReadBytes(DataFile("codecs/tiff-bw-g4.tif"));
    const Bytes cutG4(g4.begin(), g4.begin() + 20);
    const auto grey = Fields(3, 2, 8, 1, 1, 6);

    return {
        // Netpbm: one check a field, then the samples.
        {"PnmCutInTheHeader", Text("P4 8"), Reason::ShortFileHeader},
        {"PnmHeaderEndsWithoutTheWhitespace", Text("P5 3 2 255"), Reason::ShortFileHeader},
        {"PnmZeroWidth", Text("P5\n0 1\n255\n\x01"), Reason::BadSize},
        {"PnmZeroHeight", Text("P5\n1 0\n255\n\x01"), Reason::BadSize},
        {"PnmWidthPast31Bits", Text("P5\n2147483648 1\n255\n"), Reason::BadSize},
        {"PnmWidthOfManyDigits", Text("P5 99999999999999999999999999 1 255\n"), Reason::BadSize},
        {"PnmWidthNotANumber", Text("P5\nx 1\n255\n"), Reason::BadSize},
        {"PnmSignedWidth", Text("P5\n-3 1\n255\n"), Reason::BadSize},
        {"PnmNumberRunsIntoText", Text("P5 3 2 255x\n"), Reason::BadMaxval},
        {"PnmMaxvalZero", Text("P2 1 1 0\n0\n"), Reason::BadMaxval},
        {"PnmMaxvalPast16Bits", Text("P2 1 1 65536\n0\n"), Reason::BadMaxval},
        {"PnmRawSamplePastMaxval", Text("P5 2 1 15\n") + Bytes{3, 16}, Reason::BadSample},
        {"PnmWideSamplePastMaxval", Text("P5 1 1 1000\n") + Bytes{0x03, 0xE9}, Reason::BadSample},
        {"PnmPlainSamplePastMaxval", Text("P2 2 1 15\n3 16\n"), Reason::BadSample},
        {"PnmPlainSampleNotANumber", Text("P3 1 1 255\n1 x 3\n"), Reason::BadSample},
        {"PnmPlainBitNotABit", Text("P1 3 1\n0 2 1\n"), Reason::BadSample},
        {"PnmRawRowsCutShort", Text("P5 2 2 255\n") + Bytes{1, 2, 3}, Reason::ShortPixelData},
        {"PnmRawPixelCutShort", Text("P6 1 1 255\n") + Bytes{1, 2}, Reason::ShortPixelData},
        {"PnmPlainBitsCutShort", Text("P1 3 1\n0 1"), Reason::ShortPixelData},
        {"PnmPlainSamplesCutShort", Text("P2 2 2 9\n1 2 3"), Reason::ShortPixelData},
        // PNG: libspng's checks, reported as the library words them.
        {"PngBadCrc", badCrc, Reason::Png},
        {"PngZeroWidth", Png(Ihdr(0, 2, 8, 0), rows), Reason::Png},
        {"PngThreeBitDepth", Png(Ihdr(3, 2, 3, 0), rows), Reason::Png},
        {"PngPaletteWithoutPlte", Png(Ihdr(3, 2, 8, 3), rows), Reason::Png},
        {"PngCutInTheData", cutPng, Reason::Png},
        {"PngCorruptStream", Png(Ihdr(3, 2, 8, 0), corruptStream), Reason::Png},
        {"PngSignatureAlone", kPngSignature, Reason::Png},
        // TIFF: libtiff's checks, and ours of the size.
        {"TiffCutInTheStrip", cutG4, Reason::Tiff},
        {"TiffStripPastTheEnd", Tiff(With(grey, 273, 100000), Bytes(6, 7)), Reason::Tiff},
        {"TiffWithoutHeight", Tiff(Without(grey, 257), Bytes(6, 7)), Reason::Tiff},
        {"TiffZeroWidth", Tiff(With(grey, 256, 0), Bytes(6, 7)), Reason::Tiff},
        {"TiffThreeBitSamples", Tiff(Fields(3, 2, 3, 1, 1, 6), Bytes(6, 7)), Reason::Tiff},
        {"TiffDirectoryPastTheEnd", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, Reason::Tiff},
        {"TiffHeaderAlone", Bytes{'M', 'M', 0, 42}, Reason::Tiff},
        // Declared sizes past the limit of 1 GiB, with a few bytes of data.
        {"PnmOf60000Squared", Text("P6 60000 60000 255\n") + Bytes(64, 1), Reason::TooLarge},
        {"PbmOf100000Squared", Text("P4 100000 100000\n") + Bytes(64, 1), Reason::TooLarge},
        {"PngOf60000Squared", Png(Ihdr(60000, 60000, 8, 2), rows), Reason::TooLarge},
        // The raster of 256 MiB fits; the decoder's rows, 4 and 8 bytes a
        // pixel, do not fit beside it.
        {"PngOfAQuarterGigapixelRow", Png(Ihdr(1u << 28, 1, 16, 4), rows), Reason::TooLarge},
        {"TiffOf100000Squared", Tiff(Fields(100000, 100000, 1, 1, 0, 6), Bytes(6, 7)),
         Reason::TooLarge},
    };
}

class RefusesBadFile : public testing::TestWithParam<BadFile> {};

TEST_P(RefusesBadFile, ForItsReasonLeavingTheRasterEmpty) {
    const BadFile& c = GetParam();
    TBitmap picture;
    const Outcome outcome = Load(c.bytes, picture);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.reason, c.reason) << outcome.message;
    EXPECT_TRUE(picture.Empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RefusesBadFile, testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return info.param.name; });

// The message names the file and the format, and says what is wrong.
TEST(RefusesBadFile, WithAMessageNamingTheFile) {
    TempDir dir;
    const std::string file = dir.File("scan.pgm");
    WriteBytes(file, Text("P5 2 1 15\n") + Bytes{3, 16});
    try {
        TBitmap picture;
        LoadPictureByContent(file, picture);
        FAIL() << "loaded";
    } catch (const Error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            file + ": not a valid PBM/PGM/PPM picture: a sample is past maxval or not a number");
    }
}

// A PNG refused for a chunk before the pixel data gives libspng's reason
// for it, not the "non-recoverable state" of every call after it.
TEST(RefusesBadFile, PngWithLibspngsOwnReason) {
    const Bytes rows = Deflated(GreyRows(3, 2));
    Bytes badPlte = Chunk("PLTE", Bytes(6, 9));
    badPlte.back() ^= 1;
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"a palette with a bad checksum",
         kPngSignature + Ihdr(3, 2, 8, 3) + badPlte + Chunk("IDAT", rows) + Chunk("IEND", {}),
         "invalid chunk checksum"},
        {"an unknown critical chunk",
         kPngSignature + Ihdr(3, 2, 8, 0) + Chunk("ABCD", {1}) + Chunk("IDAT", rows) +
             Chunk("IEND", {}),
         "unknown critical chunk"},
        {"a second header",
         kPngSignature + Ihdr(3, 2, 8, 0) + Ihdr(3, 2, 8, 0) + Chunk("IDAT", rows) +
             Chunk("IEND", {}),
         "invalid chunk position"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.File("scan.png");
        WriteBytes(file, c.bytes);
        try {
            TBitmap picture;
            LoadPictureByContent(file, picture);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), file + ": not a valid PNG picture: " + c.reason)
                << c.name;
        }
    }
}

// A TIFF refused for its pixel data quotes libtiff's fatal error, not an
// error that libtiff reported earlier and went on from (a bad Orientation
// value while it read the directory).
TEST(RefusesBadFile, TiffWithLibtiffsFatalErrorNotAnEarlierOne) {
    const auto badOrientation = [](std::uint16_t compression, const Bytes& strip) {
        auto fields =
            With(Fields(3, 2, 8, 1, 1, static_cast<std::uint32_t>(strip.size())), 259, compression);
        fields.insert(fields.begin() + 6, Entry{274, kShort, 9});  // Orientation, after 273
        return Tiff(fields, strip);
    };
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"LZW codes past its table", badOrientation(5, Bytes(6, 0xFF)),
         "Using code not yet in table"},
        {"PackBits that ends early", badOrientation(32773, {1, 1, 2}),
         "Not enough data for scanline 0"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.File("scan.tif");
        WriteBytes(file, c.bytes);
        try {
            TBitmap picture;
            LoadPictureByContent(file, picture);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), file + ": not a valid TIFF picture: " + c.reason)
                << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Netpbm files whose outcome the format leaves to readers, and our choice.

TEST(ReadsNetpbm, AsNetpbmAllows) {
    const struct {
        const char* name;
        std::string text;
        int width;
        std::vector<std::uint8_t> greys;  // the blue byte of each pixel, top first
    } cases[] = {
        {"comments anywhere in the header", "P2#a\n# b\n2#c\n#d\n1 # e\n255#f\n7 9", 2, {7, 9}},
        {"tabs, carriage returns and form feeds", "P2\t2\r\n1\f255\v7\t9\r\n", 2, {7, 9}},
        {"plain bits need no space between them", "P1\n3 2\n101\n010", 3, {0, 255, 0, 255, 0, 255}},
        {"raw bits ignore the padding bits", std::string("P4 3 1\n") + '\xBF', 3, {0, 255, 0}},
        {"a second picture after the first is not read", "P2 1 1 255\n5\nP2 1 1 255\n6\n", 1, {5}},
        {"maxval 1 is black and white", "P2 2 1 1\n0 1\n", 2, {0, 255}},
        {"samples round to the nearest level", "P2 3 1 3\n1 2 3\n", 3, {85, 170, 255}},
        {"16-bit samples round too", std::string("P5 1 1 65535\n") + '\x80' + '\x80', 1, {128}},
        {"the last sample may end the file", "P3 1 1 255\n1 2 3", 1, {3}},
    };
    for (const auto& c : cases) {
        TBitmap picture;
        const Outcome outcome = Load(Text(c.text), picture);
        ASSERT_TRUE(outcome.loaded) << c.name << ": " << outcome.message;
        EXPECT_EQ(picture.Width(), c.width) << c.name;
        EXPECT_EQ(Blues(picture), c.greys) << c.name;
    }
}

// A TIFF file without the photometric, which it must have: a bilevel one is
// read as fax files are, white on zero; deeper greys as libtiff guesses,
// black on zero.
TEST(ReadsTiff, WithoutAPhotometricAsOurChoice) {
    const struct {
        const char* name;
        std::uint16_t bits;
        Bytes strip;
        std::vector<std::uint8_t> greys;
    } cases[] = {
        {"bilevel", 1, {0b01000000, 0b10000000}, {255, 0, 255, 0, 255, 255}},
        {"8-bit grey", 8, {0, 200, 255, 3, 0, 0}, {0, 200, 255, 3, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::uint32_t bytes = static_cast<std::uint32_t>(c.strip.size());
        TBitmap picture;
        const Outcome outcome =
            Load(Tiff(Without(Fields(3, 2, c.bits, 1, 0, bytes), 262), c.strip), picture);
        ASSERT_TRUE(outcome.loaded) << c.name << ": " << outcome.message;
        EXPECT_EQ(Blues(picture), c.greys) << c.name;
    }
}

// ---------------------------------------------------------------------------
// A limit raised past 4 GiB lets each reader make a raster of more than
// 4 GiB (untouched zero pages); the file then fails for its missing data,
// proof that no size was cut to 32 bits on the way.

TEST(RasterLimit, PastFourGibibytesEachReaderMakesTheRaster) {
    const Limit raised(std::size_t{6} << 30);
    const Bytes rows = Deflated(GreyRows(3, 2));
    const struct {
        const char* name;
        Bytes bytes;
        Reason reason;
    } cases[] = {
        {"PGM of 70000 squared", Text("P5 70000 70000 255\n") + Bytes(64, 1),
         Reason::ShortPixelData},
        {"PNG of 70000 squared", Png(Ihdr(70000, 70000, 8, 0), rows), Reason::Png},
        // PackBits: an uncompressed strip this short is refused before the
        // raster is made.
        {"TIFF of 70000 squared",
         Tiff(With(Fields(70000, 70000, 8, 1, 1, 6), 259, 32773), Bytes(6, 7)), Reason::Tiff},
    };
    for (const auto& c : cases) {
        TBitmap picture;
        const Outcome outcome = Load(c.bytes, picture);
        EXPECT_EQ(outcome.reason, c.reason) << c.name << ": " << outcome.message;
    }
}

}  // namespace
}  // namespace platform
