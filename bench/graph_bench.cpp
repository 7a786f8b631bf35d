// Times what follows the thinning for users of centre lines and graphs:
// the skeleton graph, the centre-line trace and the SVG text, against the
// thinning of the same picture, and measures the memory the graph takes
// beyond the thinned picture; and pruning (--prune 8) against the thinning.
//
//   corvanel-graph-bench [--runs N] [--skeletons DIR] PICTURE...
//
// Each PICTURE (any format corvanel-thin reads) is binarised at 128 and
// thinned once a run; --skeletons writes each skeleton as DIR/<name>.pbm
// for bench/skan_compare.py.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/CentreLines.h"
#include "app/engine/Pruning.h"
#include "app/engine/SkeletonGraph.h"
#include "app/engine/StoreRows.h"
#include "app/engine/Thinning.h"
#include "app/engine/Threads.h"
#include "bench/ProcessMemory.h"
#include "image/Cimg.h"
#include "platform/formats/PictureFormat.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Vectors.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/SafeSave.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Run {
    double thin, graph, trace, svg, prune;
    long graphKiB;
    std::uint32_t skeletonPixels;
    std::size_t branches, paths, svgBytes;
};

Run OneRun(const platform::TBitmap& picture, const std::string& skeletonFile) {
    Run run{};
    Cimg store;
    store.Assign(picture);
    Binarize(store, 128);
    const int w = static_cast<int>(store.GetWidth()), h = static_cast<int>(store.GetHeight());
    auto start = Clock::now();
    Thin(store, w, h, ThinningThreads(w, h));
    run.thin = Seconds(Clock::now() - start);
    if (!skeletonFile.empty())
        platform::SaveFile(skeletonFile, platform::EncodePbm(*store.Bitmap()));
    const PixelRows rows = RowsOfStore(store, w, h);
    const long before = bench::StatusKiB("VmRSS:");
    bench::ResetPeakMemory();
    platform::Polylines lines;
    {
        // As corvanel-thin does, the graph goes before the file's text is
        // made, which takes memory too.
        start = Clock::now();
        const SkeletonGraph graph(rows);
        run.graph = Seconds(Clock::now() - start);
        run.graphKiB = bench::StatusKiB("VmHWM:") - before;
        start = Clock::now();
        lines = TraceCentreLines(graph, {});
        run.trace = Seconds(Clock::now() - start);
        run.skeletonPixels = graph.Pixels().Count();
        run.branches = graph.Branches().size();
        start = Clock::now();
    }
    platform::VectorPage page;
    page.width = w;
    page.height = h;
    run.svgBytes = platform::EncodeSvg(lines, page, [](const auto& first, const auto& second) {
                       RunHalves(MachinePlan(), first, second);
                   }).size();
    run.svg = Seconds(Clock::now() - start);
    // Last, as it changes the picture: spurs under 8 pixels, as the README
    // suggests.
    start = Clock::now();
    Prune(store, w, h, 8);
    run.prune = Seconds(Clock::now() - start);
    run.paths = lines.Count();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string skeletons;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--skeletons" && i + 1 < argc)
            skeletons = argv[++i];
        else
            pictures.push_back(arg);
    }
    if (pictures.empty()) {
        std::fprintf(stderr,
                     "usage: corvanel-graph-bench [--runs N] [--skeletons DIR] PICTURE...\n");
        return 2;
    }
    platform::SetMaxPixelBytes(platform::PhysicalMemoryBytes() / 2);
    std::printf("%-28s %11s %8s %8s %8s %8s %8s %10s %9s %8s %8s\n", "picture", "skeleton px",
                "thin s", "graph s", "trace s", "svg s", "ratio", "graph B/px", "graph MiB",
                "prune s", "prune/th");
    for (const std::string& file : pictures) {
        platform::TBitmap picture;
        platform::LoadPictureByContent(file, picture);
        const std::string name = std::filesystem::path(file).stem().string();
        double lowest = 1e9, highest = 0, firstBytes = 0;
        for (int r = 0; r < runs; ++r) {
            std::string skeletonFile;
            if (!skeletons.empty() && r == 0) (skeletonFile += skeletons) += "/" + name + ".pbm";
            const Run run = OneRun(picture, skeletonFile);
            const double ratio = (run.graph + run.trace + run.svg) / run.thin;
            // Later runs reuse the memory the first one was given back.
            if (r == 0) firstBytes = 1024.0 * run.graphKiB / run.skeletonPixels;
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
            std::printf("%-28s %11u %8.3f %8.3f %8.3f %8.3f %8.3f %10.1f %9.1f %8.3f %8.3f\n",
                        name.c_str(), run.skeletonPixels, run.thin, run.graph, run.trace, run.svg,
                        ratio, 1024.0 * run.graphKiB / run.skeletonPixels, run.graphKiB / 1024.0,
                        run.prune, run.prune / run.thin);
            std::fflush(stdout);
        }
        std::printf(
            "%-28s (graph + trace + svg) / thinning over %d runs: %.3f to %.3f (target <= 0.5)\n",
            name.c_str(), runs, lowest, highest);
        std::printf(
            "%-28s graph memory beyond the thinned picture (first run): %.1f bytes a "
            "skeleton pixel (target <= 32)\n",
            name.c_str(), firstBytes);
    }
    return 0;
}
