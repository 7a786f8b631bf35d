// Times Leptonica's connectivity-preserving thinning on one picture file for
// the peer comparison: pixThinConnected, 4- and 8-connected, and
// pixThinConnectedBySet with each of the SEL sets selaMakeThinSets offers,
// each on one thread and on the same 1-bit picture, the best of several
// runs. Only the thinning call is timed. Prints one JSON object.
//
//   corvanel-peers-leptonica FILE.bmp [--repeats N]
//
// Built only where Leptonica is installed (bench/peers/run.sh installs it).

#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Method {
    std::string name;
    std::function<PIX*(PIX*)> thin;
};

double BestMs(const Method& method, PIX* figure, int repeats, int& blackAfter) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        PIX* thinned = method.thin(figure);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        best = std::min(best, ms);
        if (!thinned) return -1;
        l_int32 count = 0;
        pixCountPixels(thinned, &count, nullptr);
        blackAfter = count;
        pixDestroy(&thinned);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--repeats") == 0)) {
        std::fprintf(stderr, "usage: %s FILE.bmp [--repeats N]\n", argv[0]);
        return 2;
    }
    const int repeats = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    setMsgSeverity(L_SEVERITY_NONE);
    PIX* picture = pixRead(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The figure as the engine sees it after binarising: black foreground,
    // here the 1 bits.
    PIX* figure = pixConvertTo1(picture, 129);
    pixDestroy(&picture);

    std::vector<Method> methods;
    for (const int connectivity : {4, 8})
        methods.push_back(
            {"pixThinConnected " + std::to_string(connectivity) + "-connected",
             [connectivity](PIX* p) { return pixThinConnected(p, L_THIN_FG, connectivity, 0); }});
    std::vector<SELA*> sets;
    for (int index = 1; index <= 11; ++index) {
        SELA* sela = selaMakeThinSets(index, 0);
        if (!sela) continue;
        sets.push_back(sela);
        methods.push_back({"pixThinConnectedBySet set " + std::to_string(index), [sela](PIX* p) {
                               return pixThinConnectedBySet(p, L_THIN_FG, sela, 0);
                           }});
    }

    std::printf("{\"version\": \"%s\", \"methods\": [", getLeptonicaVersion());
    const char* separator = "";
    for (const Method& method : methods) {
        int blackAfter = 0;
        const double ms = BestMs(method, figure, repeats, blackAfter);
        if (ms < 0) continue;
        std::printf("%s{\"name\": \"%s\", \"ms\": %.3f, \"black_after\": %d}", separator,
                    method.name.c_str(), ms, blackAfter);
        separator = ", ";
    }
    std::printf("]}\n");
    for (SELA* sela : sets) selaDestroy(&sela);
    pixDestroy(&figure);
    return 0;
}
