#include "app/Thinning.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "app/Neighbourhood.h"
#include "image/Cimg.h"

// ---------------------------------------------------------------------------
// The conditions, on a neighbourhood code

namespace {

bool Is(NeighbourhoodCode code, int k, State state) { return NeighbourState(code, k) == state; }

NeighbourhoodCode WithState(NeighbourhoodCode code, int k, State state) {
    const int shift = 2 * k;
    return static_cast<NeighbourhoodCode>((code & ~(3u << shift)) |
                                          (static_cast<unsigned>(state) << shift));
}

}  // namespace

bool IsBorder(NeighbourhoodCode code) {
    for (int k = 0; k < 8; k += 2)
        if (Is(code, k, State::White)) return true;
    return false;
}

bool IsNotEndPoint(NeighbourhoodCode code) {
    int figure = 0;
    for (int k = 0; k < 8; ++k)
        if (Is(code, k, State::Black) || Is(code, k, State::Marked)) ++figure;
    return figure >= 2;
}

bool IsNotIsolated(NeighbourhoodCode code) {
    for (int k = 0; k < 8; ++k)
        if (Is(code, k, State::Black)) return true;
    return false;
}

int ConnectivityNumber(NeighbourhoodCode code) {
    int sum = 0;
    for (int d = 0; d < 8; d += 2) {
        const int a = Is(code, d, State::White);
        const int b = Is(code, (d + 1) % 8, State::White);
        const int c = Is(code, (d + 2) % 8, State::White);
        sum += a - a * b * c;
    }
    return sum;
}

bool KeepsConnectivity(NeighbourhoodCode code) { return ConnectivityNumber(code) == 1; }

bool KeepsWidthTwoLines(NeighbourhoodCode code) {
    for (int k = 0; k < 8; ++k) {
        if (!Is(code, k, State::Marked)) continue;
        if (ConnectivityNumber(WithState(code, k, State::White)) != 1) return false;
    }
    return true;
}

bool Removable(NeighbourhoodCode code) {
    return IsBorder(code) && IsNotEndPoint(code) && IsNotIsolated(code) &&
           KeepsConnectivity(code) && KeepsWidthTwoLines(code);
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

// A set of plane positions, one bit each, walked in raster order. Bits may
// be added ahead of the walk and are then met by it.
class PositionSet {
public:
    explicit PositionSet(std::size_t positions) : words_((positions + 63) / 64, 0) {}

    void Add(std::size_t i) {
        const std::size_t w = i >> 6;
        words_[w] |= 1ull << (i & 63);
        low_ = std::min(low_, w);
        high_ = std::max(high_, w + 1);
    }

    // Calls visit(i) for every member in increasing order, removing each
    // before its visit. A visit may add members only ahead of itself; the
    // walk meets them, so the set is empty at the end.
    template <typename Visit>
    void Drain(Visit visit) {
        std::size_t w = low_;
        const std::size_t end = high_;
        low_ = words_.size();
        high_ = 0;
        for (; w < std::max(end, high_); ++w) {
            while (const std::uint64_t bits = words_[w]) {
                words_[w] = bits & (bits - 1);
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            }
        }
        low_ = words_.size();
        high_ = 0;
    }

private:
    std::vector<std::uint64_t> words_;
    std::size_t low_ = SIZE_MAX;  // words outside [low_, high_) are all zero
    std::size_t high_ = 0;
};

// Works on a plane of states, one byte per pixel with a frame of "neither"
// around the picture, so every pixel has eight neighbours to read.
//
// A pixel's decision depends only on its eight neighbours, so a pass visits
// only pixels whose neighbourhood changed since they were last decided: at
// the start, the black pixels with a white edge neighbour (no other can be a
// border pixel); later, the black neighbours of a pixel marked earlier in the
// same pass (their code now holds a mark) or whitened at the end of the last
// pass. Everything else would decide as it did before.
class Thinner {
public:
    Thinner(Cimg& store, int width, int height)
        : width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          plane_(stride_ * (static_cast<std::size_t>(height) + 2), kNeitherState),
          toDecide_(plane_.size()),
          marked_(plane_.size()) {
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
        return passes;
    }

private:
    std::size_t Index(int x, int y) const {
        return (static_cast<std::size_t>(y) + 1) * stride_ + static_cast<std::size_t>(x) + 1;
    }

    void BuildPlane() {
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* row = rows_[y];
            std::uint8_t* states = &plane_[Index(0, y)];
            for (int x = 0; x < width_; ++x) states[x] = static_cast<std::uint8_t>(StateOfValue(row[3 * x + 2]));
        }
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride_);
        for (int y = 0; y < height_; ++y) {
            for (std::size_t i = Index(0, y), end = i + static_cast<std::size_t>(width_); i < end; ++i) {
                const std::uint8_t state = plane_[i];
                // Marks already in the picture are whitened at the end of the
                // first pass like the pass's own.
                if (state == kMarkedState) marked_.Add(i);
                if (state == kBlackState &&
                    (plane_[i + 1] == kWhiteState || plane_[i - 1] == kWhiteState ||
                     plane_[i - s] == kWhiteState || plane_[i + s] == kWhiteState))
                    toDecide_.Add(i);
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

    // Whitens every mark, in the plane and in the picture; its black
    // neighbours are decided again in the next pass.
    void ErasePass() {
        const std::size_t s = stride_;
        std::size_t y = 0;
        std::size_t rowStart = Index(0, 0);
        marked_.Drain([&](std::size_t i) {
            plane_[i] = kWhiteState;
            while (i >= rowStart + s) {
                rowStart += s;
                ++y;
            }
            std::uint8_t* pixel = rows_[y] + 3 * (i - rowStart);
            pixel[0] = pixel[1] = pixel[2] = kWhite;
            for (const std::size_t n : {i - s - 1, i - s, i - s + 1, i - 1, i + 1, i + s - 1, i + s, i + s + 1})
                DecideIfBlack(n);
        });
    }

    int width_;
    int height_;
    std::size_t stride_;
    std::vector<std::uint8_t*> rows_;
    std::vector<std::uint8_t> plane_;
    PositionSet toDecide_;  // pixels whose neighbourhood changed since their last decision
    PositionSet marked_;    // marks of the current pass, whitened at its end
};

}  // namespace

int Thin(Cimg& store, int W, int H) {
    // Bounds past the store's size would ask for rows it does not have.
    const int width = std::clamp<std::int64_t>(W, 0, store.GetWidth());
    const int height = std::clamp<std::int64_t>(H, 0, store.GetHeight());
    if (width == 0 || height == 0) return 1;
    return Thinner(store, width, height).Run();
}
