// How messages are told: file names quoted as GNU tools quote them, the
// language chosen from the environment as gettext chooses it, and the
// catalogue's Japanese.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/MessageStyle.h"
#include "platform/system/Messages.h"
#include "platform/system/QuotedName.h"
#include "support/TestFiles.h"

namespace {

using platform::Language;
using platform::ShellQuoted;

// The output of a bash command, or nothing when it could not run.
std::string Output(const std::string& command) {
    std::string line = "bash -c '";
    for (const char c : command) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
    std::string out;
    if (std::FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// A name for the shell as bash's printf %q would not: hex escapes of every
// byte, so the test's own quoting cannot share a fault with the one tested.
std::string HexEscaped(const std::string& name) {
    std::string escaped = "$'";
    for (const unsigned char c : name) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        escaped += hex;
    }
    return escaped + "'";
}

const std::vector<std::string> kNames = {
    "plain",
    "a.b",
    "-x",
    "sp ace",
    "it's",
    "it's $x",
    "d\"q",
    "a$b",
    "#x",
    "x#",
    "~x",
    "x~",
    "{",
    "{}",
    "a{b",
    "a=b",
    "a,b:c@d%e+f",
    "a\nb",
    "\x1b[31m",
    "tab\t",
    "\xc3\xa9",
    "\xff",
    "x'y\"z",
    "!",
    "a&b",
    "\n\n",
    "\x7f",
    "\xc2\x85",
    "\xe3\x81",
    "a b'",
    "'",
    "\a\b\f\r\v",
    "\x01",
    "5 done, 0 failed",
    "]",
    "a]b",
    "\xf0\x9f\x98\x80",
    "\xed\xa0\x80",
    "\xc0\xaf",
    "\xc2\xa0",
};

// Our quoting is what `ls --quoting-style=shell-escape` prints, name by
// name (ls in a UTF-8 locale, each name made as a file).
TEST(ShellQuoted, QuotesAsLsDoes) {
    if (Output("ls --quoting-style=shell-escape / >/dev/null 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "no GNU ls here";
    testing_support::TempDir dir;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const std::string folder = dir.File(std::to_string(i));
        std::string command = "mkdir '";
        for (const char* part : {"' && cd '", "' && touch -- "}) (command += folder) += part;
        command += HexEscaped(kNames[i]);
        command += " && LC_ALL=C.UTF-8 ls --quoting-style=shell-escape";
        const std::string listed = Output(command);
        // ls restarts its quotes after a "'" before a control character;
        // the shell reads both forms alike, which the next test checks.
        if (kNames[i] == "it's\n") continue;
        EXPECT_EQ(ShellQuoted(kNames[i]) + "\n", listed) << "name " << HexEscaped(kNames[i]);
    }
}

// Whatever the name, what comes out is printable ASCII or whole UTF-8, holds
// no line break, and a shell reads it back as the very name.
TEST(ShellQuoted, IsPrintableAndTheShellReadsTheNameBack) {
    std::vector<std::string> names = kNames;
    names.push_back("");
    for (int byte = 1; byte < 256; ++byte) names.push_back("a" + std::string(1, char(byte)) + "b");
    for (const std::string& name : names) {
        const std::string quoted = ShellQuoted(name);
        for (const unsigned char c : quoted)
            EXPECT_TRUE(c >= 0x20 && c != 0x7f) << HexEscaped(name);
        const std::string back = Output("printf %s " + quoted + " | od -An -tx1 2>&1");
        const std::string expected =
            Output("printf %s " + HexEscaped(name) + " | od -An -tx1 2>&1");
        EXPECT_EQ(back, expected) << "name " << HexEscaped(name) << " quoted " << quoted;
    }
}

// A library's text keeps its words and loses its control characters.
TEST(PrintableText, EscapesWhatCouldDriveTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"Can not read TIFF directory count", "Can not read TIFF directory count"},
        {"a\nb", "a\\nb"},
        {"\x1b[2J", "\\033[2J"},
        {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \\377"},
        {"\xc2\x9b", "\\302\\233"},
    };
    for (const auto& [text, printable] : cases) EXPECT_EQ(platform::PrintableText(text), printable);
    EXPECT_EQ(platform::messages::InvalidPicture("a.tif", "TIFF", "x\ny"),
              "a.tif: not a valid TIFF picture: x\\ny");
}

TEST(LanguageOfEnvironment, FollowsGettextsRules) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        Language expected;
    };
    const Case cases[] = {
        {"nothing set", {}, Language::English},
        {"LANG Japanese", {{"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {"LANG Japanese, no character set", {{"LANG", "ja_JP"}}, Language::Japanese},
        {"LANG ja alone", {{"LANG", "ja"}}, Language::Japanese},
        {"LANG Japanese in EUC-JP", {{"LANG", "ja_JP.eucJP"}}, Language::English},
        {"LANG English", {{"LANG", "en_GB.UTF-8"}}, Language::English},
        {"LC_MESSAGES over LANG",
         {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.utf8"}},
         Language::Japanese},
        {"LC_ALL over LC_MESSAGES",
         {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}},
         Language::English},
        {"LC_ALL=C silences LANGUAGE", {{"LC_ALL", "C"}, {"LANGUAGE", "ja"}}, Language::English},
        {"LANGUAGE with no locale is ignored", {{"LANGUAGE", "ja"}}, Language::English},
        {"LANGUAGE with C.UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ja"}}, Language::Japanese},
        {"LANGUAGE over LANG",
         {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "de:fr"}},
         Language::Japanese},
        {"LANGUAGE lists ja after one without a catalogue",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:ja_JP"}},
         Language::Japanese},
        {"LANGUAGE of others only",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr"}},
         Language::English},
        {"POSIX", {{"LANG", "POSIX"}}, Language::English},
    };
    for (const Case& c : cases) {
        const auto lookup = [&](const char* variable) -> const char* {
            const auto found = c.environment.find(variable);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(platform::LanguageOfEnvironment(lookup), c.expected) << c.what;
    }
}

// Every platform text in both languages, names quoted or not by the style;
// the window's style is the default and keeps its Japanese as it was.
TEST(Messages, AreToldInTheStylesLanguage) {
    namespace messages = platform::messages;
    struct Case {
        std::string told;
        const char* expected;
    };
    const platform::MessageStyle english{Language::English, true};
    const platform::MessageStyle japanese{Language::Japanese, true};
    const auto tell = [](platform::MessageStyle style, auto message) {
        platform::SetMessageStyle(style);
        std::string text = message();
        platform::SetMessageStyle(platform::kWindowStyle);
        return text;
    };
    const auto scanLine = [] { return std::string(messages::kScanLineOutOfRange); };
    const auto invalid = [] { return std::string(messages::kInvalidBitmap); };
    const auto resources = [] { return std::string(messages::kOutOfResources); };
    const auto create = [] { return messages::CannotCreateFile("my scan.bmp"); };
    const auto open = [] { return messages::CannotOpenFile("a.bmp", "Too many open files"); };
    const auto jpeg = [] { return messages::JpegError(42); };
    EXPECT_EQ(platform::CurrentMessageStyle().language, Language::Japanese);
    EXPECT_FALSE(platform::CurrentMessageStyle().quoteNames);
    const Case cases[] = {
        {tell(platform::kWindowStyle, scanLine), "スキャンライン のインデックスが範囲を越えました"},
        {tell(platform::kWindowStyle, invalid), "ビットマップ イメージは有効ではありません"},
        {tell(platform::kWindowStyle, resources), "リソースが不足しています"},
        {tell(platform::kWindowStyle, create), "ファイル my scan.bmp を作成できません"},
        {tell(platform::kWindowStyle, jpeg), "JPEG エラー #42"},
        {tell(japanese, create), "ファイル 'my scan.bmp' を作成できません"},
        {tell(japanese, open), "ファイル a.bmp を開けません: Too many open files"},
        {tell(japanese, scanLine), "スキャンライン のインデックスが範囲を越えました"},
        {tell(english, scanLine), "scan line index out of range"},
        {tell(english, invalid), "bitmap image is not valid"},
        {tell(english, resources), "out of system resources"},
        {tell(english, create), "cannot create file 'my scan.bmp'"},
        {tell(english, open), "cannot open file a.bmp: Too many open files"},
        {tell(english, jpeg), "JPEG error #42"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.told, c.expected);
}

}  // namespace
