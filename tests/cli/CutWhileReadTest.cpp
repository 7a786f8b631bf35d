// A TIFF cut by another process while corvanel-thin reads it (as
// `cp new.tif scan.tif` does to a file being read): cut-while-read holds
// the reader inside its read of the pixel data while it cuts the file, so
// the cut falls there every time. A clear error for that file, never a
// crash: alone it exits 1, in a batch the others go on and the summary
// counts it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

namespace {

using cli_testing::Codecs;
using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RunShell;
using cli_testing::Thin;
using testing_support::TempDir;

// 32 KiB lies inside the strips of tiff-grey-strips.tif (make_wild_fixtures.py).
constexpr char kCutAt[] = "32768";
constexpr int kNothingCut = 125, kCannotHandOver = 77;

class CutWhileRead : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(testing_support::DataFile("wild/tiff-grey-strips.tif"),
                                   dir.File("scan.tif"));
        std::filesystem::copy_file(Codecs("tiff-bw-g4.tif"), dir.File("a.tif"));
        std::filesystem::copy_file(Codecs("png-grey8.png"), dir.File("b.png"));
        std::filesystem::create_directory(dir.File("out"));
    }
    // corvanel-thin with the arguments, scan.tif cut to 32 KiB as it reads
    // its byte 32768.
    Outcome RunCutting(const std::string& arguments) {
        Outcome outcome =
            RunShell(dir, Quote(CORVANEL_CUT_WHILE_READ) + " " + Quote(dir.File("scan.tif")) + " " +
                              kCutAt + " " + kCutAt + " " + Thin() + " " + arguments);
        if (outcome.status == kCannotHandOver) skipped = true;
        EXPECT_NE(outcome.status, kNothingCut) << outcome.err;
        return outcome;
    }
    std::string Changed() const {
        return "corvanel-thin: " + dir.File("scan.tif") +
               ": the file changed while it was read; read it again once it is written\n";
    }
    TempDir dir;
    bool skipped = false;
};

TEST_F(CutWhileRead, AloneIsAClearErrorAndExit1) {
    const Outcome outcome =
        RunCutting(Quote(dir.File("scan.tif")) + " " + Quote(dir.File("out.bmp")));
    if (skipped) GTEST_SKIP() << "system calls cannot be handed over here: " << outcome.err;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.err, Changed());
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
}

TEST_F(CutWhileRead, InABatchTheOthersGoOnAndTheSummaryCountsIt) {
    const Outcome outcome = RunCutting(
        "--jobs 1 --output-dir " + Quote(dir.File("out")) + " " + Quote(dir.File("a.tif")) + " " +
        Quote(dir.File("scan.tif")) + " " + Quote(dir.File("b.png")));
    if (skipped) GTEST_SKIP() << "system calls cannot be handed over here: " << outcome.err;
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.err, Changed() + "corvanel-thin: 2 done, 1 failed\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/b.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/scan.bmp")));
}

}  // namespace
