#include "app/Thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "app/Neighbourhood.h"
#include "image/Cimg.h"

// ---------------------------------------------------------------------------
// The conditions, on a neighbourhood code

namespace {

// The neighbours in each state as eight bits, bit k for N_k.
struct Rings {
    unsigned white = 0;
    unsigned black = 0;
    unsigned marked = 0;

    explicit Rings(NeighbourhoodCode code) {
        for (int k = 0; k < 8; ++k) {
            switch (NeighbourState(code, k)) {
                case State::White: white |= 1u << k; break;
                case State::Black: black |= 1u << k; break;
                case State::Marked: marked |= 1u << k; break;
                case State::Neither: break;
            }
        }
    }
};

constexpr unsigned kEdgeNeighbours = 0b01010101;  // N_0, N_2, N_4, N_6

// The connectivity number of a ring of white bits: for d = 0, 2, 4, 6 add
// a - a*b*c, with a, b, c whether N_d, N_d+1 and N_d+2 are white.
int ConnectivityOfWhite(unsigned white) {
    int sum = 0;
    for (int d = 0; d < 8; d += 2) {
        const unsigned a = (white >> d) & 1;
        const unsigned b = (white >> ((d + 1) % 8)) & 1;
        const unsigned c = (white >> ((d + 2) % 8)) & 1;
        sum += static_cast<int>(a - a * b * c);
    }
    return sum;
}

bool IsBorder(const Rings& n) { return (n.white & kEdgeNeighbours) != 0; }
bool IsNotEndPoint(const Rings& n) { return std::popcount(n.black | n.marked) >= 2; }
bool IsNotIsolated(const Rings& n) { return n.black != 0; }
// Outside the picture and the marks count as not white.
bool KeepsConnectivity(const Rings& n) { return ConnectivityOfWhite(n.white) == 1; }

// Each marked neighbour in turn taken as white must leave the number at 1,
// so that a line two pixels wide does not lose both sides in one pass.
bool KeepsWidthTwoLines(const Rings& n) {
    for (int k = 0; k < 8; ++k)
        if ((n.marked >> k & 1) && ConnectivityOfWhite(n.white | 1u << k) != 1) return false;
    return true;
}

}  // namespace

bool IsBorder(NeighbourhoodCode code) { return IsBorder(Rings(code)); }
bool IsNotEndPoint(NeighbourhoodCode code) { return IsNotEndPoint(Rings(code)); }
bool IsNotIsolated(NeighbourhoodCode code) { return IsNotIsolated(Rings(code)); }
int ConnectivityNumber(NeighbourhoodCode code) { return ConnectivityOfWhite(Rings(code).white); }
bool KeepsConnectivity(NeighbourhoodCode code) { return KeepsConnectivity(Rings(code)); }
bool KeepsWidthTwoLines(NeighbourhoodCode code) { return KeepsWidthTwoLines(Rings(code)); }

bool Removable(NeighbourhoodCode code) {
    const Rings n(code);
    return IsBorder(n) && IsNotEndPoint(n) && IsNotIsolated(n) && KeepsConnectivity(n) && KeepsWidthTwoLines(n);
}

// ---------------------------------------------------------------------------
// The engine

namespace {

// One bit per neighbourhood code: 8 KiB, small enough to stay in the cache.
class RemovalTable {
public:
    RemovalTable() {
        for (int code = 0; code < kNeighbourhoodCodes; ++code)
            if (Removable(static_cast<NeighbourhoodCode>(code))) bits_[code >> 6] |= 1ull << (code & 63);
    }
    bool operator[](unsigned code) const { return (bits_[code >> 6] >> (code & 63)) & 1; }

private:
    std::uint64_t bits_[kNeighbourhoodCodes / 64] = {};
};

const RemovalTable& Removal() {
    static const RemovalTable table;
    return table;
}

constexpr auto kWhiteState = static_cast<std::uint8_t>(State::White);
constexpr auto kBlackState = static_cast<std::uint8_t>(State::Black);
constexpr auto kMarkedState = static_cast<std::uint8_t>(State::Marked);
constexpr auto kNeitherState = static_cast<std::uint8_t>(State::Neither);

// A set of plane positions, one bit each, walked in raster order. A second
// level of bits, one per word, lets a walk skip empty stretches at once.
class PositionSet {
public:
    explicit PositionSet(std::size_t positions)
        : words_((positions + 63) / 64, 0), summary_((words_.size() + 63) / 64, 0) {}

    void Add(std::size_t i) {
        const std::size_t w = i >> 6;
        words_[w] |= 1ull << (i & 63);
        summary_[w >> 6] |= 1ull << (w & 63);
    }

