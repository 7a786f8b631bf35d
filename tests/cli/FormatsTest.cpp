// corvanel-thin's formats: every input read by its content, every output
// format by extension or --format, read back by Pillow and libtiff's
// tiffinfo; the threshold, fixed or Otsu's; the raster limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

namespace {

using cli_testing::Codecs;
using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RowsOfFile;
using cli_testing::RunShell;
using cli_testing::RunThin;
using testing_support::Bmp24;
using testing_support::DataFile;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

using Rows = std::vector<std::string>;

// What the program makes of a file: its exit status and the rows written.
struct Thinned {
    Outcome outcome;
    Rows rows;
};

Thinned ThinToBmp(const TempDir& dir, const std::string& input, const std::string& options = "") {
    const std::string output = dir.File("thinned.bmp");
    std::filesystem::remove(output);
    Thinned result{RunThin(dir, options + " " + Quote(input) + " " + Quote(output)), {}};
    result.rows = RowsOfFile(output);
    return result;
}

// A file of each format and variant the program reads, and the 24-bit BMP
// that shows the same picture (make_codec_fixtures.py writes both).
struct Input {
    const char* file;
    const char* reference;
};

const Input kInputs[] = {
    {"png-grey1.png", "bw"},
    {"png-grey1-interlaced.png", "bw"},
    {"png-grey2.png", "grey2"},
    {"png-grey2-interlaced.png", "grey2"},
    {"png-grey4.png", "grey4"},
    {"png-grey8.png", "grey"},
    {"png-grey8-interlaced.png", "grey"},
    {"png-grey16.png", "grey"},
    {"png-grey8-transparent.png", "grey-key"},
    {"png-grey-alpha8.png", "grey-alpha"},
    {"png-grey-alpha16.png", "grey-alpha"},
    {"png-palette1.png", "palette2"},
    {"png-palette2.png", "palette4"},
    {"png-palette4.png", "palette16"},
    {"png-palette8.png", "palette200"},
    {"png-palette8-interlaced.png", "palette200"},
    {"png-palette4-alpha.png", "palette16-alpha"},
    {"png-rgb8.png", "colour"},
    {"png-rgb8-interlaced.png", "colour"},
    {"png-rgb16.png", "colour"},
    {"png-rgb8-transparent.png", "colour-key"},
    {"png-rgba8.png", "rgba"},
    {"png-rgba16.png", "rgba"},
    {"png-rgba16-interlaced.png", "rgba"},
    {"tiff-bw-none-minisblack.tif", "bw"},
    {"tiff-bw-none-miniswhite.tif", "bw"},
    {"tiff-bw-packbits.tif", "bw"},
    {"tiff-bw-g3.tif", "bw"},
    {"tiff-bw-g3-1d.tif", "bw"},
    {"tiff-bw-g4.tif", "bw"},
    {"tiff-bw-g4-minisblack.tif", "bw"},
    {"tiff-bw-g4-bigendian.tif", "bw"},
    {"tiff-bw-lzw.tif", "bw"},
    {"tiff-bw-deflate.tif", "bw"},
    {"tiff-grey-lzw.tif", "grey"},
    {"tiff-grey-deflate.tif", "grey"},
    {"tiff-grey-miniswhite.tif", "grey"},
    {"tiff-rgb-none.tif", "colour"},
    {"tiff-rgb-lzw.tif", "colour"},
    {"tiff-rgb-deflate-bigendian.tif", "colour"},
    {"tiff-rgb-bigtiff.tif", "colour"},
    {"tiff-two-pages.tif", "colour"},
    {"tiff-rgb-tiled.tif", "colour"},
    {"tiff-rgb-separate.tif", "colour"},
    {"tiff-palette.tif", "palette16"},
    {"tiff-grey16.tif", "grey"},
    {"tiff-rgba.tif", "rgba"},
    {"tiff-rgb-jpeg.tif", "colour-jpeg"},
    {"pbm-raw.pbm", "bw"},
    {"pbm-plain.pbm", "bw"},
    {"pgm-raw.pgm", "grey"},
    {"pgm-plain.pgm", "grey"},
    {"pgm-raw-16bit.pgm", "grey"},
    {"pgm-plain-maxval15.pgm", "grey4"},
    {"ppm-raw.ppm", "colour"},
    {"ppm-plain.ppm", "colour"},
    {"ppm-raw-16bit.ppm", "colour"},
};

// Each format is recognised by its content (every file is also tried under
// a name that says nothing) and thinned as the same picture given as a
// 24-bit BMP; only the window's formats get the note on pictures that are
// not 24-bit.
TEST(CorvanelThinInputs, EachFormatThinsAsTheSamePictureAsA24BitBmp) {
    TempDir dir;
    std::map<std::string, Rows> expected;
    for (const Input& input : kInputs) {
        SCOPED_TRACE(input.file);
        auto [known, fresh] = expected.try_emplace(input.reference);
        if (fresh) {
            const Thinned reference =
                ThinToBmp(dir, Codecs("ref-" + std::string(input.reference) + ".bmp"));
            ASSERT_EQ(reference.outcome.status, 0) << reference.outcome.err;
            known->second = reference.rows;
        }
        const std::string unnamed = dir.File("scan");
        std::filesystem::copy_file(Codecs(input.file), unnamed,
                                   std::filesystem::copy_options::overwrite_existing);
        for (const std::string& file : {Codecs(input.file), unnamed}) {
            const Thinned thinned = ThinToBmp(dir, file);
            EXPECT_EQ(thinned.outcome.status, 0) << thinned.outcome.err;
            EXPECT_EQ(thinned.outcome.err, "");
            EXPECT_EQ(thinned.rows, known->second);
        }
    }
}

// A JPEG file goes through the window's reader whatever it is called, and
// a grey one keeps the window's note.
TEST(CorvanelThinInputs, JpegIsReadByContentUnderAnyName) {
    TempDir dir;
    const Thinned reference = ThinToBmp(dir, DataFile("colour-baseline.jpg"));
    ASSERT_EQ(reference.outcome.status, 0) << reference.outcome.err;
    ASSERT_FALSE(reference.rows.empty());
    for (const std::string name : {"scan.jpeg", "scan.jpe", "scan.JFIF", "scan", "scan.bmp"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(DataFile("colour-baseline.jpg"), dir.File(name));
        const Thinned thinned = ThinToBmp(dir, dir.File(name));
        EXPECT_EQ(thinned.outcome.status, 0) << thinned.outcome.err;
        EXPECT_EQ(thinned.rows, reference.rows);
    }
    const Thinned grey = ThinToBmp(dir, DataFile("grey.jpg"));
    EXPECT_EQ(grey.outcome.status, 0);
    EXPECT_NE(grey.outcome.err.find(DataFile("grey.jpg") + ": the picture is not a 24-bit bitmap"),
              std::string::npos)
        << grey.outcome.err;
}

// Content of no known format is named as such, whatever its name.
TEST(CorvanelThinInputs, UnknownContentIsNamedAsNotRecognised) {
    TempDir dir;
    for (const std::string name : {"notes.png", "notes.bmp", "notes.tif", "notes"}) {
        WriteBytes(dir.File(name), {'h', 'e', 'l', 'l', 'o', '\n'});
        const Thinned thinned = ThinToBmp(dir, dir.File(name));
        EXPECT_EQ(thinned.outcome.status, 1) << name;
        EXPECT_EQ(thinned.outcome.err, "corvanel-thin: " + dir.File(name) +
                                           ": format not recognised (not BMP, JPEG, PNG, TIFF "
                                           "or PBM/PGM/PPM)\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("thinned.bmp")));
    }
}

// Each output format, chosen by the extension or by --format, read back by
// Pillow as the same picture as the BMP the program writes by default.
TEST(CorvanelThinOutputs, EachFormatReadsBackAsTheBmpResult) {
    TempDir dir;
    const std::string colour = Codecs("png-rgb8.png");
    struct Case {
        std::string options;  // before INPUT
        std::string output;
        std::string pillow;  // format, mode and compression as Pillow reports them
    };
    const Case cases[] = {
        {"", "out.png", "PNG 1 -"},
        {"", "out.PNG", "PNG 1 -"},
        {"--no-thin", "out.png", "PNG RGB -"},
        {"", "out.pbm", "PPM 1 -"},
        {"", "out.tif", "TIFF 1 group4"},
        {"", "out.tiff", "TIFF 1 group4"},
        {"--no-thin", "out.tif", "TIFF RGB tiff_adobe_deflate"},
        {"", "out.bmp", "BMP RGB 0"},
        {"", "out.xyz", "BMP RGB 0"},
        {"", "out", "BMP RGB 0"},
        {"--format png", "out.bmp", "PNG 1 -"},
        {"--format=tiff", "out.png", "TIFF 1 group4"},
        {"--format pbm", "out.tif", "PPM 1 -"},
        {"--format bmp", "out.png", "BMP RGB 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " " + c.output);
        const std::string reference = dir.File("reference.bmp");
        const bool thin = c.options.find("--no-thin") == std::string::npos;
        ASSERT_EQ(RunThin(dir, (thin ? "" : "--no-thin ") + Quote(colour) + " " + Quote(reference))
                      .status,
                  0);
        const std::string output = dir.File(c.output);
        const Outcome outcome = RunThin(dir, c.options + " " + Quote(colour) + " " + Quote(output));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const Outcome readBack =
            RunShell(dir, Quote(CORVANEL_PILLOW_PYTHON) + " " + Quote(CORVANEL_READ_BACK) + " " +
                              Quote(output) + " " + Quote(reference));
        EXPECT_EQ(readBack.out, c.pillow + "\n") << readBack.err;
        EXPECT_EQ(readBack.status, 0) << "Pillow reads other pixels";
        if (c.pillow.rfind("TIFF 1", 0) == 0) {
            const Outcome info = RunShell(dir, Quote(CORVANEL_TIFFINFO) + " " + Quote(output));
            EXPECT_NE(info.out.find("Compression Scheme: CCITT Group 4"), std::string::npos)
                << info.out;
        }
        std::filesystem::remove(output);
    }
}

// A PNG whose pixels use entries past its palette of two, written as it is:
// an 8-bit BMP whose colour table covers every index (the missing entries
// black), which Pillow reads as the picture.
TEST(CorvanelThinOutputs, PaletteBmpOfAPngPastItsPaletteIsValid) {
    TempDir dir;
    const std::string output = dir.File("out.bmp");
    const Outcome outcome = RunThin(
        dir, "--no-thin " + Quote(testing_support::DataFile("wild/png-index-past-palette.png")) +
                 " " + Quote(output));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::uint8_t> bmp = testing_support::ReadBytes(output);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[28], 8) << "bits a pixel";
    const unsigned colours = bmp[46] | bmp[47] << 8 | bmp[48] << 16 | bmp[49] << 24;
    EXPECT_TRUE(colours == 0 || colours >= 6) << colours << " colours for indices up to 5";
    const Outcome readBack = RunShell(
        dir, Quote(CORVANEL_PILLOW_PYTHON) + " " + Quote(CORVANEL_READ_BACK) + " " + Quote(output) +
                 " " + Quote(testing_support::DataFile("wild/ref-index-past-palette.bmp")));
    EXPECT_EQ(readBack.out, "BMP P 0\n") << readBack.err;
    EXPECT_EQ(readBack.status, 0) << "Pillow reads other pixels";
}

// PBM holds only black and white: a colour picture is refused before
// anything is written, with status 3.
TEST(CorvanelThinOutputs, PbmOfAColourPictureIsAClearError) {
    TempDir dir;
    WriteBytes(dir.File("old.pbm"), {'o', 'l', 'd'});
    for (const std::string output : {"out.pbm", "old.pbm"}) {
        const Outcome outcome = RunThin(
            dir, "--no-thin " + Quote(Codecs("png-rgb8.png")) + " " + Quote(dir.File(output)));
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.err, "corvanel-thin: cannot write " + dir.File(output) +
                                   " as PBM: the picture has colours other than black and white; "
                                   "PBM holds only those\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pbm")));
    EXPECT_EQ(ReadBytes(dir.File("old.pbm")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A black-and-white picture converts without thinning.
    const Outcome bilevel = RunThin(
        dir, "--no-thin " + Quote(Codecs("png-grey1.png")) + " " + Quote(dir.File("out.pbm")));
    EXPECT_EQ(bilevel.status, 0) << bilevel.err;
    EXPECT_EQ(RowsOfFile(dir.File("out.pbm")), RowsOfFile(Codecs("ref-bw.bmp")));
}

// A figure of one grey on paper of another, and a thick stroke so that
// thinning leaves a line.
std::vector<std::uint8_t> TwoLevelPicture(std::uint8_t ink, std::uint8_t paper) {
    const int size = 9;
    std::vector<std::uint8_t> bgr;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t v = (y >= 3 && y <= 5 && x >= 1 && x <= 7) ? ink : paper;
            bgr.insert(bgr.end(), {v, v, v});
        }
    return Bmp24(size, size, bgr);
}

// Otsu's threshold on two-level pictures lies between the levels, so the
// figure is found where the fixed 128 would see all paper or all ink; each
// picture of a batch gets its own.
TEST(CorvanelThinThreshold, OtsuSplitsInkFromPaperInEachPicture) {
    TempDir dir;
    struct Case {
        const char* name;
        std::uint8_t ink, paper;
    };
    const Case cases[] = {
        {"faint", 150, 230},  // a pale blue-ink scan: 128 sees only paper
        {"dark", 20, 110},    // an underexposed scan: 128 sees only ink
        {"plain", 0, 255},
    };
    for (const Case& c : cases)
        WriteBytes(dir.File(std::string(c.name) + ".bmp"), TwoLevelPicture(c.ink, c.paper));
    std::filesystem::create_directory(dir.File("batch"));
    const Outcome batch =
        RunThin(dir, "--threshold otsu --output-dir " + Quote(dir.File("batch")) + " " +
                         Quote(dir.File("faint.bmp")) + " " + Quote(dir.File("dark.bmp")) + " " +
                         Quote(dir.File("plain.bmp")));
    ASSERT_EQ(batch.status, 0) << batch.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.File(std::string(c.name) + ".bmp");
        const Thinned otsu = ThinToBmp(dir, input, "--timings --threshold otsu");
        ASSERT_EQ(otsu.outcome.status, 0) << otsu.outcome.err;
        const std::size_t at = otsu.outcome.err.find("(threshold ");
        ASSERT_NE(at, std::string::npos) << otsu.outcome.err;
        const int chosen = std::stoi(otsu.outcome.err.substr(at + 11));
        EXPECT_GE(chosen, c.ink);
        EXPECT_LT(chosen, c.paper);
        // Any level from the ink's up to the paper's splits them alike.
        const Thinned fixed = ThinToBmp(dir, input, "--threshold " + std::to_string(c.ink));
        EXPECT_EQ(otsu.rows, fixed.rows);
        EXPECT_NE(std::count(fixed.rows[4].begin(), fixed.rows[4].end(), '#'), 0)
            << "the stroke leaves a line";
        EXPECT_EQ(RowsOfFile(dir.File(std::string("batch/") + c.name + ".bmp")), fixed.rows);
    }
    // The default 128 misses the pale figure and blackens the dark paper.
    EXPECT_EQ(ThinToBmp(dir, dir.File("faint.bmp")).rows, Rows(9, std::string(9, '.')));
    EXPECT_NE(ThinToBmp(dir, dir.File("dark.bmp")).rows,
              ThinToBmp(dir, dir.File("dark.bmp"), "--threshold otsu").rows);
}

// A fixed threshold is the window's rule on the blue byte: black at the
// level and below.
TEST(CorvanelThinThreshold, AFixedLevelIsInclusive) {
    TempDir dir;
    WriteBytes(dir.File("faint.bmp"), TwoLevelPicture(150, 230));
    const Rows blank(9, std::string(9, '.'));
    EXPECT_EQ(ThinToBmp(dir, dir.File("faint.bmp"), "--threshold 149").rows, blank);
    EXPECT_NE(ThinToBmp(dir, dir.File("faint.bmp"), "--threshold 150").rows, blank);
    EXPECT_EQ(ThinToBmp(dir, dir.File("faint.bmp"), "--threshold=230").rows,
              Rows(9, std::string(9, '#')))
        << "all ink: nothing can be removed from a full picture's border";
}

// --max-memory bounds all the memory of a run: a picture whose header
// declares more than the limit takes (its pixels as read, the 24-bit
// picture thinned, the engine's plane, the figures a branch table needs,
// and a copy of standard input) fails before it is decoded, and says how
// much it needs and what the limit is.
TEST(CorvanelThinMemory, MaxMemoryBoundsEveryBufferOfAPicture) {
    TempDir dir;
    const int size = 1000;  // 3 MB of 24-bit pixels
    WriteBytes(dir.File("big.bmp"),
               Bmp24(size, size, std::vector<std::uint8_t>(std::size_t{3} * size * size, 255)));
    // 125 kB as bits, 3 MB as 24-bit pixels.
    std::vector<std::uint8_t> pbm = {'P', '4', ' ', '1', '0', '0', '0',
                                     ' ', '1', '0', '0', '0', '\n'};
    pbm.resize(pbm.size() + std::size_t{size} / 8 * size, 0);
    WriteBytes(dir.File("big.pbm"), pbm);
    struct Case {
        std::string input;  // "| name": piped in
        std::string limit;
        std::string needs;  // MiB; empty: it fits
        std::string options = "";
    };
    // 3 MB of 24-bit pixels, a 1 MB plane and the dense passes' bit-planes
    // (under 1 MB); through a pipe, the BMP's 3 MB copied into memory besides.
    const Case cases[] = {
        {"big.bmp", "2M", "5"},
        {"big.bmp", "2097152", "5"},
        {"big.bmp", "4M", "5"},
        {"big.bmp", "5M", ""},
        {"big.bmp", "1G", ""},
        {"| big.bmp", "5M", "8"},
        {"| big.bmp", "8M", ""},
        {"big.pbm", "2M", "5"},
        {"big.pbm", "5m", ""},
        {"| big.pbm", "5M", ""},
        // The branch table keeps the figures, 1 MB, beside the plane.
        {"big.bmp", "5M", "6", "--graph " + Quote(dir.File("branches.csv"))},
        {"big.bmp", "6M", "", "--graph " + Quote(dir.File("branches.csv"))},
    };
    const std::string output = dir.File("thinned.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + c.limit);
        const bool piped = c.input.starts_with("| ");
        const std::string input = dir.File(piped ? c.input.substr(2) : c.input);
        std::filesystem::remove(output);
        const std::string run = cli_testing::Thin() + " " + c.options + " --max-memory " + c.limit +
                                " " + (piped ? "-" : Quote(input)) + " " + Quote(output);
        const Outcome outcome = RunShell(dir, piped ? "cat " + Quote(input) + " | " + run : run);
        if (c.needs.empty()) {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(RowsOfFile(output).size(), std::size_t{size});
            continue;
        }
        EXPECT_EQ(outcome.status, 1);
        const std::string shown = piped ? "standard input" : input;
        const std::string limit = c.limit.starts_with("2") ? "2" : c.limit.substr(0, 1);
        std::string expected = "corvanel-thin: " + shown;
        expected += ": its picture of 1000 x 1000 pixels needs " + c.needs;
        expected +=
            " MiB (more than the memory limit of " + limit + " MiB; --max-memory sets it)\n";
        EXPECT_EQ(outcome.err, expected);
    }
}

}  // namespace
