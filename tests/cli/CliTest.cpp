/*
 * Runs the corvanel-thin program as a separate process and checks its exit status, its messages
 * and the files it leaves. The fixture gives each test a temporary folder with a small thick
 * square; RunThin passes arguments to the program, while RunShell takes a whole shell command, for
 * limits, pipes and background jobs. The tests hold the program to four statuses: 0 for success,
 * also with a warning, 1 when the input cannot be loaded or thinned, 2 for a usage error and 3
 * when the output cannot be written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/system/QuotedName.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

using cli_testing::kThinSquare;
using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RowsOfFile;
using cli_testing::RunShell;
using cli_testing::RunThin;
using cli_testing::WriteThickSquare;
using testing_support::Bmp24;
using testing_support::Bmp8;
using testing_support::Listing;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::TextPicture;
using testing_support::WriteBytes;

namespace {

// Gives each test its own folder, so files left by one test cannot affect another.
class CorvanelThin : public ::testing::Test {
protected:
    // The square is the input whose thinned form is kThinSquare. Tests that list the folder must
    // count square.bmp among its files.
    void SetUp() override { WriteThickSquare(dir.File("square.bmp")); }
    // The folder also receives stdout.txt and stderr.txt from the runs, as the listing in the
    // output failure test shows.
    TempDir dir;
};

TEST_F(CorvanelThin, ThinsAPictureIntoTheOutputFile) {
    const Outcome outcome =
        RunThin(dir, Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Standard error must stay empty: a 24-bit picture that thins without trouble earns no
    // warning.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")), kThinSquare);
}

TEST_F(CorvanelThin, TimingsNameEachStepAndThePasses) {
    const Outcome outcome = RunThin(
        dir, "--timings " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The words are matched with the space after them. The test for output folders relies on "load
    // " being printed, since it takes its absence as proof that loading never began.
    for (const char* line : {"load ", "binarise ", "thinning ", "save "})
        EXPECT_NE(outcome.err.find(line), std::string::npos) << line << " in " << outcome.err;
    EXPECT_NE(outcome.err.find("(2 passes)"), std::string::npos) << outcome.err;
}

// Any number of threads thins a picture big enough for two to the same
// bytes, under taskset's one core too where taskset is there.
TEST_F(CorvanelThin, ThreadsChangeNothingButTheTime) {
    // The picture is 800 by 800 pixels of ink with a single paper pixel at row 400, column 400.
    std::vector<std::string> rows(800, std::string(800, '#'));
    rows[400][400] = '.';
    const TextPicture big = TextPicture::FromRows(rows);
    WriteBytes(dir.File("big.bmp"), Bmp24(big.width, big.height, big.Bgr()));
    const auto thin = [&](const std::string& prefix, const std::string& options) {
        // The output of the run before is removed first, so a run that writes nothing cannot pass
        // with the old bytes.
        std::filesystem::remove(dir.File("out.bmp"));
        const Outcome outcome =
            RunShell(dir, prefix + Quote(CORVANEL_THIN) + " " + options + " " +
                              Quote(dir.File("big.bmp")) + " " + Quote(dir.File("out.bmp")));
        EXPECT_EQ(outcome.status, 0) << options << ": " << outcome.err;
        return ReadBytes(dir.File("out.bmp"));
    };
    const std::vector<std::uint8_t> one = thin("", "--threads 1");
    // Without this check, a program that only copied its input would pass all the comparisons
    // below.
    EXPECT_NE(one, ReadBytes(dir.File("big.bmp")));
    EXPECT_EQ(thin("", "--threads 2"), one);
    // The value is joined with an equals sign here and separated by a space above, so both
    // spellings are covered.
    EXPECT_EQ(thin("", "--threads=8"), one);
    EXPECT_EQ(thin("", ""), one);
    // Running the harmless command true first shows whether taskset exists and may use core 0. If
    // not, only this last comparison is left out.
    if (RunShell(dir, "taskset -c 0 true").status == 0) {
        EXPECT_EQ(thin("taskset -c 0 ", "--threads 2"), one);
    }
}

TEST_F(CorvanelThin, NoThinWritesThePictureBackAsLoaded) {
    const Outcome outcome = RunThin(
        dir, "--no-thin " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The comparison is of bytes, not only of pixels, so the header has to come back unchanged as
    // well.
    EXPECT_EQ(ReadBytes(dir.File("out.bmp")), ReadBytes(dir.File("square.bmp")));
}

TEST_F(CorvanelThin, WarnsAboutAPictureThatIsNotTwentyFourBitAndGoesOn) {
    // Palette entry 0 is white and entry 1 black, so the picture is one black row between two
    // white ones. That line is already one pixel thick, and thinning must leave it as it is.
    WriteBytes(dir.File("palette.bmp"),
               Bmp8(3, 3, {{255, 255, 255}, {0, 0, 0}}, {0, 0, 0, 1, 1, 1, 0, 0, 0}));
    const Outcome outcome =
        RunThin(dir, Quote(dir.File("palette.bmp")) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(
        outcome.err.find(
            "palette.bmp: the picture is not a 24-bit bitmap; it may not be processed correctly"),
        std::string::npos)
        << outcome.err;
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")), (std::vector<std::string>{"...", "###", "..."}));
}

TEST_F(CorvanelThin, AnInputThatCannotBeLoadedWritesNothing) {
    // The file has the two letters that open a bitmap but ends after four bytes, so it gets past a
    // check of the signature and fails in the header.
    WriteBytes(dir.File("broken.bmp"), {'B', 'M', 0, 0});
    // Only square.bmp exists, so square.png is a second missing file, this time with another
    // ending.
    for (const std::string input : {"missing.bmp", "broken.bmp", "square.png"}) {
        const Outcome outcome =
            RunThin(dir, Quote(dir.File(input)) + " " + Quote(dir.File("out.bmp")));
        EXPECT_EQ(outcome.status, 1) << input;
        EXPECT_NE(outcome.err.find(dir.File(input)), std::string::npos) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp"))) << input;
    }
}

// Each failure names the system's reason, so the causes can be told apart;
// an existing file is left as it was and no temporary file stays.
TEST_F(CorvanelThin, AnOutputThatCannotBeWrittenSaysWhyAndLeavesWhatWasThere) {
    std::filesystem::create_directory(dir.File("folder"));
    WriteBytes(dir.File("folder/keep.txt"), {'k'});
    WriteBytes(dir.File("old.bmp"), {'o', 'l', 'd'});
    // At three bytes a pixel the picture holds 30000 bytes. A limit of 8 blocks is 4096 or 8192
    // bytes, depending on the shell's block size, so the output cannot fit either way.
    const auto big = TextPicture::FromRows(std::vector<std::string>(100, std::string(100, '#')));
    WriteBytes(dir.File("big.bmp"), Bmp24(big.width, big.height, big.Bgr()));
    struct Case {
        const char* name;
        // The limit is set in the shell that starts the program, so it ends with that run and does
        // not touch the files this test writes itself.
        std::string limit;  // shell commands before the run
        std::string output;
        const char* reason;
    };
    const Case cases[] = {
        {"a missing folder", "", "no-such-folder/out.bmp", "No such file or directory"},
        {"a folder", "", "folder", "Is a directory"},
        {"a file for a folder", "", "old.bmp/out.bmp", "Not a directory"},
        // Without SIGXFSZ ignored the limit would end the process.
        {"past the file-size limit", "ulimit -f 8; ", "old.bmp", "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            RunShell(dir, c.limit + Quote(CORVANEL_THIN) + " " + Quote(dir.File("big.bmp")) + " " +
                              Quote(dir.File(c.output)));
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        // The whole of standard error is compared, so the reason must appear once, with no second
        // message or warning around it.
        EXPECT_EQ(outcome.err, "corvanel-thin: cannot create file " + dir.File(c.output) + ": " +
                                   c.reason + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
    EXPECT_EQ(ReadBytes(dir.File("folder/keep.txt")), std::vector<std::uint8_t>{'k'});
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // The complete listing is compared, so a leftover temporary file shows up whatever its name
    // is.
    EXPECT_EQ(Listing(dir.Path()),
              (std::set<std::string>{"big.bmp", "folder", "old.bmp", "square.bmp", "stderr.txt",
                                     "stdout.txt"}));
}

// OUTPUT's folder is checked before the input is even loaded: no step is
// timed.
TEST_F(CorvanelThin, AnOutputFolderThatCannotBeWrittenFailsBeforeTheWork) {
    WriteBytes(dir.File("file.bmp"), {'f'});
    // The three outputs are a folder that does not exist, a regular file used as a folder, and the
    // folder itself.
    for (const std::string output : {"missing/out.bmp", "file.bmp/out.bmp", "."}) {
        const Outcome outcome = RunThin(
            dir, "--timings " + Quote(dir.File("square.bmp")) + " " + Quote(dir.File(output)));
        EXPECT_EQ(outcome.status, 3) << output;
        EXPECT_NE(outcome.err.find("cannot create file "), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("load "), std::string::npos)
            << output << " was checked after loading";
    }
}

// Run as root in a mount namespace of its own, on a fresh tmpfs on /dev,
// so that a writer that replaces devices cannot harm the machine's.
TEST_F(CorvanelThin, DevicesFifosAndSocketsAreWrittenIntoNeverReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser for a private /dev";
    // This run writes a regular file in the normal way; its bytes are what the FIFO and
    // /dev/stdout cases must deliver.
    const Outcome reference =
        RunThin(dir, Quote(dir.File("square.bmp")) + " " + Quote(dir.File("reference.bmp")));
    ASSERT_EQ(reference.status, 0);
    const std::string thin = Quote(CORVANEL_THIN) + " " + Quote(dir.File("square.bmp"));
    const std::string got = Quote(dir.File("got.bmp"));
    struct Case {
        const char* name;
        // The status has to be saved at once, because the next command in the script replaces $?.
        std::string run;  // leaves the status in $s
        std::string target;
        // stat is called without -L, so it describes the link and not its target: /dev/stdout must
        // still be a symbolic link afterwards.
        std::string expected;  // status, then what the target still is
        const char* reason;    // on standard error, for a failure
        bool writesGot;        // got.bmp must hold the picture
    };
    // A pipeline returns the status of its last command, here cat, so the program's own status
    // travels through status.txt. In the FIFO case wait lets the reader finish got.bmp before it
    // is compared, and timeout ends a reader that is never served. The socket's name stays in /dev
    // after Python exits, and opening it as a file fails.
    const Case cases[] = {
        {"/dev/null", thin + " /dev/null; s=$?", "/dev/null", "0 character special file", "",
         false},
        {"/dev/full", thin + " /dev/full; s=$?", "/dev/full", "3 character special file",
         "No space left on device", false},
        {"/dev/stdout into a file", thin + " /dev/stdout > " + got + "; s=$?", "/dev/stdout",
         "0 symbolic link", "", true},
        {"/dev/stdout into a pipe",
         "{ " + thin + " /dev/stdout; echo $? > " + Quote(dir.File("status.txt")) + "; } | cat > " +
             got + "; s=$(cat " + Quote(dir.File("status.txt")) + ")",
         "/dev/stdout", "0 symbolic link", "", true},
        // A writer that replaced the FIFO would leave its reader waiting.
        {"a FIFO",
         "mkfifo /dev/picture; timeout 20 cat /dev/picture > " + got + " & " + thin +
             " /dev/picture; s=$?; wait",
         "/dev/picture", "0 fifo", "", true},
        {"a socket",
         "/usr/bin/python3 -c 'import socket; "
         "socket.socket(socket.AF_UNIX).bind(\"/dev/picture\")'; " +
             thin + " /dev/picture; s=$?",
         "/dev/picture", "3 socket", "No such device or address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy left by the case before must not count as this one's output.
        std::filesystem::remove(dir.File("got.bmp"));
        // The new /dev starts empty, so the script makes the devices and links that the cases use.
        // If any step of this set-up fails, it exits with 77, which the test tells apart from a
        // failure of the program.
        const std::string script =
            "mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c "
            "1 7 && "
            "ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout || exit 77\n" +
            c.run + "\necho \"$s $(stat -c %F " + c.target + ")\" > " +
            Quote(dir.File("result.txt"));
        // The mount is made inside the namespace of this one shell, so it is gone when the shell
        // ends and each case starts with a new /dev.
        const Outcome outcome = RunShell(dir, "unshare -m sh -c " + Quote(script));
        // A message that begins with "unshare:" means the namespace itself was refused. Either way
        // the whole test is skipped, not just this case.
        if (outcome.status == 77 || outcome.err.rfind("unshare:", 0) == 0)
            GTEST_SKIP() << "no private mount namespace here: " << outcome.err;
        const auto result = ReadBytes(dir.File("result.txt"));
        // The line feed is the one that echo adds in the script.
        EXPECT_EQ(std::string(result.begin(), result.end()), c.expected + "\n") << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        if (c.writesGot) {
            EXPECT_EQ(ReadBytes(dir.File("got.bmp")), ReadBytes(dir.File("reference.bmp")));
        }
    }
}

// A usage error says which argument is at fault.
TEST_F(CorvanelThin, UsageErrorsNameTheArgumentAndHelpSucceeds) {
    struct Case {
        std::string arguments;
        std::string problem;
    };
    // Positions count every argument, options and "--" included: in "--no-thin a.bmp ''" the empty
    // name is argument 3. After "--" the text --no-thin is a file name, so what is missing there
    // is OUTPUT.
    const Case cases[] = {
        {"", "INPUT and OUTPUT are missing"},
        {"one.bmp", "OUTPUT is missing after 'one.bmp'"},
        {"a.bmp b.bmp c.bmp", "one file name too many: 'c.bmp'"},
        {"--bogus a.bmp b.bmp", "unknown option '--bogus'"},
        {"a.bmp -x b.bmp", "unknown option '-x'"},
        {"'' b.bmp", "argument 1 is empty"},
        {"--no-thin a.bmp ''", "argument 3 is empty"},
        {"-- a.bmp ''", "argument 3 is empty"},
        {"-- --no-thin", "OUTPUT is missing after '--no-thin'"},
        {"--threshold 256 a.bmp b.bmp", "--threshold '256' is not a level from 0 to 255"},
        {"--threshold=-1 a.bmp b.bmp", "--threshold '-1' is not a level"},
        {"--threshold Otsu a.bmp b.bmp", "--threshold 'Otsu' is not a level"},
        {"a.bmp b.bmp --threshold", "'--threshold' needs a value"},
        {"--no-thin --edge white a.bmp b.bmp", "--edge has no effect with --no-thin"},
        {"--no-thin=yes a.bmp b.bmp", "'--no-thin' takes no value"},
        {"--format gif a.bmp b.bmp",
         "--format 'gif' is not bmp, png, pbm, tiff, svg, dxf or geojson"},
        {"--format= a.bmp b.bmp", "--format '' is not"},
        {"--jobs 0 a.bmp --output-dir d", "--jobs '0' is not a number of files from 1 to 1024"},
        {"--jobs 2x a.bmp --output-dir d", "--jobs '2x' is not a number"},
        {"--threads 0 a.bmp b.bmp", "--threads '0' is not a number of threads from 1 to 256"},
        {"--threads two a.bmp b.bmp", "--threads 'two' is not a number"},
        {"--max-memory 4Q a.bmp b.bmp", "--max-memory '4Q' is not a size such as 4G"},
        {"--max-memory 0 a.bmp b.bmp", "--max-memory '0' is not a size"},
        {"--output-dir '' a.bmp", "--output-dir '' names no folder"},
        {"--output-dir d", "INPUT is missing before --output-dir"},
        {"a.bmp - --output-dir d", "standard input ('-') cannot be part of a batch"},
        {"--bogus=1 a.bmp b.bmp", "unknown option '--bogus=1'"},
        {"--prune 0 a.bmp b.bmp", "--prune '0' is not a length in pixels from 1 to 1000000"},
        {"--prune 8px a.bmp b.bmp", "--prune '8px' is not a length"},
        {"--no-thin --prune 8 a.bmp b.bmp", "--prune has no effect with --no-thin"},
        {"--graph g.txt a.bmp b.bmp", "--graph 'g.txt' is not a file name ending in .csv or .json"},
        {"--simplify -1 a.bmp b.svg", "--simplify '-1' is not a distance in pixels"},
        {"--simplify 1e3 a.bmp b.svg", "--simplify '1e3' is not a distance"},
        {"--simplify . a.bmp b.svg", "--simplify '.' is not a distance"},
        {"--join=yes a.bmp b.svg", "'--join' takes no value"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunThin(dir, c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        // The problem must follow the program's name directly, so it has to be the first thing
        // reported. The usage text may come anywhere after it.
        EXPECT_EQ(outcome.err.rfind("corvanel-thin: " + c.problem, 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("usage: corvanel-thin"), std::string::npos) << c.arguments;
    }
    // Help wins over the missing OUTPUT and over the unknown option behind it. It goes to standard
    // output, while the usage text of an error goes to standard error.
    const Outcome help = RunThin(dir, "a.bmp --help --bogus");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: corvanel-thin"), std::string::npos);
    const Outcome version = RunThin(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("corvanel-thin ") + CORVANEL_VERSION + "\n");
}

// After "--" every argument is a name, even one that looks like an option.
TEST_F(CorvanelThin, DoubleDashEndsTheOptions) {
    WriteBytes(dir.File("-square.bmp"), ReadBytes(dir.File("square.bmp")));
    // The run changes into the folder first because the names must begin with a dash; with the
    // folder's path in front they would no longer look like options.
    const Outcome outcome =
        RunShell(dir, "cd " + Quote(dir.Path().string()) + " && " + Quote(CORVANEL_THIN) +
                          " --no-thin -- -square.bmp --help.bmp");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadBytes(dir.File("--help.bmp")), ReadBytes(dir.File("square.bmp")));
}

// The file's data ends before its last rows: they are black, and a warning
// says how many; a TIFF that lacks its last strips says the same.
TEST_F(CorvanelThin, ACutShortPictureIsThinnedWithAWarning) {
    const std::vector<std::uint8_t> whole = ReadBytes(dir.File("square.bmp"));
    struct Case {
        std::size_t keep;  // bytes of the file
        std::string warning;
    };
    // Five pixels of three bytes make 15, and rows of a bitmap are padded to a multiple of four,
    // which gives 16.
    const std::size_t row = 16;  // 5 pixels, padded
    // One byte less cuts only the padding of the last stored row, yet that row counts as missing.
    // Taking off 3 * 16 = 48 bytes removes three whole rows and asks for the plural.
    const Case cases[] = {
        {whole.size(), ""},
        {whole.size() - 1, "1 row missing"},
        {whole.size() - 3 * row, "3 rows missing"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir.File("cut.bmp"),
                   std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.keep));
        const Outcome outcome =
            RunThin(dir, Quote(dir.File("cut.bmp")) + " " + Quote(dir.File("out.bmp")));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        if (c.warning.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            // The match is exact, so the count, its singular or plural and the file name must all
            // be right, and nothing else may be printed.
            EXPECT_EQ(outcome.err, "corvanel-thin: warning: " + dir.File("cut.bmp") +
                                       " is cut short: " + c.warning + ", made black\n");
        }
        EXPECT_TRUE(std::filesystem::exists(dir.File("out.bmp")));
    }
    // The expected name goes through ShellQuoted because the path to the test data may hold
    // characters that the message quotes.
    const std::string tiff = testing_support::DataFile("wild/tiff-cut-g4-strips.tif");
    const Outcome outcome = RunThin(dir, Quote(tiff) + " " + Quote(dir.File("out.bmp")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "corvanel-thin: warning: " + platform::ShellQuoted(tiff) +
                               " is cut short: 16 rows missing, made black\n");
}

// A FIFO is read like a file; /dev/zero named .jpg fails at once instead of
// filling the memory.
TEST_F(CorvanelThin, InputsThatAreNotRegularFiles) {
    ASSERT_EQ(::mkfifo(dir.File("fifo.bmp").c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so cat has to run in the background. The
    // program's status is kept in s because wait would replace it.
    const Outcome fromFifo =
        RunShell(dir, "cat " + Quote(dir.File("square.bmp")) + " > " + Quote(dir.File("fifo.bmp")) +
                          " & " + Quote(CORVANEL_THIN) + " " + Quote(dir.File("fifo.bmp")) + " " +
                          Quote(dir.File("out.bmp")) + "; s=$?; wait; exit $s");
    EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")), kThinSquare);

    // The link gives the endless device a picture's ending. The run must end with the status of an
    // input that cannot be loaded, and leave no output behind.
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "zero.jpg");
    const Outcome zero =
        RunThin(dir, Quote(dir.File("zero.jpg")) + " " + Quote(dir.File("zero.bmp")));
    EXPECT_EQ(zero.status, 1) << zero.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("zero.bmp")));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Memory for the picture but not for thinning it: said plainly, exit 1. The
// address-space limit is found by trying: the least that loads and saves the
// picture, and a little more.
TEST_F(CorvanelThin, NotEnoughMemoryToThinIsSaidPlainly) {
    // The pixels take 3000 * 3000 * 3 = 27 million bytes, so the memory for the picture far
    // outweighs the steps in which the limit is searched.
    const int size = 3000;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3, 255);
    // Every 97th pixel is black. The step is a multiple of three, so i stays on the first byte of
    // a pixel and i + 2 stays inside the vector.
    for (std::size_t i = 0; i < pixels.size(); i += 3 * 97)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    WriteBytes(dir.File("big.bmp"), Bmp24(size, size, pixels));
    // The limit is in KiB and holds only for the shell of this one run.
    const auto run = [&](long kib, const std::string& options) {
        return RunShell(dir, "ulimit -v " + std::to_string(kib) + "; " + Quote(CORVANEL_THIN) +
                                 " " + options + " " + Quote(dir.File("big.bmp")) + " " +
                                 Quote(dir.File("out.bmp")));
    };
    // The search keeps a limit that fails in fails and one that succeeds in works. It starts from
    // 1 MiB, which is taken to fail without a run, and 4 GiB, which the next line checks.
    long fails = 1 << 10, works = 1 << 22;  // KiB
    ASSERT_EQ(run(works, "--no-thin").status, 0);
    // Each round halves the gap, so 13 runs bring it from 4 GiB down to 512 KiB or less.
    while (works - fails > 512) {
        // The conditional below chooses which of the two variables receives the middle, so the
        // invariant holds after each round.
        const long middle = (works + fails) / 2;
        (run(middle, "--no-thin").status == 0 ? works : fails) = middle;
    }
    // The extra 2 MiB keeps loading clear of the limit, so that the memory runs out in the
    // thinning. The message must then name that step and the file.
    const Outcome outcome = run(works + 2048, "");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.err,
              "corvanel-thin: not enough memory to thin " + dir.File("big.bmp") + "\n");
}
#endif

}  // namespace
