// The language corvanel-thin speaks (English, or the window's Japanese under
// a Japanese locale, from the catalogue built in, whatever locales the
// machine has), and file names in its messages, quoted so that no name
// reaches the terminal raw.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/Pictures.h"
#include "support/TestFiles.h"
#include "tests/cli/ThinRunner.h"

namespace {

using cli_testing::Outcome;
using cli_testing::Quote;
using cli_testing::RunShell;
using cli_testing::Thin;
using cli_testing::WriteThickSquare;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The environments of a run: with and without a Japanese locale. env -i so
// the test's own locale has no say.
const char kEnglish[] = "env -i";
const char kEnglishLang[] = "env -i LANG=en_GB.UTF-8";
const char kJapaneseLang[] = "env -i LANG=ja_JP.UTF-8";
const char kJapaneseLanguage[] = "env -i LC_ALL=C.UTF-8 LANGUAGE=ja";
const char kCSilencesLanguage[] = "env -i LC_ALL=C LANGUAGE=ja";

TEST(Language, MessagesInEnglishAndUnderAJapaneseLocale) {
    TempDir dir;
    WriteThickSquare(dir.File("square.bmp"));
    WriteBytes(dir.File("bad.bmp"), {'B', 'M', 0, 0});
    WriteBytes(dir.File("bad.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
    WriteBytes(dir.File("grey.bmp"), testing_support::Bmp8(1, 1, {{0, 0, 0}}, {0}));
    std::filesystem::create_directory(dir.File("folder.bmp"));
    const std::string square = Quote(dir.File("square.bmp"));
    struct Case {
        const char* environment;
        std::string arguments;
        std::string said;  // the first line of standard error, after "corvanel-thin: "
    };
    const std::string bad = dir.File("bad.bmp"), missing = dir.File("missing.bmp"),
                      folder = dir.File("folder.bmp"), grey = dir.File("grey.bmp");
    const std::string cannotCreate = square + " " + Quote(folder);
    const Case cases[] = {
        {kEnglish, Quote(bad) + " out.bmp", "cannot load " + bad + ": bitmap image is not valid"},
        {kEnglishLang, Quote(bad) + " out.bmp",
         "cannot load " + bad + ": bitmap image is not valid"},
        {kJapaneseLang, Quote(bad) + " out.bmp",
         "cannot load " + bad + ": ビットマップ イメージは有効ではありません"},
        {kJapaneseLanguage, Quote(bad) + " out.bmp",
         "cannot load " + bad + ": ビットマップ イメージは有効ではありません"},
        {kCSilencesLanguage, Quote(bad) + " out.bmp",
         "cannot load " + bad + ": bitmap image is not valid"},
        {kEnglish, Quote(missing) + " out.bmp",
         "cannot open file " + missing + ": No such file or directory"},
        {kJapaneseLang, Quote(missing) + " out.bmp",
         "ファイル " + missing + " を開けません: No such file or directory"},
        {kEnglish, cannotCreate, "cannot create file " + folder + ": Is a directory"},
        {kJapaneseLanguage, cannotCreate,
         "ファイル " + folder + " を作成できません: Is a directory"},
        {kEnglish, Quote(grey) + " out.bmp",
         grey + ": the picture is not a 24-bit bitmap; it may not be processed correctly"},
        {kJapaneseLang, Quote(grey) + " out.bmp",
         grey + ": 画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．"},
        // Texts with no Japanese of their own stay English.
        {kJapaneseLang, Quote(dir.File("bad.png")) + " out.bmp",
         dir.File("bad.png") + ": not a valid PNG picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.arguments);
        const Outcome outcome = RunShell(dir, "cd " + Quote(dir.File("")) + " && " + c.environment +
                                                  " " + Thin() + " " + c.arguments);
        const std::string first = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_EQ(first.rfind("corvanel-thin: " + c.said, 0), 0u) << first;
    }
}

// A name holding a line break or terminal codes is shown quoted: nothing
// but printable text reaches the terminal, and a name cannot pass for the
// batch's summary line.
TEST(Language, NamesInMessagesAreQuoted) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("in"));
    std::filesystem::create_directory(dir.File("out"));
    const std::string forged = "x.png\ncorvanel-thin: 2 done, 0 failed";
    const std::string escape = "\x1b]0;owned\x07\x1b[2J.png";
    for (const std::string& name : {forged, escape})
        WriteBytes(dir.File("in/" + name), {'n', 'o', 'p', 'e'});
    WriteThickSquare(dir.File("in/good.bmp"));
    const Outcome outcome =
        RunShell(dir, "cd " + Quote(dir.File("in")) + " && " + Thin() + " --output-dir ../out * ");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string failure = ": format not recognised (not BMP, JPEG, PNG, TIFF or PBM/PGM/PPM)";
    // Files run side by side fail in any order; the summary is last.
    const std::size_t firstEnd = outcome.err.find('\n') + 1;
    const std::multiset<std::string> lines = {outcome.err.substr(0, firstEnd),
                                              outcome.err.substr(firstEnd)};
    const std::string escapeLine = "corvanel-thin: ''$'\\033'']0;owned'$'\\a\\033''[2J.png'";
    const std::string forgedLine = "corvanel-thin: 'x.png'$'\\n''corvanel-thin: 2 done, 0 failed'";
    const std::string summary = "corvanel-thin: 1 done, 2 failed\n";
    EXPECT_TRUE(lines == (std::multiset<std::string>{escapeLine + failure + "\n",
                                                     forgedLine + failure + "\n" + summary}) ||
                lines == (std::multiset<std::string>{forgedLine + failure + "\n",
                                                     escapeLine + failure + "\n" + summary}))
        << outcome.err;
    for (const char c : outcome.err)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
}

}  // namespace
