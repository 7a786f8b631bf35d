// corvanel-thin on many files at once, and through pipes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

namespace {

using cli_testing::Codecs;
using cli_testing::kThinSquare;
using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RowsOfFile;
using cli_testing::RunShell;
using cli_testing::RunThin;
using cli_testing::Thin;
using cli_testing::WriteThickSquare;
using testing_support::Listing;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

using Rows = std::vector<std::string>;

// Splits text at each newline. A last line with no newline still counts, a final newline adds no
// empty entry, and blank lines in the middle are kept. For "a\nb" the first pass takes "a" and
// moves start to 2. The next find gives npos, substr cuts its huge length down to "b", and start
// becomes size() to end the loop. Empty text gives an empty vector, so callers check before using
// back().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// googletest builds a new fixture for each test, so no test sees another's files. Inputs sit in
// "in" and results in "out", so a listing of "out" shows what the program wrote, apart from
// anything a test puts there itself.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        WriteThickSquare(dir.File("square.bmp"));
        std::filesystem::create_directory(dir.File("in"));
        std::filesystem::create_directory(dir.File("out"));
    }
    // In and Out only build paths; the test has to create the file or folder itself.
    std::string In(const std::string& name) const { return dir.File("in/" + name); }
    std::string Out(const std::string& name) const { return dir.File("out/" + name); }
    TempDir dir;
};

