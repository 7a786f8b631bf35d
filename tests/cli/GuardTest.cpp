// What corvanel-thin refuses before it starts, and how it stops: an output
// that is one of the inputs, a picture for a terminal, more files at once
// than the open-file limit allows, Ctrl-C in the middle of a batch.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

namespace {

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

class Guard : public ::testing::Test {
protected:
    void SetUp() override { WriteThickSquare(dir.File("a.bmp")); }
    TempDir dir;
};

// The same file as INPUT and OUTPUT, however it is reached, is refused
// before anything is read or written: the scan stays byte for byte.
TEST_F(Guard, AnOutputThatIsAnInputIsRefusedBeforeAnyWork) {
    std::filesystem::create_symlink("a.bmp", dir.File("link.bmp"));
    std::filesystem::create_hard_link(dir.File("a.bmp"), dir.File("hard.bmp"));
    std::filesystem::copy_file(dir.File("a.bmp"), dir.File("b.bmp"));
    std::filesystem::create_directory(dir.File("out"));
    const auto scan = ReadBytes(dir.File("a.bmp"));
    const std::string a = Quote(dir.File("a.bmp"));
    struct Case {
        std::string command;
        std::string named;  // in the refusal
    };
    const Case cases[] = {
        {Thin() + " " + a + " " + a, dir.File("a.bmp") + " and " + dir.File("a.bmp")},
        {Thin() + " " + a + " " + Quote(dir.File("link.bmp")), "link.bmp"},
        {Thin() + " " + Quote(dir.File("hard.bmp")) + " " + a, "hard.bmp and"},
        {Thin() + " --format png " + a + " " + Quote(dir.File("hard.bmp")), "hard.bmp are"},
        {Thin() + " - " + a + " <" + a, "standard input and " + dir.File("a.bmp")},
        {Thin() + " " + a + " - >>" + a, " and standard output are the same file"},
        // A batch into the inputs' own folder; the clash may be any pair.
        {"cd " + Quote(dir.File("")) + " && " + Thin() + " b.bmp a.bmp --output-dir .",
         " are the same file"},
        {"cd " + Quote(dir.File("")) + " && " + Thin() +
             " out/../b.bmp --jobs 2 --output-dir out/..",
         "b.bmp are the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome outcome = RunShell(dir, c.command);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("are the same file"), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(ReadBytes(dir.File("a.bmp")), scan);
        EXPECT_EQ(ReadBytes(dir.File("b.bmp")), scan);
        EXPECT_EQ(Listing(dir.File("")),
                  (std::set<std::string>{"a.bmp", "b.bmp", "hard.bmp", "link.bmp", "out",
                                         "stdout.txt", "stderr.txt"}));
    }
    // Outputs beside their inputs under other names go ahead.
    const Outcome apart = RunShell(dir, "cd " + Quote(dir.File("")) + " && " + Thin() +
                                            " a.bmp b.bmp --format png --output-dir .");
    EXPECT_EQ(apart.status, 0) << apart.err;
    EXPECT_EQ(RowsOfFile(dir.File("a.png")), kThinSquare);
}

// The check for the same file leaves a FIFO alone: opening it would let a
// writer waiting already write into nothing and go, and the read itself
// would then wait for ever (as it did under ThreadSanitizer's slower pace).
TEST_F(Guard, AFifoWhoseWriterWaitsAlreadyIsRead) {
    const std::string fifo = Quote(dir.File("scan.fifo"));
    const Outcome outcome =
        RunShell(dir, "mkfifo " + fifo + " && { cat " + Quote(dir.File("a.bmp")) + " >" + fifo +
                          " & sleep 0.3; timeout 20 " + Thin() + " " + fifo + " " +
                          Quote(dir.File("out.bmp")) + "; }");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(RowsOfFile(dir.File("out.bmp")), kThinSquare);
}

// A picture is not written to a terminal unless forced, as gzip does; a
// pipe or a file takes it. The terminal is a pseudo-terminal from script(1).
TEST_F(Guard, APictureIsNotWrittenToATerminalUnlessForced) {
    if (RunShell(dir, "command -v script").status != 0) GTEST_SKIP() << "no script(1) here";
    struct Case {
        std::string options;
        int status;
        bool written;
    };
    const Case cases[] = {{"", 2, false}, {"--force", 0, true}, {"-f", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The program's standard output is the terminal; its standard
        // error goes to a file, its status through a file.
        const std::string inner = Thin() + " " + c.options + " " + Quote(dir.File("a.bmp")) +
                                  " - 2>" + Quote(dir.File("err.txt")) + "; echo $? >" +
                                  Quote(dir.File("status.txt"));
        const Outcome outcome =
            RunShell(dir, "script -qec " + Quote(inner) + " /dev/null </dev/null");
        const auto status = ReadBytes(dir.File("status.txt"));
        const auto err = ReadBytes(dir.File("err.txt"));
        const std::string errText(err.begin(), err.end());
        EXPECT_EQ(std::string(status.begin(), status.end()), std::to_string(c.status) + "\n")
            << errText;
        EXPECT_EQ(outcome.out.find("BM") != std::string::npos, c.written) << errText;
        if (!c.written) {
            EXPECT_NE(errText.find("will not write a picture to a terminal"), std::string::npos)
                << errText;
        }
    }
    const Outcome piped = RunShell(dir, Thin() + " " + Quote(dir.File("a.bmp")) + " - | wc -c");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out, "0\n");
}

// --jobs 1024 under a small open-file limit: the jobs are fewer, said once,
// and every file is done. Without the cap, files fail to open.
TEST_F(Guard, JobsStayWithinTheOpenFileLimit) {
    std::filesystem::create_directory(dir.File("in"));
    std::filesystem::create_directory(dir.File("out"));
    constexpr int kFiles = 120;
    for (int i = 0; i < kFiles; ++i)
        std::filesystem::copy_file(dir.File("a.bmp"), dir.File("in/" + std::to_string(i) + ".bmp"));
    const Outcome outcome =
        RunShell(dir, "ulimit -n 48 && " + Thin() + " --jobs 1024 " + Quote(dir.File("in")) +
                          "/*.bmp --output-dir " + Quote(dir.File("out")));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::regex said(
        "corvanel-thin: the open-file limit \\(ulimit -n 48\\) allows ([0-9]+) files at once; "
        "thinning \\1 at once instead of 120\n"
        "corvanel-thin: 120 done, 0 failed\n");
    EXPECT_TRUE(std::regex_match(outcome.err, said)) << outcome.err;
    EXPECT_EQ(Listing(dir.File("out")).size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(RowsOfFile(dir.File("out/77.bmp")), kThinSquare);
}

// A file that cannot be opened says the system's reason.
TEST_F(Guard, OpenErrorsSayTheSystemsReason) {
    std::filesystem::create_directory(dir.File("folder.bmp"));
    ::chmod(dir.File("a.bmp").c_str(), 0);
    struct Case {
        std::string input;
        std::string reason;
    };
    std::vector<Case> cases = {{dir.File("missing.bmp"), "No such file or directory"},
                               {dir.File("folder.bmp"), "Is a directory"}};
    if (::geteuid() != 0) cases.push_back({dir.File("a.bmp"), "Permission denied"});
    for (const Case& c : cases) {
        const Outcome outcome = RunThin(dir, Quote(c.input) + " " + Quote(dir.File("out.bmp")));
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(outcome.err,
                  "corvanel-thin: cannot open file " + c.input + ": " + c.reason + "\n");
    }
}

// Ctrl-C (and SIGTERM) in the middle of a batch: the summary with the files
// not started, every output written whole, no temporary file left, and the
// process ends by the signal (a shell sees 130 or 143).
TEST_F(Guard, AnInterruptedBatchSaysHowFarItCameAndLeavesWholeFiles) {
    std::filesystem::create_directory(dir.File("in"));
    const auto big = testing_support::Bmp24(600, 600, std::vector<std::uint8_t>(600 * 600 * 3, 0));
    testing_support::WriteBytes(dir.File("in/big.bmp"), big);
    constexpr int kFiles = 400;
    std::vector<std::string> arguments = {CORVANEL_THIN, "--jobs", "2", "--output-dir",
                                          dir.File("out")};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = dir.File("in/" + std::to_string(i) + ".bmp");
        std::filesystem::create_hard_link(dir.File("in/big.bmp"), name);
        arguments.push_back(name);
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(dir.File("out"));
        std::filesystem::create_directory(dir.File("out"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = ::open(dir.File("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            for (const int s : {SIGINT, SIGTERM}) ::signal(s, SIG_DFL);
            std::vector<char*> argv;
            argv.reserve(arguments.size() + 1);
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Wait until a few files are written, then interrupt.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Listing(dir.File("out")).size() < 4 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        const auto errBytes = ReadBytes(dir.File("err.txt"));
        const std::string err(errBytes.begin(), errBytes.end());
        std::smatch summary;
        ASSERT_TRUE(std::regex_match(
            err, summary,
            std::regex("corvanel-thin: ([0-9]+) done, 0 failed, ([0-9]+) not started\n")))
            << err;
        const int done = std::stoi(summary[1]), notStarted = std::stoi(summary[2]);
        EXPECT_EQ(done + notStarted, kFiles);
        EXPECT_GT(notStarted, 0);
        // Files under way when the signal came may have reached the disk.
        const std::set<std::string> written = Listing(dir.File("out"));
        EXPECT_GE(static_cast<int>(written.size()), done);
        EXPECT_LE(static_cast<int>(written.size()), done + 2);
        for (const std::string& name : written) {
            ASSERT_TRUE(std::regex_match(name, std::regex("[0-9]+\\.bmp"))) << name;
            EXPECT_EQ(RowsOfFile(dir.File("out/" + name)).size(), 600u) << name;
        }
    }
}

// On a terminal the progress line is erased before the summary of a batch
// stopped by a signal. SIGTERM: a shell leaves it alone in a background
// job, where it ignores SIGINT (and so does corvanel-thin then). The shell's
// own stderr is closed off: bash reports the killed job ("Terminated") or
// not, depending on when it reaps it.
TEST_F(Guard, AnInterruptedBatchOnATerminalErasesItsProgressLine) {
    if (RunShell(dir, "command -v script").status != 0) GTEST_SKIP() << "no script(1) here";
    std::filesystem::create_directory(dir.File("in"));
    std::filesystem::create_directory(dir.File("out"));
    testing_support::WriteBytes(
        dir.File("in/big.bmp"),
        testing_support::Bmp24(600, 600, std::vector<std::uint8_t>(600 * 600 * 3, 0)));
    for (int i = 0; i < 1000; ++i)
        std::filesystem::create_hard_link(dir.File("in/big.bmp"),
                                          dir.File("in/" + std::to_string(i) + ".bmp"));
    std::filesystem::remove(dir.File("in/big.bmp"));
    const std::string inner = "cd " + Quote(dir.File("")) + " && { " + Thin() +
                              " --jobs 2 in/*.bmp --output-dir out 2>&1 & pid=$!; "
                              "exec 2>/dev/null; "
                              "while [ $(ls out | wc -l) -lt 3 ]; do sleep 0.01; done; "
                              "kill -TERM $pid; wait $pid; echo status=$?; }";
    const Outcome outcome = RunShell(dir, "script -qec " + Quote(inner) + " /dev/null </dev/null");
    const std::regex erased(
        "[^]*\r\x1b\\[K"
        "corvanel-thin: [0-9]+ done, 0 failed, [1-9][0-9]* not started\\r?\\n"
        "status=143\\r?\\n");
    EXPECT_TRUE(std::regex_match(outcome.out, erased)) << outcome.out;
}

}  // namespace
