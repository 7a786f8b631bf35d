/*
 * Checks what TBitmap::SaveToFile leaves on disk. Rasters are filled in memory, or loaded from BMP
 * files put together field by field, then saved into a temporary folder and compared byte for byte
 * with an independently built file, or read again and compared with the first reading. The later
 * tests look at the folder instead: permissions, links, failed saves and leftover files. Some
 * tests change state that the whole process shares (pixel memory limit, umask, file size limit,
 * signal handler) and put it back, so they must not run side by side in one process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "support/BmpBuilder.h"
#include "support/RasterRows.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A raster whose bytes are all distinct from their neighbours, padding
// included, so a row written in the wrong place or order shows.
TBitmap Filled(int width, int height, TPixelFormat format) {
    TBitmap bitmap;
    bitmap.SetSize(width, height, format);
    // Bytes run from 1 to 250 and then start again at 1. None is zero, so raster padding that
    // leaked into a file would differ from the zeros expected there.
    int value = 0;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < bitmap.RowBytes(); ++i)
            bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(1 + value++ % 250);
    return bitmap;
}

// The rows as a file stores them: bottom first, the pixel bytes as the
// raster holds them and the padding zero.
Bytes BottomUp(const TBitmap& bitmap) {
    // Rounds up to whole bytes: 7 pixels of 4 bits are 28 bits, (28 + 7) / 8 = 4 bytes. The unused
    // half of that last byte counts as pixel data and is expected as the raster holds it.
    const std::size_t used =
        (static_cast<std::size_t>(bitmap.Width()) * BitsPerPixel(bitmap.PixelFormat()) + 7) / 8;
    Bytes out;
    // The counter must be signed, since the loop ends when it reaches -1.
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        out.insert(out.end(), row, row + used);
        // Tops the row up to RowBytes: 3 pixels of 24 bits use 9 bytes and get 3 zeros.
        out.resize(out.size() + bitmap.RowBytes() - used, 0);
    }
    return out;
}

// Entry i holds i, 3i, 255 - i and i % 2, each cut to a byte: entry 100 is 100, 44, 155, 0. The
// first value keeps up to 256 entries distinct, and the last is 1 in odd entries, so a writer that
// cleared the fourth byte would show.
std::vector<TRGBQuad> Table(std::size_t count) {
    std::vector<TRGBQuad> table;
    for (std::size_t i = 0; i < count; ++i)
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i),
                         static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 2)});
    return table;
}

// Picks the fields by name, so the file's order of blue, green, red, reserved does not rest on how
// TRGBQuad declares them.
std::vector<Quad> Quads(const std::vector<TRGBQuad>& table) {
    std::vector<Quad> quads;
    quads.reserve(table.size());
    for (const TRGBQuad& e : table) quads.push_back({e.blue, e.green, e.red, e.reserved});
    return quads;
}

// Saves into a folder of its own, so a test can call this without changing the folder whose
// listing it checks. The bytes are read before `dir` is destroyed.
Bytes SavedBytes(const TBitmap& bitmap) {
    TempDir dir;
    bitmap.SaveToFile(dir.File("saved.bmp"));
    return ReadBytes(dir.File("saved.bmp"));
}

// ---------------------------------------------------------------------------
// The bytes of the written file.

TEST(BmpWriter, TwentyFourBitFileHasTheDocumentedLayout) {
    // Compared with TestFiles.h's hand-written file: every width pads its
    // rows differently, and the padding is zero whatever the raster holds
    // there.
    for (int width : {1, 2, 3, 4, 5}) {
        // Rows of 3, 6, 9, 12 and 15 pixel bytes need 1, 2, 3, 0 and 1 bytes to reach a multiple
        // of four.
        const TBitmap bitmap = Filled(width, 3, pf24bit);
        Bytes pixels;
        // Bmp24 is given the pixels top row first and without padding, so this comparison does not
        // depend on BottomUp.
        for (int y = 0; y < 3; ++y)
            pixels.insert(pixels.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * width);
        EXPECT_EQ(SavedBytes(bitmap), Bmp24(width, 3, pixels)) << width << " pixels wide";
    }
}

TEST(BmpWriter, TwentyFourBitFileKeepsTheResolution) {
    TBitmap bitmap = Filled(2, 1, pf24bit);
    // The negative value shows that the sign survives the trip into the header.
    bitmap.SetResolution(2835, -3780);
    const Bytes saved = SavedBytes(bitmap);
    // 14 bytes of file header, 40 of info header and one row of 6 bytes padded to 8. A shorter
    // file must stop the test here, because the slices below would run past its end.
    ASSERT_EQ(saved.size(), 54u + 8u);
    // The info header starts at byte 14 and has the two resolutions at its bytes 24 and 28, so
    // they lie at 38 and 42 in the file, lowest byte first.
    const Bytes x(saved.begin() + 38, saved.begin() + 42);
    const Bytes y(saved.begin() + 42, saved.begin() + 46);
    EXPECT_EQ(x, (Bytes{0x13, 0x0B, 0x00, 0x00}));  // 2835
    EXPECT_EQ(y, (Bytes{0x3C, 0xF1, 0xFF, 0xFF}));  // -3780
}

// Each form compared with the same file built field by field.
TEST(BmpWriter, EachFormHasItsHeaderTableAndMasks) {
    // The fields up to `masks` set up the raster; `expected` is the file that it must produce. A
    // tableSize of 0 means no colour table.
    struct Case {
        const char* name;
        TPixelFormat format;
        int width;
        std::size_t tableSize;
        bool core;
        ColourMasks masks;
        BmpFile expected;  // pixels and imageSize are filled in
    };
    auto file = [](std::uint32_t header, int width, int bits) {
        BmpFile f;
        f.headerSize = header;
        f.width = width;
        // Must agree with the height that the loop below passes to Filled.
        f.height = 2;
        f.bitCount = static_cast<std::uint16_t>(bits);
        return f;
    };
    std::vector<Case> cases;
    // Full tables and partly filled ones: 5 of 16 and 3 of 256 entries must be written as they
    // are, not filled up.
    for (const auto& [format, bits, entries] :
         {std::tuple{pf1bit, 1, std::size_t{2}}, std::tuple{pf4bit, 4, std::size_t{16}},
          std::tuple{pf4bit, 4, std::size_t{5}}, std::tuple{pf8bit, 8, std::size_t{256}},
          std::tuple{pf8bit, 8, std::size_t{3}}}) {
        Case c{"palette", format, 7, entries, false, {}, file(kInfoHeader, 7, bits)};
        // The count is expected even for a full table: 256 entries give 256, not the 0 that the
        // format also allows.
        c.expected.coloursUsed = static_cast<std::uint32_t>(entries);
        c.expected.palette = Quads(Table(entries));
        cases.push_back(c);
    }
    // A core header has no field for the number of colours, so its table always has the full 2, 16
    // or 256 entries.
    for (const auto& [format, bits] :
         {std::pair{pf1bit, 1}, std::pair{pf4bit, 4}, std::pair{pf8bit, 8}}) {
        Case c{"core palette",
               format,
               5,
               std::size_t{1} << bits,
               true,
               {},
               file(kCoreHeader, 5, bits)};
        c.expected.palette = Quads(Table(c.tableSize));
        for (Quad& q : c.expected.palette) q[3] = 0;  // RGBTRIPLE has no fourth byte
        cases.push_back(c);
    }
    cases.push_back({"core 24-bit", pf24bit, 3, 0, true, {}, file(kCoreHeader, 3, 24)});
    // Five bits each for red, green and blue is what a plain 16-bit file implies, so the expected
    // file keeps the default compression and sets no masks. The 32-bit case below works the same
    // way with eight bits each.
    cases.push_back({"16-bit default masks",
                     pf16bit,
                     3,
                     0,
                     false,
                     {0x7C00, 0x03E0, 0x001F},
                     file(kInfoHeader, 3, 16)});
    cases.push_back({"32-bit default masks",
                     pf32bit,
                     3,
                     0,
                     false,
                     {0xFF0000, 0xFF00, 0xFF},
                     file(kInfoHeader, 3, 32)});
    {
        // Green has six bits here, which a plain 16-bit file cannot express, so the masks must be
        // written out.
        Case c{"16-bit bit fields",     pf16bit, 3, 0, false, {0xF800, 0x07E0, 0x001F},
               file(kInfoHeader, 3, 16)};
        c.expected.compression = kBitfields;
        c.expected.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back(c);
    }
    {
        // Red and blue have changed places against the default, so leaving out the masks would
        // swap the colours.
        Case c{"32-bit bit fields",     pf32bit, 3, 0, false, {0xFF, 0xFF00, 0xFF0000},
               file(kInfoHeader, 3, 32)};
        c.expected.compression = kBitfields;
        c.expected.masks = {0xFF, 0xFF00, 0xFF0000};
        cases.push_back(c);
    }

    for (Case& c : cases) {
        TBitmap bitmap = Filled(c.width, 2, c.format);
        bitmap.SetColourTable(Table(c.tableSize));
        bitmap.SetMasks(c.masks);
        bitmap.SetCoreHeader(c.core);
        c.expected.pixels = BottomUp(bitmap);
        // The size includes padding: 7 pixels of 8 bits make rows of 8 bytes, 16 for both rows. A
        // core header has no such field.
        if (!c.core) c.expected.imageSize = static_cast<std::uint32_t>(c.expected.pixels.size());
        EXPECT_EQ(SavedBytes(bitmap), c.expected.Build())
            << c.name << ", " << BitsPerPixel(c.format) << " bits";
    }
}

TEST(BmpWriter, DeviceKindIsWrittenAsTwentyFourBit) {
    TBitmap device;
    device.SetSize(3, 2, pfDevice);
    Bytes pixels;  // blue, green, red, top row first
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = device.ScanLine(y) + 4 * x;
            // The top row gets 1 to 9 and the bottom row 11 to 19, so swapped channels, pixels or
            // rows all show.
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(10 * y + 3 * x + i + 1);
            p[3] = 0xAA;  // the unused byte must not reach the file
            pixels.insert(pixels.end(), p, p + 3);
        }
    }
    // The comparison covers the header's resolution fields, and Bmp24 is given no resolution, so
    // the raster's is set to zero.
    device.SetResolution(0, 0);
    EXPECT_EQ(SavedBytes(device), Bmp24(3, 2, pixels));
}

TEST(BmpWriter, EmptyRasterWritesZeroBytesOverAnyFile) {
    TempDir dir;
    const std::string name = dir.File("empty.bmp");
    // Old content shows that an empty raster really replaces the file instead of leaving it alone.
    WriteBytes(name, {1, 2, 3});
    TBitmap().SaveToFile(name);
    EXPECT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"empty.bmp"});
}

// A raster allowed by a raised memory limit but past 4 GiB has no BMP form:
// its size fields would wrap. Nothing is written, an old file stays.
TEST(BmpWriter, APictureTooBigForTheFileFormatIsRefused) {
    const std::size_t limit = MaxPixelBytes();
    // 40000 pixels take 120000 bytes a row, and 36000 rows make 4320000000 bytes: more than 2^32 =
    // 4294967296, less than the 6 GiB allowed here.
    SetMaxPixelBytes(std::size_t{6} << 30);
    TBitmap huge;
    huge.SetSize(40000, 36000, pf24bit);  // 4.3 GB of untouched zero pages
    // Only SetSize needs the raised limit; other tests share it, so it goes back at once.
    SetMaxPixelBytes(limit);
    TempDir dir;
    const std::string name = dir.File("huge.bmp");
    WriteBytes(name, {1, 2, 3});
    try {
        huge.SaveToFile(name);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.reason(), Reason::TooLarge);
    }
    EXPECT_EQ(ReadBytes(name), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"huge.bmp"});
}

// ---------------------------------------------------------------------------
// Read, write, read: the second reading equals the first.

TEST(BmpWriter, RoundTripKeepsPixelsDepthTableResolutionAndForm) {
    struct Case {
        const char* name;
        BmpFile file;
    };
    // Builds an input file with a full palette for up to 8 bits. A negative height marks a
    // top-down file, and a core header cannot hold a resolution, so it gets 0.
    auto make = [](std::uint32_t header, int width, int height, int bits) {
        BmpFile f;
        f.headerSize = header;
        f.width = width;
        f.height = height;
        f.bitCount = static_cast<std::uint16_t>(bits);
        f.xPelsPerMeter = header == kCoreHeader ? 0 : 3780;
        f.yPelsPerMeter = header == kCoreHeader ? 0 : 2835;
        if (bits <= 8) f.palette = DistinctPalette(std::size_t{1} << bits);
        // Rows are made without padding: 9 pixels of 1 bit take (9 + 7) / 8 = 2 bytes.
        Rows rows(height < 0 ? -height : height,
                  Bytes((static_cast<std::size_t>(width) * bits + 7) / 8));
        // Steps of 7 modulo 256 pass through all 256 values before one repeats, so neighbouring
        // bytes and rows differ.
        int value = 0;
        for (Bytes& row : rows)
            for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(value++ * 7 + 1);
        f.pixels = FileRows(rows);
        return f;
    };
    std::vector<Case> cases = {
        {"core 1-bit", make(kCoreHeader, 9, 3, 1)},
        {"core 4-bit", make(kCoreHeader, 5, 3, 4)},
        {"core 8-bit", make(kCoreHeader, 5, 3, 8)},
        {"core 24-bit", make(kCoreHeader, 5, 3, 24)},
        {"info 1-bit", make(kInfoHeader, 9, 3, 1)},
        {"info 4-bit", make(kInfoHeader, 5, 3, 4)},
        {"info 8-bit", make(kInfoHeader, 5, 3, 8)},
        {"info 16-bit", make(kInfoHeader, 5, 3, 16)},
        {"info 24-bit", make(kInfoHeader, 5, 3, 24)},
        {"info 32-bit", make(kInfoHeader, 5, 3, 32)},
        {"top-down 24-bit", make(kInfoHeader, 5, -3, 24)},
        {"top-down 8-bit", make(kV5Header, 5, -3, 8)},
        {"v5 24-bit", make(kV5Header, 5, 3, 24)},
    };
    {
        Case c{"8-bit, 7 colours", make(kInfoHeader, 5, 3, 8)};
        // Must equal the palette's length. Pixel bytes such as 8 lie past the last index, 6; the
        // test asks only that both readings agree.
        c.file.coloursUsed = 7;
        c.file.palette.resize(7);
        cases.push_back(c);
    }
    {
        Case c{"16-bit bit fields", make(kInfoHeader, 5, 3, 16)};
        c.file.compression = kBitfields;
        c.file.masks = {0xF800, 0x07E0, 0x001F};
        cases.push_back(c);
    }
    {
        // A v4 header holds the masks itself, while the saved file has a 40-byte header, so the
        // masks have to survive a change of place.
        Case c{"v4 32-bit bit fields", make(kV4Header, 5, 3, 32)};
        c.file.compression = kBitfields;
        c.file.masks = {0xFF, 0xFF00, 0xFF0000, 0};
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("in.bmp"), c.file.Build());
        TBitmap first;
        first.LoadFromFile(dir.File("in.bmp"));
        first.SaveToFile(dir.File("out.bmp"));
        TBitmap second;
        second.LoadFromFile(dir.File("out.bmp"));

        const Bytes out = ReadBytes(dir.File("out.bmp"));
        // 14 bytes of file header and 12 of core header are the least a file can have; the lookups
        // at 14 and 25 need them.
        ASSERT_GE(out.size(), 26u) << c.name;
        const bool core = c.file.headerSize == kCoreHeader;
        // Byte 14 is the low byte of the header size. Files read with a v4 or v5 header are also
        // written with the 40-byte one.
        EXPECT_EQ(out[14], core ? 12 : 40) << c.name;
        if (!core) {
            // Byte 25 is the top byte of the 32-bit height at 22 to 25, and 0x80 or more there
            // means a negative number. Top-down input must come out bottom-up.
            EXPECT_LT(out[25], 0x80) << c.name << ": height written negative";
        }

        EXPECT_EQ(second.Width(), first.Width()) << c.name;
        EXPECT_EQ(second.Height(), first.Height()) << c.name;
        EXPECT_EQ(second.PixelFormat(), first.PixelFormat()) << c.name;
        EXPECT_EQ(ScanLinesOf(second), ScanLinesOf(first)) << c.name;
        EXPECT_EQ(second.ColourTable(), first.ColourTable()) << c.name;
        EXPECT_EQ(second.Masks(), first.Masks()) << c.name;
        EXPECT_EQ(second.XPelsPerMeter(), first.XPelsPerMeter()) << c.name;
        EXPECT_EQ(second.YPelsPerMeter(), first.YPelsPerMeter()) << c.name;
        EXPECT_EQ(second.CoreHeader(), core) << c.name;
    }
}

TEST(BmpWriter, RunLengthPictureComesBackAsTwentyFourBitWithItsColours) {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bitCount = 8;
    f.compression = kRle8;
    f.palette = DistinctPalette(4);
    f.coloursUsed = 4;
    // In order: two pixels of colour 1, end of row, three literal pixels 3, 2, 1 with a zero that
    // makes their count even, end of picture. Rows come bottom first, and the first one stops a
    // pixel short.
    f.pixels = {0x02, 0x01, 0x00, 0x00, 0x00, 0x03, 0x03, 0x02, 0x01, 0x00, 0x00, 0x01};
    TempDir dir;
    WriteBytes(dir.File("rle.bmp"), f.Build());
    TBitmap device;
    device.LoadFromFile(dir.File("rle.bmp"));
    device.SaveToFile(dir.File("out.bmp"));
    TBitmap saved;
    saved.LoadFromFile(dir.File("out.bmp"));

    ASSERT_EQ(saved.PixelFormat(), pf24bit);
    // Bottom row: 1, 1, never written; top row: 3, 2, 1.
    const auto colour = [&](int index) {
        const Quad& q = f.palette[index];
        return Bytes{q[0], q[1], q[2]};
    };
    // The skipped pixel is expected black, whatever palette entry 0 holds.
    const Bytes black{0, 0, 0};
    Bytes top = colour(3), bottom = colour(1);
    for (const Bytes& c : {colour(2), colour(1)}) top.insert(top.end(), c.begin(), c.end());
    for (const Bytes& c : {colour(1), black}) bottom.insert(bottom.end(), c.begin(), c.end());
    // 9 pixel bytes are padded to a 12-byte row.
    top.resize(12, 0);
    bottom.resize(12, 0);
    EXPECT_EQ(ScanLinesOf(saved), (Rows{top, bottom}));
}

// ---------------------------------------------------------------------------
// Replacing files safely.

TEST(BmpWriter, ReplacingAFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string name = dir.File("picture.bmp");
    WriteBytes(name, Bytes(100, 0x77));
    // 0640 is not what a new file gets under the common umask 022, which is 0644, so a mode that
    // was not carried over shows.
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);

    const TBitmap bitmap = Filled(4, 4, pf24bit);
    bitmap.SaveToFile(name);

    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(name), SavedBytes(bitmap));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"picture.bmp"});
}

TEST(BmpWriter, NewFileGetsReadWriteForAllLessTheUmask) {
    TempDir dir;
    // The umask belongs to the process, so it is put back straight after the save. 0666 less 002
    // gives 0664.
    const mode_t old = ::umask(002);
    Filled(1, 1, pf24bit).SaveToFile(dir.File("new.bmp"));
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("new.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST(BmpWriter, SavingOntoALinkReplacesTheFileItPointsTo) {
    TempDir dir;
    WriteBytes(dir.File("real.bmp"), Bytes(10, 1));
    // The target is relative and is resolved from the link's folder, not from the current
    // directory.
    fs::create_symlink("real.bmp", dir.Path() / "link.bmp");
    const TBitmap bitmap = Filled(2, 2, pf24bit);
    bitmap.SaveToFile(dir.File("link.bmp"));
    // A new file renamed onto the link's own name would have replaced the link with a regular
    // file.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.bmp"));
    EXPECT_EQ(ReadBytes(dir.File("real.bmp")), SavedBytes(bitmap));
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"link.bmp", "real.bmp"}));
}

// The create error, with the system's reason for `error` after it.
void ExpectCannotCreate(const TBitmap& bitmap, const std::string& name, int error) {
    try {
        bitmap.SaveToFile(name);
        // Records the failure and goes on, so the caller still checks what the save did to the
        // folder.
        ADD_FAILURE() << name << " was written";
    } catch (const Error& e) {
        EXPECT_EQ(e.reason(), Reason::CannotCreate) << name;
        EXPECT_EQ(e.systemError(), error) << name;
        // Compares the whole text, with the name exactly as the caller passed it.
        EXPECT_EQ(std::string(e.what()),
                  "ファイル " + name + " を作成できません: " + std::strerror(error));
    }
}

TEST(BmpWriter, FileThatCannotBeCreatedRaisesTheErrorAndTouchesNothing) {
    TempDir dir;
    fs::create_directory(dir.Path() / "folder");
    WriteBytes(dir.File("folder/inside.bmp"), {9, 9});
    const auto before = Listing(dir.Path());
    const TBitmap bitmap = Filled(3, 3, pf24bit);

    ExpectCannotCreate(bitmap, dir.File("missing/picture.bmp"), ENOENT);
    ExpectCannotCreate(bitmap, dir.File("folder"), EISDIR);
    ExpectCannotCreate(bitmap, dir.File("folder/"), EISDIR);
    // Here a regular file stands where the path needs a folder.
    ExpectCannotCreate(bitmap, dir.File("folder/inside.bmp/x.bmp"), ENOTDIR);
    // An empty raster has no bytes to write, yet must report the same error.
    ExpectCannotCreate(TBitmap(), dir.File("folder"), EISDIR);

    EXPECT_EQ(Listing(dir.Path()), before);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "folder"));
    EXPECT_EQ(Listing(dir.Path() / "folder"), std::set<std::string>{"inside.bmp"});
}

TEST(BmpWriter, ReadOnlyFolderKeepsItsFile) {
    TempDir dir;
    const fs::path folder = dir.Path() / "read-only";
    fs::create_directory(folder);
    const std::string name = (folder / "picture.bmp").string();
    WriteBytes(name, {1, 2, 3});
    // Without write permission on the folder, no entry can be added, renamed or deleted in it. The
    // mode is put back on both ways out so that the folder can be cleared.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    // The superuser writes into read-only folders; there is nothing to test.
    if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "running with rights that write into a read-only folder (root?)";
    }

    ExpectCannotCreate(Filled(2, 2, pf24bit), name, EACCES);
    EXPECT_EQ(ReadBytes(name), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(folder), std::set<std::string>{"picture.bmp"});
    ::chmod(folder.c_str(), 0755);
}

// A disk that fills up half-way: the file size limit makes the writes fail.
TEST(BmpWriter, WriteErrorLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string name = dir.File("picture.bmp");
    WriteBytes(name, Bytes(50, 0x31));

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, so this
    // must come before the limit is lowered.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 200 rows of 600 bytes and 54 of headers make 120054 bytes, far beyond 4096. The limit is
    // lifted directly afterwards because it applies to every file the process writes.
    ExpectCannotCreate(Filled(200, 200, pf24bit), name, EFBIG);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadBytes(name), Bytes(50, 0x31));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"picture.bmp"});
}

}  // namespace
}  // namespace platform