// Each input is written to the folder under its own name with the format's
// extension; a failure costs only its file. One line for each failed file,
// the summary last; 3 wins over 1. With one job and with several alike.
TEST_F(Batch, EachFileIsThinnedOrNamedAndTheSummaryComesLast) {
    std::filesystem::copy_file(dir.File("square.bmp"), In("a.bmp"));
    std::filesystem::copy_file(Codecs("tiff-bw-g4.tif"), In("b.tif"));
    // Two dots in the name: only the last extension is replaced, so the result expected below is
    // c.scan.bmp.
    std::filesystem::copy_file(Codecs("png-grey8.png"), In("c.scan.png"));
    // The name promises a PNG but the four bytes are no picture, so this input fails on reading.
    WriteBytes(In("broken.png"), {'n', 'o', 'p', 'e'});
    // A good picture that can fail only on writing, because a folder takes its output name further
    // down.
    std::filesystem::copy_file(dir.File("square.bmp"), In("blocked.bmp"));
    struct Case {
        std::vector<std::string> inputs;
        std::string options;
        int status;
        std::string summary;
        // File names expected in "out", without the blocked.bmp folder that the test puts there.
        std::set<std::string> written;
    };
    // The input that cannot be read gives status 1, the one that cannot be written gives 3, and
    // both together give 3. The same four inputs run with one job, with three and with no --jobs
    // option, and must end alike. In each failing case b.tif comes after the bad inputs, so its
    // output shows that the batch went on.
    const Case cases[] = {
        {{"a.bmp", "b.tif", "c.scan.png"},
         "--jobs 2",
         0,
         "3 done, 0 failed",
         {"a.bmp", "b.bmp", "c.scan.bmp"}},
        {{"a.bmp", "broken.png", "b.tif"}, "--jobs 1", 1, "2 done, 1 failed", {"a.bmp", "b.bmp"}},
        {{"a.bmp", "blocked.bmp", "b.tif"}, "--jobs 2", 3, "2 done, 1 failed", {"a.bmp", "b.bmp"}},
        {{"broken.png", "a.bmp", "blocked.bmp", "b.tif"},
         "--jobs 1",
         3,
         "2 done, 2 failed",
         {"a.bmp", "b.bmp"}},
        {{"broken.png", "a.bmp", "blocked.bmp", "b.tif"},
         "--jobs 3",
         3,
         "2 done, 2 failed",
         {"a.bmp", "b.bmp"}},
        {{"broken.png", "a.bmp", "blocked.bmp", "b.tif"},
         "",
         3,
         "2 done, 2 failed",
         {"a.bmp", "b.bmp"}},
        {{"a.bmp", "b.tif"}, "--format png", 0, "2 done, 0 failed", {"a.png", "b.png"}},
        {{"a.bmp", "b.tif"}, "--format=tiff", 0, "2 done, 0 failed", {"a.tif", "b.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " " + c.summary);
        // Results of the case before must go, or a file this run failed to write would still be
        // listed. This removes "out" itself, so the next call has to create both levels.
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directories(Out("blocked.bmp"));  // a folder where a file must go
        std::string arguments = c.options + " --output-dir " + Quote(dir.File("out"));
        for (const std::string& input : c.inputs) arguments += " " + Quote(In(input));
        const Outcome outcome = RunThin(dir, arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        // Built from the inputs of the case, so a case without bad inputs expects nothing but the
        // summary.
        std::vector<std::string> expectedLines;
        for (const std::string& input : c.inputs) {
            if (input == "broken.png")
                expectedLines.push_back("corvanel-thin: " + In(input) +
                                        ": format not recognised (not BMP, JPEG, PNG, TIFF or "
                                        "PBM/PGM/PPM)");
            if (input == "blocked.bmp")
                expectedLines.push_back("corvanel-thin: cannot create file " + Out("blocked.bmp") +
                                        ": Is a directory");
        }
        std::vector<std::string> lines = Lines(outcome.err);
        // Stops the test here, since back() and pop_back() on an empty vector are undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "corvanel-thin: " + c.summary);
        // With the summary taken off, what remains must be exactly the failure lines. The
        // multisets ignore order but count repeats, so a failure reported twice does not pass.
        lines.pop_back();
        // Files run side by side may fail in any order.
        EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
                  std::multiset<std::string>(expectedLines.begin(), expectedLines.end()));
        std::set<std::string> listing = Listing(dir.File("out"));
        // The test made this folder, not the program.
        listing.erase("blocked.bmp");
        EXPECT_EQ(listing, c.written);
        for (const std::string& name : c.written) {
            // True for names that start with "a.", such as a.png. Those come from the thick
            // square, whose thinned rows are known; the other outputs are checked by name only.
            if (name.rfind("a.", 0) == 0) {
                EXPECT_EQ(RowsOfFile(Out(name)), kThinSquare) << name;
            }
        }
    }
}

// What each file of a batch gets is what a single run makes of it.
TEST_F(Batch, ABatchWritesWhatSingleRunsWrite) {
    const std::vector<std::string> inputs = {"png-rgb8.png", "tiff-grey-lzw.tif", "pgm-raw.pgm",
                                             "ref-palette16.bmp"};
    std::string arguments = "--jobs 2 --output-dir " + Quote(dir.File("out"));
    for (const std::string& input : inputs) arguments += " " + Quote(Codecs(input));
    const Outcome batch = RunThin(dir, arguments);
    ASSERT_EQ(batch.status, 0) << batch.err;
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // Kept outside "out" and written again for each input. Its .bmp name matches the batch,
        // which writes BMP when no --format is given, so the bytes can be compared directly.
        const std::string single = dir.File("single.bmp");
        ASSERT_EQ(RunThin(dir, Quote(Codecs(input)) + " " + Quote(single)).status, 0);
        // The batch names its result after the input's stem: pgm-raw.pgm becomes pgm-raw.bmp.
        const std::string stem = std::filesystem::path(input).stem().string();
        EXPECT_EQ(ReadBytes(Out(stem + ".bmp")), ReadBytes(single));
    }
}

// Two inputs that would write one file are refused before any work.
TEST_F(Batch, InputsThatWouldWriteOneFileAreRefused) {
    std::filesystem::create_directory(dir.File("in/other"));
    std::filesystem::copy_file(dir.File("square.bmp"), In("a.bmp"));
    std::filesystem::copy_file(dir.File("square.bmp"), In("other/a.bmp"));
    std::filesystem::copy_file(Codecs("png-grey1.png"), In("a.png"));
    // Two ways to collide on a.bmp: the same name in another folder, and the same stem with
    // another extension.
    for (const std::string second : {"other/a.bmp", "a.png"}) {
        const Outcome outcome = RunThin(dir, "--output-dir " + Quote(dir.File("out")) + " " +
                                                 Quote(In("a.bmp")) + " " + Quote(In(second)));
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "corvanel-thin: " + In("a.bmp") + " and " + In(second) +
                                   " would both be written to " + Out("a.bmp") + "\n");
        // Not even the first input may have been written, though it was acceptable by itself.
        EXPECT_TRUE(Listing(dir.File("out")).empty());
    }
}

// On a terminal a progress line is drawn and erased in place; elsewhere
// standard error has only the summary.
TEST_F(Batch, ProgressIsShownOnlyOnATerminal) {
    for (const std::string name : {"a.bmp", "b.bmp", "c.bmp"})
        std::filesystem::copy_file(dir.File("square.bmp"), In(name));
    const std::string batch = Thin() + " --jobs 1 --output-dir " + Quote(dir.File("out")) + " " +
                              Quote(In("a.bmp")) + " " + Quote(In("b.bmp")) + " " +
                              Quote(In("c.bmp"));
    const Outcome plain = RunShell(dir, batch);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "corvanel-thin: 3 done, 0 failed\n");
    // script(1) gives the program a terminal, and copies what it shows.
    const Outcome terminal =
        RunShell(dir, "script -qec " + Quote(batch) + " " + Quote(dir.File("typescript")));
    // 127 is the shell's status for a command it cannot find. The checks without a terminal have
    // already run by then.
    if (terminal.status == 127) GTEST_SKIP() << "no script(1) here";
    EXPECT_EQ(terminal.status, 0) << terminal.out;
    // "\r" goes back to the first column and "\033[K" erases to the end of the line, so each
    // drawing replaces the one before. The summary must follow the same sequence, or remains of
    // the progress line would stand beside it.
    EXPECT_NE(terminal.out.find("\r\033[K0 of 3 files, 0:00 taken"), std::string::npos)
        << terminal.out;
    EXPECT_NE(terminal.out.find("\r\033[Kcorvanel-thin: 3 done, 0 failed"), std::string::npos)
        << terminal.out;
}

