// Times the thinning engine against the literal one and against the floor of
// one read-and-write sweep over the same raster, and prints the ratios. A
// second table holds the time-regression pictures: many passes with few
// pixels each, and the two small BMP files in bench/data (written by
// bench/make_hostile_pictures.py) whose thinning once took minutes. There
// the literal engine would take hours, so it does not run; "chosen" is the
// engine on the threads ThinningThreads picks, as the tool runs it.
//
// Beside each time of the engine as chosen (--dense) stands the time of the
// passes without bit-planes ("never" columns: the chain and the light
// passes alone), measured in the same run, so that whether any picture is
// slower for the choice reads off one run.
//
//   corvanel-bench [--quick] [--no-literal] [--dense share|always|never]
//   corvanel-bench --picture line|filled|noise|square SIDE FILE.bmp
//
// --quick uses smaller pictures and leaves out the two files; --no-literal
// skips the slow literal engine; --dense runs the passes on bit-planes by
// the share of the picture they mark (the default), always or never. --picture writes one of the
// generated pictures (SIDE x SIDE) for other tools to measure on.

#include <malloc.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/DensePasses.h"
#include "app/engine/Thinning.h"
#include "bench/BenchPictures.h"
#include "bench/ProcessMemory.h"
#include "image/Cimg.h"
#include "support/LiteralThinning.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What `work` returns, run beside a thread that keeps a core busy.
template <typename Work>
auto BesideABusyCore(Work work) {
    std::atomic<bool> done{false};
    std::thread busy([&] {
        while (!done.load(std::memory_order_relaxed)) {
        }
    });
    auto result = work();
    done.store(true, std::memory_order_relaxed);
    busy.join();
    return result;
}

void LoadBinarised(Cimg& store, const std::string& file) {
    if (!store.Load(file)) throw std::runtime_error("cannot load " + file);
    Binarize(store, 128);
}

struct Measurement {
    double fastMs = 1e300;
    double twoThreadsMs = 1e300;
    double literalMs = 0;
    double floorMs = 1e300;
    int passes = 0;
    int width = 0;
    int height = 0;
    double extraBytesPerPixel = 0;
    bool agrees = true;
    std::uint64_t digest = 0;

    double ChosenMs() const { return ThinningThreads(width, height) == 2 ? twoThreadsMs : fastMs; }
};