    // Calls visit(i) for every member in increasing order, removing each
    // before its visit. A visit may add members only ahead of itself; the
    // walk meets them, so the set is empty at the end.
    template <typename Visit>
    void Drain(Visit visit) {
        for (std::size_t sw = 0; sw < summary_.size(); ++sw) {
            while (const std::uint64_t words = summary_[sw]) {
                summary_[sw] = words & (words - 1);
                const std::size_t w = sw * 64 + static_cast<std::size_t>(std::countr_zero(words));
                while (const std::uint64_t bits = words_[w]) {
                    words_[w] = bits & (bits - 1);
                    visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                }
            }
        }
    }

private:
    std::vector<std::uint64_t> words_;
    std::vector<std::uint64_t> summary_;  // bit w set when words_[w] may be non-zero
};

// Works on a plane of states, one byte per pixel with a frame of "neither"
// around the picture, so every pixel has eight neighbours to read.
//
// A pixel's decision depends only on its eight neighbours, so a pass decides
// only the pixels whose neighbourhood changed since they were last decided:
// in the first pass every black pixel; later, the black neighbours of a pixel
// marked earlier in the same pass (their code now holds a mark) or whitened
// at the end of the last pass. Every other pixel would decide as before.
class Thinner {
public:
    Thinner(Cimg& store, int width, int height)
        : width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          plane_(stride_ * (static_cast<std::size_t>(height) + 2), kNeitherState),
          toDecide_(plane_.size()),
          marked_(plane_.size()),
          whitened_(plane_.size()) {
        rows_.reserve(height);
        for (int y = 0; y < height; ++y) rows_.push_back(store.Row(y));
        BuildPlane();
    }

    int Run() {
        int passes = 1;
        while (MarkPass()) {
            ErasePass();
            ++passes;
        }
        ErasePass();
        WriteBack();
        return passes;
    }

private:
    std::size_t Index(int x, int y) const {
        return (static_cast<std::size_t>(y) + 1) * stride_ + static_cast<std::size_t>(x) + 1;
    }

    void BuildPlane() {
        std::array<std::uint8_t, 256> stateOf;
        for (int v = 0; v < 256; ++v) stateOf[v] = static_cast<std::uint8_t>(StateOfValue(static_cast<std::uint8_t>(v)));
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* red = rows_[y] + 2;
            const std::size_t start = Index(0, y);
            std::uint8_t* states = &plane_[start];
            for (int x = 0; x < width_; ++x) states[x] = stateOf[red[3 * x]];
            for (int x = 0; x < width_; ++x) {
                // Marks already in the picture are whitened at the end of the
                // first pass like the pass's own.
                if (states[x] == kBlackState) toDecide_.Add(start + static_cast<std::size_t>(x));
                else if (states[x] == kMarkedState) marked_.Add(start + static_cast<std::size_t>(x));
            }
        }
    }

    NeighbourhoodCode CodeAt(std::size_t i) const {
        const std::uint8_t* p = &plane_[i];
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride_);
        return static_cast<NeighbourhoodCode>(p[1] | p[1 - s] << 2 | p[-s] << 4 | p[-1 - s] << 6 | p[-1] << 8 |
                                              p[s - 1] << 10 | p[s] << 12 | p[s + 1] << 14);
    }

    void DecideIfBlack(std::size_t i) {
        if (plane_[i] == kBlackState) toDecide_.Add(i);
    }

    // Decides every pixel due in raster order and marks the removable ones;
    // true if any.
    bool MarkPass() {
        const RemovalTable& removable = Removal();
        const std::size_t s = stride_;
        bool changed = false;
        toDecide_.Drain([&](std::size_t i) {
            if (plane_[i] != kBlackState || !removable[CodeAt(i)]) return;
            plane_[i] = kMarkedState;
            marked_.Add(i);
            changed = true;
            // The neighbours still to come in this pass now see a mark.
            DecideIfBlack(i + 1);
            DecideIfBlack(i + s - 1);
            DecideIfBlack(i + s);
            DecideIfBlack(i + s + 1);
        });
        return changed;
    }

    // Whitens every mark; its black neighbours are decided again in the
    // next pass.
    void ErasePass() {
        const std::size_t s = stride_;
        marked_.Drain([&](std::size_t i) {
            plane_[i] = kWhiteState;
            whitened_.Add(i);
            DecideIfBlack(i - s - 1);
            DecideIfBlack(i - s);
            DecideIfBlack(i - s + 1);
            DecideIfBlack(i - 1);
            DecideIfBlack(i + 1);
            DecideIfBlack(i + s - 1);
            DecideIfBlack(i + s);
            DecideIfBlack(i + s + 1);
        });
    }

    // Whitens in the picture what was whitened in the plane, in one sweep
    // in raster order rather than a scattered write in every pass.
    void WriteBack() {
        const std::size_t s = stride_;
        std::size_t y = 0;
        std::size_t rowStart = Index(0, 0);
        whitened_.Drain([&](std::size_t i) {
            while (i >= rowStart + s) {
                rowStart += s;
                ++y;
            }
            std::uint8_t* pixel = rows_[y] + 3 * (i - rowStart);
            pixel[0] = pixel[1] = pixel[2] = kWhite;
        });
    }

    int width_;
    int height_;
    std::size_t stride_;
    std::vector<std::uint8_t*> rows_;
    std::vector<std::uint8_t> plane_;
    PositionSet toDecide_;  // pixels whose neighbourhood changed since their last decision
    PositionSet marked_;    // marks of the current pass, whitened at its end
    PositionSet whitened_;  // every pixel whitened so far
};

}  // namespace

int Thin(Cimg& store, int W, int H) {
    // Bounds past the store's size would ask for rows it does not have.
    const int width = std::clamp<std::int64_t>(W, 0, store.GetWidth());
    const int height = std::clamp<std::int64_t>(H, 0, store.GetHeight());
    if (width == 0 || height == 0) return 1;
    return Thinner(store, width, height).Run();
}
