#include "cli/Options.h"

#include <algorithm>
#include <iterator>

const char kSynopsis[] = "usage: corvanel-thin [--no-thin] [--timings] [--] INPUT OUTPUT.bmp\n";

const char kHelpText[] =
    "\n"
    "Loads INPUT (.bmp or .jpg, by its extension; a FIFO or pipe so named is read\n"
    "like a file), makes it black and white at threshold 128 on the blue byte,\n"
    "thins every black figure to lines one pixel wide, and writes the result to\n"
    "OUTPUT as a BMP file.\n"
    "\n"
    "  --no-thin   load and write back unchanged\n"
    "  --timings   print how long each step took on standard error\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "  --          end the options: the names after it may start with '-'\n"
    "\n"
    "OUTPUT's folder is checked before the work. A new or replaced OUTPUT appears\n"
    "only when complete and on the disk: after a crash or a power cut it is the\n"
    "old file or the new one, never a part, and no temporary file is left. It\n"
    "keeps the old file's mode (never setuid or setgid) and, run as root, its\n"
    "owner. A read-only OUTPUT is refused as a plain write would refuse it. An\n"
    "OUTPUT with other names (hard links), or in a folder you may not write, is\n"
    "rewritten in place once room for all of it is taken; a symbolic link is\n"
    "written through; a device or FIFO is written into, never replaced.\n"
    "\n"
    "exit status: 0 done (an INPUT cut short is thinned all the same, with a\n"
    "warning saying how many rows were missing), 1 INPUT cannot be loaded, or\n"
    "there is not enough memory to thin it, 2 usage error, 3 OUTPUT cannot be\n"
    "written: \"ファイル OUTPUT を作成できません: <the system's reason>\"\n";

namespace {

// The options: each sets one field.
struct Flag {
    const char* name;
    void (*set)(Options&);
};

constexpr Flag kFlags[] = {
    {"--no-thin", [](Options& options) { options.thin = false; }},
    {"--timings", [](Options& options) { options.timings = true; }},
};

// A lone "-" is a name.
bool LooksLikeAnOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

std::string Quoted(const std::string& arg) {
    return "'" + arg + "'";
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& args) {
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
        if (arg.empty())
            return UsageError{"argument " + std::to_string(i + 1) + " is empty, and names no file"};
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (optionsEnded || !LooksLikeAnOption(arg)) {
            names.push_back(arg);
        } else {
            const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                           [&](const Flag& f) { return arg == f.name; });
            if (flag == std::end(kFlags)) return UsageError{"unknown option " + Quoted(arg)};
            flag->set(options);
        }
    }
    if (names.empty()) return UsageError{"INPUT and OUTPUT are missing"};
    if (names.size() == 1) return UsageError{"OUTPUT is missing after " + Quoted(names[0])};
    if (names.size() > 2) return UsageError{"one file name too many: " + Quoted(names[2])};
    options.input = names[0];
    options.output = names[1];
    return options;
}