// A digest of the picture, so that results can be compared without a second
// copy of a raster that may be a gigabyte.
std::uint64_t Digest(Cimg& store) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::uint32_t y = 0; y < store.GetHeight(); ++y) {
        const std::uint8_t* row = store.Row(int(y));
        for (std::uint32_t i = 0; i < 3 * store.GetWidth(); ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

// The engine as chosen, and without bit-planes, on the same picture.
struct SideBySide {
    Measurement chosen;
    Measurement never;
    bool Agree() const {
        return chosen.agrees && never.agrees && chosen.passes == never.passes &&
               chosen.digest == never.digest;
    }
};

// One thinning of the file on `threads`, into m: the best time, the passes,
// the peak memory (one thread) and whether the result is the first one's.
void TimeOnce(const std::string& file, int threads, Measurement& m, bool first) {
    Cimg fresh;
    LoadBinarised(fresh, file);
    const long before = bench::StatusKiB("VmRSS");
    bench::ResetPeakMemory();
    const auto start = Clock::now();
    const int passes = Thin(fresh, m.width, m.height, threads);
    const double ms = Milliseconds(Clock::now() - start);
    if (threads == 1) {
        m.fastMs = std::min(m.fastMs, ms);
        const long peak = bench::StatusKiB("VmHWM");
        m.extraBytesPerPixel =
            std::max(0.0, double(peak - before) * 1024.0 / (double(m.width) * m.height));
    } else {
        m.twoThreadsMs = std::min(m.twoThreadsMs, ms);
    }
    if (first) {
        m.passes = passes;
        m.digest = Digest(fresh);
    } else {
        m.agrees = m.agrees && passes == m.passes && Digest(fresh) == m.digest;
    }
}

// The two sides take turns, each repeat, so that whatever the machine does
// meanwhile (another program, memory being compacted) falls on both alike.
SideBySide MeasureBoth(const std::string& file, bool withLiteral, int repeats, DenseChoice choice) {
    SideBySide both;
    Measurement& m = both.chosen;
    {
        Cimg store;
        LoadBinarised(store, file);
        m.width = int(store.GetWidth());
        m.height = int(store.GetHeight());
        for (int r = 0; r < 5; ++r) {
            const auto start = Clock::now();
            for (int y = 0; y < m.height; ++y) {
                std::uint8_t* row = store.Row(y);
                for (int i = 0; i < 3 * m.width; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
            }
            m.floorMs = std::min(m.floorMs, Milliseconds(Clock::now() - start));
        }
    }
    both.never.width = m.width;
    both.never.height = m.height;
    both.never.floorMs = m.floorMs;
    for (const int threads : {1, 2})
        for (int r = 0; r < repeats; ++r)
            for (const bool chosen : {r % 2 == 0, r % 2 != 0}) {
                ChooseDensePasses(chosen ? choice : DenseChoice::Never);
                TimeOnce(file, threads, chosen ? both.chosen : both.never, threads == 1 && r == 0);
            }
    ChooseDensePasses(choice);

    if (withLiteral) {
        Cimg judged;
        LoadBinarised(judged, file);
        const auto start = Clock::now();
        const int passes = literal::Thinning(judged, m.width, m.height).Thin();
        m.literalMs = Milliseconds(Clock::now() - start);
        m.agrees = m.agrees && passes == m.passes && Digest(judged) == m.digest;
    }
    return both;
}

std::optional<DenseChoice> DenseChoiceNamed(const char* name) {
    if (std::strcmp(name, "share") == 0) return DenseChoice::ByShare;
    if (std::strcmp(name, "always") == 0) return DenseChoice::Always;
    if (std::strcmp(name, "never") == 0) return DenseChoice::Never;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // Big blocks go back to the system when freed, so the peak measured for
    // one thinning is not hidden by memory an earlier step left behind.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    mallopt(M_TRIM_THRESHOLD, 64 << 10);
    if (argc == 5 && std::strcmp(argv[1], "--picture") == 0) {
        const std::string kind = argv[2];
        const int side = std::atoi(argv[3]);
        if (side <= 0 ||
            (kind != "line" && kind != "filled" && kind != "noise" && kind != "square")) {
            std::fprintf(stderr, "usage: %s --picture line|filled|noise|square SIDE FILE.bmp\n",
                         argv[0]);
            return 2;
        }
        // "square": black with one white pixel in the middle, many passes.
        const bench::GreyPicture picture =
            kind == "line"     ? bench::LineDrawing(side)
            : kind == "filled" ? bench::FilledShapes(side)
            : kind == "noise"  ? bench::Noise(side)
                               : bench::BlackWithOneWhitePixel(side, side, side / 2, side / 2);
        bench::SaveAsBmp(picture, argv[4]);
        return 0;
    }
    bool quick = false, withLiteral = true;
    DenseChoice choice = DenseChoice::ByShare;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--no-literal") == 0)
            withLiteral = false;
        else if (std::strcmp(argv[i], "--dense") == 0 && i + 1 < argc &&
                 DenseChoiceNamed(argv[i + 1]))
            choice = *DenseChoiceNamed(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--no-literal] [--dense share|always|never]\n",
                         argv[0]);
            return 2;
        }
    }
    struct Picture {
        const char* name;
        std::function<bench::GreyPicture()> make;
        int repeats = 3;
    };
    const int scale = quick ? 4 : 1;
    const std::vector<Picture> pictures = {
        {"line drawing", [&] { return bench::LineDrawing(4096 / scale); }},
        {"filled shapes", [&] { return bench::FilledShapes(2048 / scale); }},
        {"noise", [&] { return bench::Noise(1024 / scale); }},
    };
    const int side = 4000 / scale, strip = 200000 / scale;
    const std::vector<Picture> manyPasses = {
        {"square, hole",
         [&] { return bench::BlackWithOneWhitePixel(side / 2, side / 2, side / 4, side / 4); }},
        {"square, hole",
         [&] { return bench::BlackWithOneWhitePixel(side, side, side / 2, side / 2); }},
        {"strip, corner", [&] { return bench::BlackWithOneWhitePixel(strip, 23, 0, 0); }},
    };
    const std::vector<std::string> files =
        quick ? std::vector<std::string>{}
              : std::vector<std::string>{"cut-short-10027045x23.bmp",
                                         "one-white-pixel-18900x18900.bmp"};

    // A folder of this run's own: another run's end removes its own only.
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvanel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "picture.bmp").string();
    std::printf("%-14s %11s %7s %6s %9s %9s %9s %9s %8s %12s %9s %9s %10s %10s %9s\n", "picture",
                "size", "black", "passes", "fast ms", "never", "2 thr ms", "never", "1/2 thr",
                "literal ms", "floor ms", "lit/fast", "fast/floor", "extra B/px", "never");
    bool allAgree = true;
    for (const auto& picture : pictures) {
        const bench::GreyPicture grey = picture.make();
        bench::SaveAsBmp(grey, file);
        const SideBySide both = MeasureBoth(file, withLiteral, picture.repeats, choice);
        const Measurement& m = both.chosen;
        const Measurement& never = both.never;
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", grey.width, grey.height);
        std::printf(
            "%-14s %11s %6.1f%% %6d %9.1f %9.1f %9.1f %9.1f %8.2f %12.1f %9.2f %9s %10.1f %10.2f "
            "%9.2f%s\n",
            picture.name, size, 100 * grey.BlackFraction(), m.passes, m.fastMs, never.fastMs,
            m.twoThreadsMs, never.twoThreadsMs, m.fastMs / m.twoThreadsMs, m.literalMs, m.floorMs,
            withLiteral ? std::to_string(std::lround(m.literalMs / m.fastMs)).append("x").c_str()
                        : "-",
            m.fastMs / m.floorMs, m.extraBytesPerPixel, never.extraBytesPerPixel,
            both.Agree() ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
        allAgree = allAgree && both.Agree();
    }

    std::printf("\n%-32s %16s %7s %9s %9s %9s %9s %8s %9s %10s %12s %10s %9s\n",
                "many passes, time regression", "size", "passes", "fast ms", "never", "2 thr ms",
                "never", "1/2 thr", "floor ms", "fast/floor", "chosen/floor", "extra B/px",
                "never");
    auto report = [&](const std::string& name, const SideBySide& both) {
        const Measurement& m = both.chosen;
        const Measurement& never = both.never;
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", m.width, m.height);
        std::printf(
            "%-32s %16s %7d %9.1f %9.1f %9.1f %9.1f %8.2f %9.2f %10.1f %12.1f %10.2f %9.2f%s\n",
            name.c_str(), size, m.passes, m.fastMs, never.fastMs, m.twoThreadsMs,
            never.twoThreadsMs, m.fastMs / m.twoThreadsMs, m.floorMs, m.fastMs / m.floorMs,
            m.ChosenMs() / m.floorMs, m.extraBytesPerPixel, never.extraBytesPerPixel,
            both.Agree() ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
        allAgree = allAgree && both.Agree();
    };
    for (const auto& picture : manyPasses) {
        bench::SaveAsBmp(picture.make(), file);
        report(picture.name, MeasureBoth(file, false, picture.repeats, choice));
    }
    // Twice each, so that each side once comes first: a first run of a
    // picture this big also pays for memory being compacted into huge pages.
    for (const auto& name : files)
        report(name, MeasureBoth(std::string(CORVANEL_BENCH_DATA) + "/" + name, false, 2, choice));

    // Two threads must not lose to one where they are chosen, also when
    // another program keeps a core busy: every picture chosen for two.
    std::printf("\n%-32s %16s %9s %9s %9s %9s %8s\n", "beside a busy core", "size", "1 thr ms",
                "never", "2 thr ms", "never", "1/2 thr");
    std::vector<Picture> chosenForTwo = pictures;
    chosenForTwo.insert(chosenForTwo.end(), manyPasses.begin(), manyPasses.end());
    for (const auto& picture : chosenForTwo) {
        const bench::GreyPicture grey = picture.make();
        if (ThinningThreads(grey.width, grey.height) < 2) continue;
        bench::SaveAsBmp(grey, file);
        const SideBySide both =
            BesideABusyCore([&] { return MeasureBoth(file, false, picture.repeats, choice); });
        const Measurement& m = both.chosen;
        std::printf("%-32s %11dx%-4d %9.1f %9.1f %9.1f %9.1f %8.2f%s\n", picture.name, m.width,
                    m.height, m.fastMs, both.never.fastMs, m.twoThreadsMs, both.never.twoThreadsMs,
                    m.fastMs / m.twoThreadsMs, both.Agree() ? "" : "  RESULTS DIFFER");
        allAgree = allAgree && both.Agree();
    }
    std::filesystem::remove_all(folder);
    return allAgree ? 0 : 1;
}
