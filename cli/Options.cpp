/*
 * Turns the argument list into a Command: filled Options, a call for the help or version text, or
 * a UsageError with its message. ParseCommandLine first looks for --help and --version, then goes
 * through the arguments once, finds each option in kFlags or kValued and calls its setter. A
 * setter with a value returns a Problem, empty when the value was taken, and the first problem
 * ends the parse. The setters share just the Options being filled, so a repeated option writes
 * over its earlier value. Checks that span several options, and SetNames, wait until the loop is
 * over.
 */
#include "cli/Options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include <charconv>

#include "platform/system/FileName.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/QuotedName.h"

// The two forms are the two ways SetNames reads the names: without --output-dir exactly two are
// wanted, with it they are all INPUTs.
const char kSynopsis[] =
    "usage: corvanel-thin [OPTION]... INPUT OUTPUT\n"
    "       corvanel-thin [OPTION]... INPUT... --output-dir DIR\n";

// Limits stand here as plain text, while messages such as SetSauvola's take theirs from the
// constants. A changed kMostSauvolaWindow shows in the message by itself, but 3-2047 here has to
// be edited by hand.
const char kHelpText[] =
    "\n"
    "Loads INPUT, makes it black and white on each pixel's blue byte, thins every\n"
    "black figure to lines one pixel wide, and writes the result to OUTPUT, or\n"
    "for each INPUT to DIR/<INPUT's name without its extension>.<format>.\n"
    "INPUT's format is told by its content: BMP, JPEG, PNG, TIFF (its first\n"
    "page), PBM/PGM/PPM. OUTPUT's format is told by its extension: .png, .pbm\n"
    "(raw PBM), .tif or .tiff (CCITT G4 for black and white, Deflate otherwise),\n"
    ".svg, .dxf and .geojson (the centre lines of the thinned picture as paths),\n"
    "and BMP for .bmp and any other name. A '-' for INPUT reads standard input,\n"
    "for OUTPUT writes standard output (BMP unless --format says otherwise).\n"
    "\n"
    "  --threshold N      black where the blue byte is N or less (0-255; 128)\n"
    "  --threshold otsu   Otsu's threshold, found for each picture\n"
    "  --threshold sauvola[:WINDOW[:K]]\n"
    "                     Sauvola's threshold, found for each pixel from the\n"
    "                     WINDOW x WINDOW square around it (odd, 3-2047; 25) and\n"
    "                     K (0-1; 0.2): for pages under uneven light\n"
    "  --channel CHANNEL  the ink is told by blue (the default), green, red or grey\n"
    "                     (0.299 R + 0.587 G + 0.114 B)\n"
    "  --invert           the figures are the light pixels (white on black)\n"
    "  --despeckle N      remove black specks of fewer than N pixels (8-connected)\n"
    "  --fill-holes N     fill white holes of fewer than N pixels (4-connected, not\n"
    "                     touching the edge) before thinning\n"
    "  --edge white       thin as if a white border ran round the picture, so\n"
    "                     figures wear away from the edge too (default: neither,\n"
    "                     the edge is no background)\n"
    "  --format FORMAT    write bmp, png, pbm, tiff, svg, dxf or geojson whatever\n"
    "                     OUTPUT is called\n"
    "  --prune L          remove every spur (a branch from an end point to a\n"
    "                     junction) of fewer than L pixels after thinning\n"
    "  --graph FILE       also write the skeleton's branches as a table, FILE.csv\n"
    "                     or FILE.json (in a batch: DIR/<name>.csv or .json)\n"
    "  --join             centre lines go on through junctions, straightest way\n"
    "  --simplify PX      simplify centre lines within PX pixels (default 0)\n"
    "  --output-dir DIR   write every INPUT into DIR (a batch)\n"
    "  --jobs N           thin N files of a batch at once (default: one per usable\n"
    "                     core)\n"
    "  --threads N        thin each picture on at most N threads (the thinning\n"
    "                     uses two at most, and one where one core is usable;\n"
    "                     default: two for big pictures where two are usable)\n"
    "  --max-memory SIZE  the most memory the whole run may take, as 4G, 800M or\n"
    "                     bytes (default: a quarter of the memory the process may\n"
    "                     use, its control group's limit if lower, at least 1G);\n"
    "                     files of a batch wait for memory rather than fail\n"
    "  --no-thin          load and write back unchanged (a format converter); with\n"
    "                     --threshold, --channel, --invert, --despeckle or\n"
    "                     --fill-holes, write the cleaned black and white picture\n"
    "  -f, --force        write a picture to standard output even on a terminal\n"
    "  --timings          print how long each step took on standard error\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "  --                 end the options: the names after it may start with '-'\n"
    "\n"
    "An option's value follows it or comes after '=' (--jobs=4). A batch prints\n"
    "one line on standard error for each file that failed, and last\n"
    "\"N done, N failed\"; on a terminal a progress line shows how far it is.\n"
    "Ctrl-C stops it with \"N done, N failed, N not started\". An OUTPUT that is an\n"
    "INPUT (also through a link) is refused before any work. File names in\n"
    "messages are quoted as ls quotes them. Messages are in English, or in the\n"
    "window's Japanese under a Japanese locale (LANG=ja_JP.UTF-8, LANGUAGE=ja).\n"
    "\n"
    "Every OUTPUT appears only when complete and on the disk: after a crash or a\n"
    "power cut it is the old file or the new one, never a part. It keeps the old\n"
    "file's mode; a symbolic link is written through, a device or FIFO written\n"
    "into. `man corvanel-thin` tells the rest.\n"
    "\n"
    "exit status: 0 done (a BMP INPUT cut short, or a TIFF one whose rows there\n"
    "are known right, is thinned all the same, with a warning), 1 an INPUT cannot\n"
    "be loaded, or there is not enough memory to thin it, 2 usage error (also an\n"
    "OUTPUT that is an INPUT, or a picture for a terminal without --force), 3 an\n"
    "OUTPUT cannot be written (3 wins over 1 in a batch); stopped by SIGINT or\n"
    "SIGTERM, it ends by the signal (130 or 143 in a shell)\n";