// "-" reads standard input by its content, from a pipe or a file (and a
// FIFO is read as a pipe is), and "-" writes standard output in the format --format names (BMP by
// default).
TEST_F(Batch, StandardInputAndOutputThroughPipes) {
    const std::string g4 = Quote(Codecs("tiff-bw-g4.tif"));
    const std::string got = Quote(dir.File("got"));
    const std::string fifo = Quote(dir.File("scan.fifo"));
    ASSERT_EQ(::mkfifo(dir.File("scan.fifo").c_str(), 0600), 0);
    // The expected rows come from a plain run on ref-bw.bmp, while the cases below read
    // tiff-bw-g4.tif. The test therefore relies on both files holding the same picture.
    ASSERT_EQ(
        RunThin(dir, Quote(Codecs("ref-bw.bmp")) + " " + Quote(dir.File("expected.pbm"))).status,
        0);
    const Rows expected = RowsOfFile(dir.File("expected.pbm"));
    // Without rows here, an output with no rows would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    struct Case {
        const char* name;
        std::string command;
        const char* magic;  // the first bytes of the file written
    };
    // The output file "got" has no extension, so the format comes from --format or the default
    // alone. In the FIFO case cat runs in the background, because opening a FIFO for writing
    // blocks until a reader opens it; wait then collects it.
    const Case cases[] = {
        {"pipe to pipe", "cat " + g4 + " | " + Thin() + " - - --format pbm | cat > " + got, "P4"},
        {"file to pipe", Thin() + " - - --format=png < " + g4 + " | cat > " + got, "\x89PNG"},
        {"pipe to file", "cat " + g4 + " | " + Thin() + " - " + got, "BM"},
        {"pipe to BMP", "cat " + g4 + " | " + Thin() + " - - > " + got, "BM"},
        {"a FIFO named as INPUT",
         "cat " + g4 + " > " + fifo + " & " + Thin() + " " + fifo + " - --format pbm > " + got +
             "; wait",
         "P4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An output left by the previous case could otherwise pass for this one.
        std::filesystem::remove(dir.File("got"));
        // With pipefail a failure in any stage of the pipe sets the status; otherwise only the
        // last command, often cat, would count. It is a bash option, hence bash -c.
        const Outcome outcome = RunShell(dir, "bash -c " + Quote("set -o pipefail; " + c.command));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const auto bytes = ReadBytes(dir.File("got"));
        // The length is capped at the file's size, so a short or empty output fails the comparison
        // instead of being read past its end.
        EXPECT_EQ(
            std::string(bytes.begin(),
                        bytes.begin() + std::min<std::size_t>(bytes.size(), std::strlen(c.magic))),
            c.magic);
        EXPECT_EQ(RowsOfFile(dir.File("got")), expected);
    }
}

// Standard input that is no picture, and standard output nobody reads.
TEST_F(Batch, StandardStreamsThatFail) {
    const Outcome text = RunShell(dir, "echo hello | " + Thin() + " - " + Quote(Out("x.bmp")));
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err,
              "corvanel-thin: standard input: format not recognised (not BMP, JPEG, PNG, TIFF or "
              "PBM/PGM/PPM)\n");
    const Outcome empty = RunShell(dir, Thin() + " - " + Quote(Out("x.bmp")) + " < /dev/null");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;
    // The reader is gone before the picture is written.
    const Outcome closed = RunShell(
        dir, "bash -c " + Quote("{ sleep 0.5; " + Thin() + " " + Quote(dir.File("square.bmp")) +
                                " -; } | true; echo ${PIPESTATUS[0]}"));
    EXPECT_EQ(closed.out, "3\n") << closed.err;
    EXPECT_NE(closed.err.find("cannot create file /dev/stdout: Broken pipe"), std::string::npos)
        << closed.err;
    // Neither failed read may leave an x.bmp behind, not even an empty one.
    EXPECT_TRUE(Listing(dir.File("out")).empty());
}

}  // namespace
