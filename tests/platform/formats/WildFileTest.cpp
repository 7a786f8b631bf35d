// Files as they come from the wild (make_wild_fixtures.py): TIFF files cut
// short, which keep the bands before the cut and show the rest black;
// damaged ones and ones that hold no row, refused with libtiff's reason;
// every TIFF Orientation, against the pictures Pillow shows; a PNG whose
// pixels use entries past its palette.

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/Error.h"
#include "platform/system/MemoryLimit.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using testing_support::DataFile;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

std::string Wild(const std::string& name) {
    return DataFile("wild/" + name);
}

TBitmap Reference(const std::string& name) {
    TBitmap reference;
    reference.LoadFromFile(Wild("ref-" + name + ".bmp"));
    return To24Bit(reference);
}

std::vector<std::uint8_t> RowOf(const TBitmap& picture24, int y) {
    const std::uint8_t* row = picture24.ScanLine(y);
    return {row, row + 3 * picture24.Width()};
}

// ---------------------------------------------------------------------------

struct CutFile {
    const char* file;
    const char* reference;
    int keptRows;  // before the band whose data the file lacks
};

std::ostream& operator<<(std::ostream& out, const CutFile& c) {
    return out << c.file;
}

class ReadsCutTiff : public testing::TestWithParam<CutFile> {};

TEST_P(ReadsCutTiff, KeepingTheBandsBeforeTheCutAndTheRestBlack) {
    const CutFile& c = GetParam();
    TBitmap read;
    LoadPictureByContent(Wild(c.file), read);
    const TBitmap picture = To24Bit(read);
    const TBitmap reference = Reference(c.reference);
    ASSERT_EQ(picture.Width(), reference.Width());
    ASSERT_EQ(picture.Height(), reference.Height());
    EXPECT_EQ(read.MissingRows(), picture.Height() - c.keptRows);
    const std::vector<std::uint8_t> black(3 * picture.Width(), 0);
    for (int y = 0; y < picture.Height(); ++y) {
        if (y < c.keptRows)
            EXPECT_EQ(RowOf(picture, y), RowOf(reference, y)) << "row " << y;
        else
            EXPECT_EQ(RowOf(picture, y), black) << "row " << y;
    }
}

const CutFile kCutFiles[] = {
    // Three rows of tiles of 16; the last row lacks its second tile.
    {"tiff-cut-tiled.tif", "wild-colour", 32},
    // Strips of 8 rows in three planes; blue lacks its third strip.
    {"tiff-cut-separate.tif", "wild-colour", 16},
    // G4 in strips of 8 rows; the fourth is cut.
    {"tiff-cut-g4-strips.tif", "wild-bw", 24},
};

INSTANTIATE_TEST_SUITE_P(Wild, ReadsCutTiff, testing::ValuesIn(kCutFiles), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Keeps MaxPixelBytes() at a value for one test.
class Limit {
public:
    explicit Limit(std::size_t bytes) : saved_(MaxPixelBytes()) { SetMaxPixelBytes(bytes); }
    ~Limit() { SetMaxPixelBytes(saved_); }

private:
    std::size_t saved_;
};

// The peak of resident memory of this process, in bytes.
std::size_t PeakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::size_t kib = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) break;
    std::fclose(status);
    return kib << 10;
}

// Each refusal names the file and gives libtiff's fatal reason, not a
// warning before it.
TEST(RefusesWildTiff, WithLibtiffsFatalReason) {
    // The raster of the largest, 20000 x 20000 at 24 bits, is made.
    const Limit raised(std::size_t{8} << 30);
    const struct {
        const char* file;
        const char* reason;  // the start of libtiff's words
    } cases[] = {
        // One strip of G4, cut: no row is known to be right.
        {"tiff-cut-g4-one-strip.tif",
         "the file ends at 142 bytes, before the data of its first strip: not one row is there"},
        // The decoder reports a bad code word and goes on; we do not.
        {"tiff-damaged-g4.tif", "Bad code word at line 42 of strip 0"},
        // 20000 x 20000 16-bit RGBA in four planes, and 186 bytes: the
        // strips past the end, or of 10 bytes each.
        {"tiff-no-pixel-data.tif",
         "the file ends at 186 bytes, before the data of its first strip: not one row is there"},
        {"tiff-short-strips.tif", "strip 0 holds 10 bytes of the 800000000 its pixels take"},
    };
    for (const auto& c : cases) {
        const std::string file = Wild(c.file);
        TBitmap picture;
        try {
            LoadPictureByContent(file, picture);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::Tiff) << c.file;
            const std::string start = file + ": not a valid TIFF picture: " + c.reason;
            EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start) << e.what();
        }
        EXPECT_TRUE(picture.Empty()) << c.file;
    }
}