namespace {

// The options without a value: each sets one field.
struct Flag {
    // Compared with the whole text before any '=', so a shortened name such as --time matches
    // nothing.
    const char* name;
    // A lambda without captures turns into this plain function pointer, which lets the table be
    // constexpr.
    void (*set)(Options&);
};

constexpr Flag kFlags[] = {
    {"--no-thin", [](Options& options) { options.thin = false; }},
    {"--timings", [](Options& options) { options.timings = true; }},
    {"--invert",
     [](Options& options) {
         options.cleaning.ink.invert = true;
         // Marks the clean-up as asked for, so that --no-thin still writes a black and white
         // picture; --threshold, --channel, --despeckle and --fill-holes do the same in their
         // setters.
         options.cleaning.asked = true;
     }},
    {"--force", [](Options& options) { options.force = true; }},
    {"-f", [](Options& options) { options.force = true; }},
    {"--join", [](Options& options) { options.join = true; }},
};

// An argument in quotes, its control characters escaped.
std::string Quoted(const std::string& arg) {
    std::string quoted = platform::ShellQuoted(arg);
    // A result that already opens with a quote is left alone; a bare abc becomes 'abc'.
    if (quoted.front() == '\'' || quoted.front() == '"') return quoted;
    return "'" + quoted + "'";
}

// A whole number of at most `digits` decimal digits.
std::optional<int> SmallNumber(const std::string& text, std::size_t digits) {
    // The length is checked before std::stoi runs, which throws when a number does not fit an int;
    // the callers ask for at most 7 digits. Signs and spaces are refused, and leading zeros count
    // as digits: with a limit of 3, 007 gives 7 but 0007 is refused.
    if (text.empty() || text.size() > digits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

using Problem = std::optional<std::string>;

// A plain decimal number of at least 0, as 0.2, 1 or .35: digits, and at
// most one point.
std::optional<double> Fraction(const std::string& text) {
    // A lone point needs its own test, since the character test would let it through; 1e3, -1 and
    // inf fail on their letters or sign.
    if (text.empty() || text.size() > 12 || text == "." ||
        std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// "sauvola", "sauvola:WINDOW" or "sauvola:WINDOW:K".
Problem SetSauvola(Options& options, const std::string& value) {
    // A fresh Threshold, stored in options only when every part is good. Nothing is kept from an
    // earlier --threshold: sauvola:31 followed by a plain sauvola is back at the default window.
    Threshold threshold;
    threshold.sauvola = true;
    // value is "sauvola" or starts "sauvola:".
    const std::size_t colon = value.size() > 7 ? value.find(':', 8) : std::string::npos;
    // The first colon is at index 7, so the window starts at 8, and so does the search for a
    // second colon. In sauvola:31:0.35 that one is at 10: the window is the 2 characters from 8,
    // "31", and K is the text from 11, "0.35".
    if (value.size() > 7) {
        const std::string window = value.substr(8, colon == std::string::npos ? colon : colon - 8);
        const std::optional<int> size = SmallNumber(window, 4);
        // An empty window, as in sauvola: or sauvola::0.3, gives no number and is refused, so K
        // cannot be given without a window.
        if (!size || *size < 3 || *size > kMostSauvolaWindow || *size % 2 == 0)
            return "--threshold " + Quoted(value) + ": the window " + Quoted(window) +
                   " is not an odd number of pixels from 3 to " +
                   std::to_string(kMostSauvolaWindow);
        threshold.window = *size;
    }
    if (colon != std::string::npos) {
        const std::string k = value.substr(colon + 1);
        const std::optional<double> weight = Fraction(k);
        // Fraction lets no sign through, so only the upper bound is left to check. An empty K is
        // refused too, and so is a third colon, which ends up in this text.
        if (!weight || *weight > 1)
            return "--threshold " + Quoted(value) + ": K " + Quoted(k) +
                   " is not a number from 0 to 1";
        threshold.k = *weight;
    }
    options.threshold = threshold;
    return std::nullopt;
}

// Each form that succeeds replaces the whole Threshold, so otsu and sauvola are never both set,
// whatever earlier --threshold options said.
Problem SetThreshold(Options& options, const std::string& value) {
    options.cleaning.asked = true;
    if (value == "otsu") {
        options.threshold = Threshold{true, kDefaultThreshold};
        return std::nullopt;
    }
    // rfind at position 0 is a starts-with test. The colon check sends a word like sauvolas on to
    // the level test, which refuses it with the message that lists all three forms.
    if (value.rfind("sauvola", 0) == 0 && (value.size() == 7 || value[7] == ':'))
        return SetSauvola(options, value);
    const std::optional<int> level = SmallNumber(value, 3);
    // Three digits reach 999, so 256 to 999 are turned away here; 0 is a valid level.
    if (!level || *level > 255)
        return "--threshold " + Quoted(value) +
               " is not a level from 0 to 255, 'otsu' or 'sauvola[:WINDOW[:K]]'";
    options.threshold = Threshold{false, *level};
    return std::nullopt;
}

Problem SetChannel(Options& options, const std::string& value) {
    const std::optional<Channel> channel = ChannelNamed(value);
    if (!channel) return "--channel " + Quoted(value) + " is not blue, green, red or grey";
    options.cleaning.ink.channel = *channel;
    // Set for blue too, although it is the default: --no-thin --channel blue writes a black and
    // white picture, --no-thin alone the picture unchanged.
    options.cleaning.asked = true;
    return std::nullopt;
}

constexpr int kMostPixels = 1000000000;

// A count of pixels from 1 to kMostPixels, for the option `name`.
Problem SetPixels(std::uint64_t& field, const char* name, const std::string& value) {
    const bool digits =
        !value.empty() && value.size() <= 10 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Ten digits are let through because the limit itself has ten, and 9999999999 needs more than
    // a 32-bit int, hence std::stoll. A text that is no number becomes 0, which the range check
    // refuses along with a real 0.
    const long long pixels = digits ? std::stoll(value) : 0;
    if (pixels < 1 || pixels > kMostPixels)
        return std::string(name) + " " + Quoted(value) + " is not a number of pixels from 1 to " +
               std::to_string(kMostPixels);
    field = static_cast<std::uint64_t>(pixels);
    return std::nullopt;
}

// An N of 1 is taken and removes nothing, since no speck has fewer than one pixel, yet the
// clean-up counts as asked for.
Problem SetDespeckle(Options& options, const std::string& value) {
    options.cleaning.asked = true;
    return SetPixels(options.cleaning.specks, "--despeckle", value);
}

Problem SetFillHoles(Options& options, const std::string& value) {
    options.cleaning.asked = true;
    return SetPixels(options.cleaning.holes, "--fill-holes", value);
}

// "neither" fills the field as well, so ParseCommandLine can tell a given --edge from none and
// refuse it beside --no-thin.
Problem SetEdge(Options& options, const std::string& value) {
    if (value == "neither")
        options.edge = Edge::Neither;
    else if (value == "white")
        options.edge = Edge::White;
    else
        return "--edge " + Quoted(value) + " is not neither or white";
    return std::nullopt;
}

Problem SetFormat(Options& options, const std::string& value) {
    options.format = OutputFormatNamed(value);
    if (!options.format) return "--format " + Quoted(value) + " is not " + OutputFormatNames();
    return std::nullopt;
}

Problem SetOutputDir(Options& options, const std::string& value) {
    // An empty name must not get through, because SetNames and Run take an empty outputDir to mean
    // no batch. It can arrive as --output-dir= or as an empty argument after the option, which
    // ParseCommandLine's own test for empty arguments does not see.
    if (value.empty()) return "--output-dir '' names no folder";
    options.outputDir = value;
    return std::nullopt;
}

// Has the 4 digits that SetJobs lets SmallNumber read; a limit of 10000 or more needs 5 there too.
constexpr int kMostJobs = 1024;

Problem SetJobs(Options& options, const std::string& value) {
    const std::optional<int> jobs = SmallNumber(value, 4);
    // 0 is refused because in Options it stands for no --jobs at all, one file per usable core.
    if (!jobs || *jobs < 1 || *jobs > kMostJobs)
        return "--jobs " + Quoted(value) + " is not a number of files from 1 to " +
               std::to_string(kMostJobs);
    options.jobs = *jobs;
    return std::nullopt;
}

constexpr int kMostThreads = 256;

Problem SetThreads(Options& options, const std::string& value) {
    const std::optional<int> threads = SmallNumber(value, 3);
    // As with --jobs, 0 is kept for the option not being given, when the engine chooses.
    if (!threads || *threads < 1 || *threads > kMostThreads)
        return "--threads " + Quoted(value) + " is not a number of threads from 1 to " +
               std::to_string(kMostThreads);
    options.threads = *threads;
    return std::nullopt;
}

Problem SetMaxMemory(Options& options, const std::string& value) {
    // Run takes an empty field as a call for the platform's default, so a size that cannot be read
    // has to end in an error here, or it would pass for that default.
    options.maxMemory = platform::ParseByteSize(value);
    if (!options.maxMemory)
        return "--max-memory " + Quoted(value) + " is not a size such as 4G, 800M or 1073741824";
    return std::nullopt;
}

constexpr int kLongestSpur = 1000000;

Problem SetPrune(Options& options, const std::string& value) {
    const std::optional<int> length = SmallNumber(value, 7);
    // With 0 refused, a prune above 0 tells ParseCommandLine that --prune was given.
    if (!length || *length < 1 || *length > kLongestSpur)
        return "--prune " + Quoted(value) + " is not a length in pixels from 1 to " +
               std::to_string(kLongestSpur);
    options.prune = *length;
    return std::nullopt;
}

Problem SetGraph(Options& options, const std::string& value) {
    const std::string ext = platform::ExtractFileExt(value);
    // SaveSkeletonOutputs makes the same .json comparison to choose the table's format and writes
    // CSV for anything else, so other extensions have to be stopped here.
    if (platform::AnsiCompareText(ext, ".csv") != 0 && platform::AnsiCompareText(ext, ".json") != 0)
        return "--graph " + Quoted(value) + " is not a file name ending in .csv or .json";
    options.graph = value;
    return std::nullopt;
}

Problem SetSimplify(Options& options, const std::string& value) {
    // Digits and a point only, whatever the locale says.
    double tolerance = -1;
    const char* end = value.data() + value.size();
    // from_chars must read to the very end: 1.2.3 stops at the second point and is refused. An
    // empty text, or a number too large for a double, does reach the end but leaves tolerance at
    // -1, which the range check below refuses. The character test keeps out inf and nan, which
    // from_chars would read.
    const bool plain =
        value.find_first_not_of("0123456789.") == std::string::npos &&
        std::from_chars(value.data(), end, tolerance, std::chars_format::fixed).ptr == end;
    if (!plain || !(tolerance >= 0) || tolerance > 1e6)
        return "--simplify " + Quoted(value) + " is not a distance in pixels from 0 to 1000000";
    options.simplify = tolerance;
    return std::nullopt;
}

// The options with a value: each checks it and sets one field, or says
// what is wrong with it.
struct Valued {
    const char* name;
    // The returned text becomes the UsageError as it is, so it has to name the option and quote
    // the value itself.
    Problem (*set)(Options&, const std::string&);
};

constexpr Valued kValued[] = {
    {"--threshold", SetThreshold}, {"--format", SetFormat},        {"--output-dir", SetOutputDir},
    {"--jobs", SetJobs},           {"--max-memory", SetMaxMemory}, {"--threads", SetThreads},
    {"--prune", SetPrune},         {"--graph", SetGraph},          {"--simplify", SetSimplify},
    {"--channel", SetChannel},     {"--despeckle", SetDespeckle},  {"--fill-holes", SetFillHoles},
    {"--edge", SetEdge},
};

// A lone "-" is a name.
bool LooksLikeAnOption(const std::string& arg) {
    // A file called -scan.bmp counts as an option, so it has to come after "--".
    return arg.size() > 1 && arg[0] == '-';
}

// The names left after the options, as INPUT OUTPUT or the INPUTs of a batch.
Problem SetNames(Options& options, std::vector<std::string> names) {
    // The folder decides how the names are read, so this runs after the last option: a b
    // --output-dir out has two INPUTs, a b alone is INPUT a and OUTPUT b.
    if (!options.outputDir.empty()) {
        if (names.empty()) return "INPUT is missing before --output-dir";
        if (std::find(names.begin(), names.end(), "-") != names.end())
            return "standard input ('-') cannot be part of a batch; give OUTPUT instead of "
                   "--output-dir";
        options.inputs = std::move(names);
        return std::nullopt;
    }
    if (names.empty()) return "INPUT and OUTPUT are missing";
    if (names.size() == 1) return "OUTPUT is missing after " + Quoted(names[0]);
    if (names.size() > 2)
        return "one file name too many: " + Quoted(names[2]) +
               " (several INPUTs need --output-dir)";
    // Exactly one input is stored here, which Run relies on when it takes inputs.front().
    options.inputs = {names[0]};
    options.output = names[1];
    return std::nullopt;
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
    // A pass of its own, so that help wins even when an earlier argument is wrong. It does not
    // know which arguments are values: --format --help shows the help too.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help") return ShowHelp{};
        if (arg == "--version") return ShowVersion{};
    }
    Options options;
    std::vector<std::string> names;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Holds after "--" as well. The count starts at 1, so an empty second argument is called
        // argument 2.
        if (arg.empty())
            return UsageError{"argument " + std::to_string(i + 1) + " is empty, and names no file"};
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !LooksLikeAnOption(arg)) {
            names.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Only the first '=' splits: --graph=a=b.csv has the value a=b.csv. Without one, equals is
        // npos and the whole argument is the name.
        const std::string name = arg.substr(0, equals);
        const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                       [&](const Flag& f) { return name == f.name; });
        if (flag != std::end(kFlags)) {
            if (equals != std::string::npos) return UsageError{Quoted(name) + " takes no value"};
            flag->set(options);
            continue;
        }
        const auto valued = std::find_if(std::begin(kValued), std::end(kValued),
                                         [&](const Valued& v) { return name == v.name; });
        if (valued == std::end(kValued)) return UsageError{"unknown option " + Quoted(arg)};
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, and ++i keeps the loop from
            // reading it again: in --jobs -f the value is -f, which SetJobs refuses.
            value = args[++i];
        } else {
            return UsageError{Quoted(name) + " needs a value"};
        }
        if (const Problem problem = valued->set(options, value)) return UsageError{*problem};
    }
    // Tested after the loop, so --no-thin may stand before or after the option it clashes with.
    if (!options.thin && options.edge) return UsageError{"--edge has no effect with --no-thin"};
    if (!options.thin && options.prune > 0)
        return UsageError{"--prune has no effect with --no-thin"};
    if (const Problem problem = SetNames(options, std::move(names))) return UsageError{*problem};
    return options;
}
