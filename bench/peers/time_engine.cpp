// Times the engine on one picture file for the peer comparison and the scale
// run: loading, binarising, thinning on one and on two threads, saving, and
// the floor of one read-and-write sweep over the same raster. Each step is
// the best of several runs. Prints one JSON object on standard output.
//
//   corvanel-peers-time FILE.bmp [--repeats N] [--save OUT.bmp]
//
// --save writes the thinned picture (timed) so that the save can be measured
// apart from the thinning; without it nothing is written.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/engine/Binarize.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Best {
    double ms = 1e300;
    void Add(Clock::time_point start) { ms = std::min(ms, Milliseconds(Clock::now() - start)); }
};

// Black pixels, read from the red byte as the engine does.
long long CountBlack(Cimg& store, int w, int h) {
    long long black = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = store.Row(y);
        for (int x = 0; x < w; ++x) black += row[3 * x + 2] == 0;
    }
    return black;
}

// A digest of the picture, so the one- and two-thread results can be compared
// without holding a second copy of a raster that may be most of a gigabyte.
std::uint64_t Digest(Cimg& store, int w, int h) {
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = store.Row(y);
        for (int i = 0; i < 3 * w; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    int repeats = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] != '-' && input.empty())
            input = argv[i];
        else
            input.clear(), i = argc;
    }
    if (input.empty()) {
        std::fprintf(stderr, "usage: %s FILE.bmp [--repeats N] [--save OUT.bmp]\n", argv[0]);
        return 2;
    }

    try {
        Best load, binarise, floor, thin1, thin2, save;
        int passes1 = 0, passes2 = 0, w = 0, h = 0;
        long long blackBefore = 0, blackAfter = 0;
        std::uint64_t digest1 = 0;
        bool agrees = true;

        for (int r = 0; r < repeats; ++r) {
            for (int threads : {1, 2}) {
                Cimg store;
                auto start = Clock::now();
                if (!store.Load(input)) throw std::runtime_error("cannot load " + input);
                load.Add(start);
                w = int(store.GetWidth());
                h = int(store.GetHeight());

                start = Clock::now();
                Binarize(store, 128);
                binarise.Add(start);
                if (r == 0 && threads == 1) blackBefore = CountBlack(store, w, h);

                start = Clock::now();
                const int passes = Thin(store, w, h, threads);
                (threads == 1 ? thin1 : thin2).Add(start);

                if (r == 0) {
                    const std::uint64_t digest = Digest(store, w, h);
                    if (threads == 1) {
                        passes1 = passes;
                        digest1 = digest;
                        blackAfter = CountBlack(store, w, h);
                    } else {
                        passes2 = passes;
                        agrees = passes2 == passes1 && digest == digest1;
                    }
                }

                if (threads == 2 && !output.empty()) {
                    start = Clock::now();
                    store.Bitmap()->SaveToFile(output);
                    save.Add(start);
                }

                // The floor as corvanel-bench takes it: five sweeps in a row,
                // each reading and writing every byte of the raster once.
                if (threads == 2) {
                    for (int sweep = 0; sweep < 5; ++sweep) {
                        start = Clock::now();
                        for (int y = 0; y < h; ++y) {
                            std::uint8_t* row = store.Row(y);
                            for (int i = 0; i < 3 * w; ++i)
                                row[i] = static_cast<std::uint8_t>(~row[i]);
                        }
                        floor.Add(start);
                    }
                }
            }
        }

        std::printf(
            "{\"width\": %d, \"height\": %d, \"repeats\": %d, "
            "\"load_ms\": %.3f, \"binarise_ms\": %.3f, \"thin1_ms\": %.3f, \"thin2_ms\": %.3f, "
            "\"save_ms\": %s, \"floor_ms\": %.3f, \"passes\": %d, \"black_before\": %lld, "
            "\"black_after\": %lld, \"threads_agree\": %s}\n",
            w, h, repeats, load.ms, binarise.ms, thin1.ms, thin2.ms,
            output.empty() ? "null" : std::to_string(save.ms).c_str(), floor.ms, passes1,
            blackBefore, blackAfter, agrees ? "true" : "false");
        return agrees ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvanel-peers-time: %s\n", e.what());
        return 1;
    }
}
