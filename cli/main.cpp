// corvanel-thin: the window's Open, Thin and Save without a window.

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/Binarize.h"
#include "app/Texts.h"
#include "app/Thinning.h"
#include "image/Cimg.h"

namespace {

enum ExitStatus { kSuccess = 0, kCannotLoad = 1, kUsage = 2, kCannotSave = 3 };

const char kUsageText[] =
    "usage: corvanel-thin [--no-thin] [--timings] INPUT OUTPUT.bmp\n"
    "\n"
    "Loads INPUT (.bmp or .jpg, by its extension), makes it black and white at\n"
    "threshold 128 on the blue byte, thins every black figure to lines one pixel\n"
    "wide, and writes the result to OUTPUT as a BMP file.\n"
    "\n"
    "  --no-thin   load and write back unchanged\n"
    "  --timings   print how long each step took on standard error\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "exit status: 0 done, 1 INPUT cannot be loaded, 2 usage error,\n"
    "3 OUTPUT cannot be written (an existing OUTPUT is left as it was)\n";

struct Options {
    bool thin = true;
    bool timings = false;
    std::string input;
    std::string output;
};

// Returns false on a usage error.
bool Parse(const std::vector<std::string>& args, Options& options) {
    std::vector<std::string> names;
    for (const auto& arg : args) {
        if (arg == "--no-thin")
            options.thin = false;
        else if (arg == "--timings")
            options.timings = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return false;
        else
            names.push_back(arg);
    }
    if (names.size() != 2) return false;
    options.input = names[0];
    options.output = names[1];
    return true;
}

// Prints the time each step took, when asked to.
class StepClock {
public:
    explicit StepClock(bool on) : on_(on) {}

    void Done(const char* step, const std::string& detail = {}) {
        const auto now = std::chrono::steady_clock::now();
        if (on_)
            std::fprintf(stderr, "%-9s %9.1f ms%s\n", step,
                         std::chrono::duration<double, std::milli>(now - start_).count(),
                         detail.c_str());
        start_ = now;
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int Run(const Options& options) {
    StepClock clock(options.timings);
    Cimg store;
    if (!store.Load(options.input)) {
        std::fprintf(stderr, "corvanel-thin: cannot load %s: not a readable .bmp or .jpg picture\n",
                     options.input.c_str());
        return kCannotLoad;
    }
    clock.Done("load");
    if (!store.Is24Bit()) std::fprintf(stderr, "corvanel-thin: %s\n", texts::kNot24Bit);
    if (options.thin) {
        Binarize(store, 128);
        clock.Done("binarise");
        const int width = store.Bitmap()->Width(), height = store.Bitmap()->Height();
        const int passes = Thin(store, width, height, ThinningThreads(width, height));
        clock.Done("thinning", " (" + std::to_string(passes) + " passes)");
    }
    try {
        store.Bitmap()->SaveToFile(options.output);
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "corvanel-thin: %s\n", e.what());
        return kCannotSave;
    }
    clock.Done("save");
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto& arg : args) {
        if (arg == "--help") {
            std::fputs(kUsageText, stdout);
            return kSuccess;
        }
        if (arg == "--version") {
            std::printf("corvanel-thin %s\n", CORVANEL_VERSION);
            return kSuccess;
        }
    }
    Options options;
    if (!Parse(args, options)) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        // Out of memory while thinning a picture that loaded, say.
        std::fprintf(stderr, "corvanel-thin: %s: %s\n", options.input.c_str(), e.what());
        return kCannotLoad;
    }
}
