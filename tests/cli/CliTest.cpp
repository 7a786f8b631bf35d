#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/raster/Bitmap.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

using testing_support::Bmp24;
using testing_support::Bmp8;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::TextPicture;
using testing_support::WriteBytes;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the built program with the arguments, capturing both streams.
Outcome RunThin(const TempDir& dir, const std::string& arguments) {
    const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    const std::string command =
        Quote(CORVANEL_THIN) + " " + arguments + " >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto outBytes = ReadBytes(out), errBytes = ReadBytes(err);
    outcome.out.assign(outBytes.begin(), outBytes.end());
    outcome.err.assign(errBytes.begin(), errBytes.end());
    return outcome;
}

// The red bytes of a BMP file as text rows ('#' 0, '.' 255).
std::vector<std::string> RowsOfFile(const std::string& file) {
    platform::TBitmap bitmap;
    bitmap.LoadFromFile(file);
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = std::as_const(bitmap).ScanLine(y);
        std::string text;
        for (int x = 0; x < bitmap.Width(); ++x) text += row[3 * x + 2] == 0 ? '#' : row[3 * x + 2] == 255 ? '.' : '?';
        rows.push_back(text);
    }
    return rows;
}

class CorvanelThin : public ::testing::Test {
protected:
    void SetUp() override {
        // A grey square thick enough to thin; its blue byte decides black.
        const auto picture = TextPicture::FromRows({".....", ".###.", ".###.", ".###.", "....."});
        WriteBytes(dir.File("square.bmp"), Bmp24(picture.width, picture.height, picture.Bgr()));
    }
    TempDir dir;
};

TEST_F(CorvanelThin, ThinsAPictureIntoTheOutputFile) {
    const Outcome outcome = RunThin(dir, Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")),
              (std::vector<std::string>{".....", ".....", "..#..", ".....", "....."}));
}

TEST_F(CorvanelThin, TimingsNameEachStepAndThePasses) {
    const Outcome outcome =
        RunThin(dir, "--timings " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const char* line : {"load ", "binarise ", "thinning ", "save "})
        EXPECT_NE(outcome.err.find(line), std::string::npos) << line << " in " << outcome.err;
    EXPECT_NE(outcome.err.find("(2 passes)"), std::string::npos) << outcome.err;
}

TEST_F(CorvanelThin, NoThinWritesThePictureBackAsLoaded) {
    const Outcome outcome =
        RunThin(dir, "--no-thin " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), ReadBytes(dir.File("square.bmp")));
}

TEST_F(CorvanelThin, WarnsAboutAPictureThatIsNotTwentyFourBitAndGoesOn) {
    WriteBytes(dir.File("palette.bmp"), Bmp8(3, 3, {{255, 255, 255}, {0, 0, 0}}, {0, 0, 0, 1, 1, 1, 0, 0, 0}));
    const Outcome outcome = RunThin(dir, Quote(dir.File("palette.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")), (std::vector<std::string>{"...", "###", "..."}));
}

TEST_F(CorvanelThin, AnInputThatCannotBeLoadedWritesNothing) {
    WriteBytes(dir.File("broken.bmp"), {'B', 'M', 0, 0});
    for (const std::string input : {"missing.bmp", "broken.bmp", "square.png"}) {
        const Outcome outcome = RunThin(dir, Quote(dir.File(input)) + " " + Quote(dir.File("out.bmp")));
        EXPECT_EQ(outcome.status, 1) << input;
        EXPECT_NE(outcome.err.find(dir.File(input)), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp"))) << input;
    }
}

TEST_F(CorvanelThin, AnOutputThatCannotBeWrittenLeavesWhatWasThere) {
    std::filesystem::create_directory(dir.File("folder"));
    WriteBytes(dir.File("folder/keep.txt"), {'k'});
    for (const std::string output : {"no-such-folder/out.bmp", "folder"}) {
        const Outcome outcome = RunThin(dir, Quote(dir.File("square.bmp")) + " " + Quote(dir.File(output)));
        EXPECT_EQ(outcome.status, 3) << output;
        EXPECT_NE(outcome.err.find("を作成できません"), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
    EXPECT_EQ(ReadBytes(dir.File("folder/keep.txt")), std::vector<std::uint8_t>{'k'});
}

TEST_F(CorvanelThin, UsageErrorsPrintTheUsageAndHelpSucceeds) {
    for (const std::string arguments : {"", "one.bmp", "a.bmp b.bmp c.bmp", "--bogus a.bmp b.bmp"}) {
        const Outcome outcome = RunThin(dir, arguments);
        EXPECT_EQ(outcome.status, 2) << arguments;
        EXPECT_NE(outcome.err.find("usage: corvanel-thin"), std::string::npos) << arguments;
    }
    const Outcome help = RunThin(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: corvanel-thin"), std::string::npos);
    const Outcome version = RunThin(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("corvanel-thin ") + CORVANEL_VERSION + "\n");
}

}  // namespace
