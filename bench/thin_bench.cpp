// Times the thinning engine against the literal one and against the floor of
// one read-and-write sweep over the same raster, and prints the ratios.
//
//   corvanel-bench [--quick] [--no-literal]
//   corvanel-bench --picture line|filled|noise SIDE FILE.bmp
//
// --quick uses smaller pictures; --no-literal skips the slow literal engine.
// --picture writes one of the generated pictures (SIDE x SIDE) for other
// tools to measure on.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

#include "app/Binarize.h"
#include "app/LiteralThinning.h"
#include "app/Thinning.h"
#include "bench/BenchPictures.h"
#include "image/Cimg.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Peak resident memory is reset before a measured step, so its growth is
// what that step took.
void ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stol(line.substr(length + 1));
    return 0;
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
    double extraBytesPerPixel = 0;
    bool agrees = true;
};

std::vector<std::uint8_t> Bytes(Cimg& store) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < store.GetHeight(); ++y) {
        const std::uint8_t* row = store.Row(int(y));
        bytes.insert(bytes.end(), row, row + 3 * store.GetWidth());
    }
    return bytes;
}

Measurement Measure(const std::string& file, bool withLiteral, int repeats) {
    Measurement m;
    Cimg store;
    LoadBinarised(store, file);
    const int w = int(store.GetWidth()), h = int(store.GetHeight());

    for (int r = 0; r < 5; ++r) {
        const auto start = Clock::now();
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = store.Row(y);
            for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
        }
        m.floorMs = std::min(m.floorMs, Milliseconds(Clock::now() - start));
    }

    std::vector<std::uint8_t> fastResult;
    for (int r = 0; r < repeats; ++r) {
        Cimg fresh;
        LoadBinarised(fresh, file);
        const long before = StatusKiB("VmRSS");
        ResetPeakMemory();
        const auto start = Clock::now();
        m.passes = Thin(fresh, w, h);
        m.fastMs = std::min(m.fastMs, Milliseconds(Clock::now() - start));
        const long peak = StatusKiB("VmHWM");
        m.extraBytesPerPixel = std::max(0.0, double(peak - before) * 1024.0 / (double(w) * h));
        if (r == 0) fastResult = Bytes(fresh);
    }

    for (int r = 0; r < repeats; ++r) {
        Cimg fresh;
        LoadBinarised(fresh, file);
        const auto start = Clock::now();
        const int passes = Thin(fresh, w, h, 2);
        m.twoThreadsMs = std::min(m.twoThreadsMs, Milliseconds(Clock::now() - start));
        m.agrees = m.agrees && passes == m.passes && Bytes(fresh) == fastResult;
    }

    if (withLiteral) {
        Cimg judged;
        LoadBinarised(judged, file);
        const auto start = Clock::now();
        const int passes = literal::Thinning(judged, w, h).Thin();
        m.literalMs = Milliseconds(Clock::now() - start);
        m.agrees = m.agrees && passes == m.passes && Bytes(judged) == fastResult;
    }
    return m;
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
        if (side <= 0 || (kind != "line" && kind != "filled" && kind != "noise")) {
            std::fprintf(stderr, "usage: %s --picture line|filled|noise SIDE FILE.bmp\n", argv[0]);
            return 2;
        }
        const bench::GreyPicture picture = kind == "line"     ? bench::LineDrawing(side)
                                           : kind == "filled" ? bench::FilledShapes(side)
                                                              : bench::Noise(side);
        bench::SaveAsBmp(picture, argv[4]);
        return 0;
    }
    bool quick = false, withLiteral = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--no-literal") == 0) withLiteral = false;
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--no-literal]\n", argv[0]);
            return 2;
        }
    }
    struct Picture {
        const char* name;
        std::function<bench::GreyPicture()> make;
    };
    const int scale = quick ? 4 : 1;
    const std::vector<Picture> pictures = {
        {"line drawing", [&] { return bench::LineDrawing(4096 / scale); }},
        {"filled shapes", [&] { return bench::FilledShapes(2048 / scale); }},
        {"noise", [&] { return bench::Noise(1024 / scale); }},
    };

    const auto folder = std::filesystem::temp_directory_path() / "corvanel-bench";
    std::filesystem::create_directories(folder);
    std::printf("%-14s %11s %7s %6s %9s %9s %8s %12s %9s %9s %10s %10s\n", "picture", "size", "black", "passes",
                "fast ms", "2 thr ms", "1/2 thr", "literal ms", "floor ms", "lit/fast", "fast/floor", "extra B/px");
    bool allAgree = true;
    for (const auto& picture : pictures) {
        const bench::GreyPicture grey = picture.make();
        const std::string file = (folder / "picture.bmp").string();
        bench::SaveAsBmp(grey, file);
        const Measurement m = Measure(file, withLiteral, 3);
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", grey.width, grey.height);
        std::printf("%-14s %11s %6.1f%% %6d %9.1f %9.1f %8.2f %12.1f %9.2f %9s %10.1f %10.2f%s\n", picture.name,
                    size, 100 * grey.BlackFraction(), m.passes, m.fastMs, m.twoThreadsMs, m.fastMs / m.twoThreadsMs,
                    m.literalMs, m.floorMs,
                    withLiteral ? std::to_string(int(m.literalMs / m.fastMs + 0.5)).append("x").c_str() : "-",
                    m.fastMs / m.floorMs, m.extraBytesPerPixel, m.agrees ? "" : "  RESULTS DIFFER");
        allAgree = allAgree && m.agrees;
    }
    std::filesystem::remove_all(folder);
    return allAgree ? 0 : 1;
}