// A file that holds no row fails before its declared size costs memory: in
// a child, so that the peak measured is this read's.
TEST(RefusesWildTiff, WithoutPixelDataBeforeTouchingItsDeclaredSize) {
    const Limit raised(std::size_t{8} << 30);
    for (const char* name : {"tiff-no-pixel-data.tif", "tiff-short-strips.tif"}) {
        const testing_support::ChildEnd end = testing_support::RunInChild([name] {
            const std::size_t before = PeakResidentBytes();
            TBitmap picture;
            try {
                LoadPictureByContent(Wild(name), picture);
                return 2;
            } catch (const Error& e) {
                if (e.reason() != Reason::Tiff) return 3;
            }
            return PeakResidentBytes() - before < (std::size_t{64} << 20) ? 0 : 1;
        });
        EXPECT_EQ(end.exitCode, 0) << name << ": " << end.Describe()
                                   << " (1: 64 MiB or more touched, 2: loaded, 3: other reason)";
    }
}

// ---------------------------------------------------------------------------

struct OrientedFile {
    std::string kind;
    int orientation;
};

std::ostream& operator<<(std::ostream& out, const OrientedFile& c) {
    return out << c.kind << " " << c.orientation;
}

class ReadsOrientedTiff : public testing::TestWithParam<OrientedFile> {};

// Each file stores its picture turned against its Orientation; read, it
// shows the picture Pillow shows, in the raster its route gives.
TEST_P(ReadsOrientedTiff, TurnedAsItsOrientationSays) {
    const OrientedFile& c = GetParam();
    const std::string file =
        "tiff-oriented-" + c.kind + "-" + std::to_string(c.orientation) + ".tif";
    TBitmap read;
    LoadPictureByContent(Wild(file), read);
    const TBitmap picture = To24Bit(read);
    const TBitmap reference = Reference("oriented-" + c.kind);
    ASSERT_EQ(picture.Width(), reference.Width());
    ASSERT_EQ(picture.Height(), reference.Height());
    for (int y = 0; y < picture.Height(); ++y)
        EXPECT_EQ(RowOf(picture, y), RowOf(reference, y)) << "row " << y;
}

std::vector<OrientedFile> OrientedFiles() {
    std::vector<OrientedFile> files;
    // 1-bit G4 (of two sizes: its rows turn in groups of eight), 8-bit grey
    // and RGB strips row by row; a palette through libtiff's RGBA interface.
    for (const char* kind : {"bw-g4", "bw-g4-wide", "grey", "rgb", "palette"})
        for (int orientation = 1; orientation <= 8; ++orientation)
            files.push_back({kind, orientation});
    return files;
}

INSTANTIATE_TEST_SUITE_P(Wild, ReadsOrientedTiff, testing::ValuesIn(OrientedFiles()),
                         [](const auto& info) {
                             std::string name =
                                 info.param.kind + "_" + std::to_string(info.param.orientation);
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A quarter turn turns the resolution with the picture.
TEST(ReadsOrientedTiff, TurnsTheResolutionWithAQuarterTurn) {
    TempDir dir;
    const std::string file = dir.File("turned.tif");
    WriteBytes(file, ReadBytes(Wild("tiff-oriented-rgb-6.tif")));
    const std::string command = "tiffset -s 282 100.0 " + file + " && tiffset -s 283 300.0 " +
                                file + " && tiffset -s 296 2 " + file;
    ASSERT_EQ(std::system(command.c_str()), 0);
    TBitmap picture;
    LoadPictureByContent(file, picture);
    EXPECT_EQ(picture.XPelsPerMeter(), 11811);  // 300 dpi across the picture as seen
    EXPECT_EQ(picture.YPelsPerMeter(), 3937);   // 100 dpi down it
}

// ---------------------------------------------------------------------------

// Pixels using entries past a palette of two: the table holds every entry
// of 8 bits, those past the palette black, so a BMP written from it is
// valid and shows the same picture.
TEST(ReadsPngPastItsPalette, WithTheTablePaddedBlack) {
    TBitmap picture;
    LoadPictureByContent(Wild("png-index-past-palette.png"), picture);
    ASSERT_EQ(picture.PixelFormat(), pf8bit);
    ASSERT_EQ(picture.ColourTable().size(), 256u);
    for (std::size_t i = 2; i < 256; ++i) {
        const TRGBQuad e = picture.ColourTable()[i];
        EXPECT_EQ(e.blue | e.green | e.red, 0) << "entry " << i;
    }
    const TBitmap reference = Reference("index-past-palette");
    const TBitmap read24 = To24Bit(picture);
    for (int y = 0; y < picture.Height(); ++y)
        EXPECT_EQ(RowOf(read24, y), RowOf(reference, y)) << "row " << y;

    TempDir dir;
    const std::string written = dir.File("written.bmp");
    picture.SaveToFile(written);
    const std::vector<std::uint8_t> bmp = ReadBytes(written);
    ASSERT_GE(bmp.size(), 54u);
    const std::uint32_t colours = bmp[46] | bmp[47] << 8 | bmp[48] << 16 | bmp[49] << 24;
    EXPECT_TRUE(colours == 0 || colours >= 6) << colours << " colours for indices up to 5";
    TBitmap again;
    again.LoadFromFile(written);
    const TBitmap again24 = To24Bit(again);
    for (int y = 0; y < picture.Height(); ++y)
        EXPECT_EQ(RowOf(again24, y), RowOf(reference, y)) << "row " << y;
}

}  // namespace
}  // namespace platform
