#include "app/Thinning.h"

#include <algorithm>
#include <bit>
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

// Works on a plane of states, one byte per pixel with a frame of "neither"
// around the picture, so every pixel has eight neighbours to read. Only
// candidates are visited: black pixels that had a white edge neighbour when
// the pass began (no other pixel can be a border pixel, and whites do not
// change within a pass). A bit per pixel keeps them in raster order.
class Thinner {
public:
    Thinner(Cimg& store, int width, int height)
        : width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          plane_(stride_ * (static_cast<std::size_t>(height) + 2), kNeitherState),
          candidates_((plane_.size() + 63) / 64, 0) {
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
    void SetCandidate(std::size_t i) { candidates_[i >> 6] |= 1ull << (i & 63); }
    void ClearCandidate(std::size_t i) { candidates_[i >> 6] &= ~(1ull << (i & 63)); }

    void BuildPlane() {
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* row = rows_[y];
            std::uint8_t* states = &plane_[Index(0, y)];
            for (int x = 0; x < width_; ++x) states[x] = static_cast<std::uint8_t>(StateOfValue(row[3 * x + 2]));
        }
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = Index(x, y);
                const std::uint8_t state = plane_[i];
                // Marks already in the picture are whitened by the first pass's
                // erase sweep, so they are visited there too.
                if (state == kMarkedState ||
                    (state == kBlackState &&
                     (plane_[i + 1] == kWhiteState || plane_[i - 1] == kWhiteState ||
                      plane_[i - s] == kWhiteState || plane_[i + s] == kWhiteState)))
                    SetCandidate(i);
            }
        }
    }

    NeighbourhoodCode CodeAt(std::size_t i) const {
        const std::uint8_t* p = &plane_[i];
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride_);
        return static_cast<NeighbourhoodCode>(p[1] | p[1 - s] << 2 | p[-s] << 4 | p[-1 - s] << 6 | p[-1] << 8 |
                                              p[s - 1] << 10 | p[s] << 12 | p[s + 1] << 14);
    }

    // Marks every removable candidate in raster order; true if any.
    bool MarkPass() {
        const RemovalTable& removable = Removal();
        bool changed = false;
        for (std::size_t w = 0; w < candidates_.size(); ++w) {
            for (std::uint64_t bits = candidates_[w]; bits != 0; bits &= bits - 1) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                if (plane_[i] == kBlackState && removable[CodeAt(i)]) {
                    plane_[i] = kMarkedState;
                    changed = true;
                }
            }
        }
        return changed;
    }

    // Whitens every mark, in the plane and in the picture; the black edge
    // neighbours of a whitened pixel become candidates of the next pass.
    void ErasePass() {
        const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride_);
        for (std::size_t w = 0; w < candidates_.size(); ++w) {
            for (std::uint64_t bits = candidates_[w]; bits != 0; bits &= bits - 1) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                if (plane_[i] != kMarkedState) continue;
                plane_[i] = kWhiteState;
                ClearCandidate(i);
                WhitenPixel(i);
                for (const std::ptrdiff_t d : {std::ptrdiff_t{1}, std::ptrdiff_t{-1}, s, -s})
                    if (plane_[i + d] == kBlackState) SetCandidate(i + d);
            }
        }
    }

    void WhitenPixel(std::size_t i) {
        const std::size_t y = i / stride_ - 1;
        const std::size_t x = i % stride_ - 1;
        std::uint8_t* pixel = rows_[y] + 3 * x;
        pixel[0] = pixel[1] = pixel[2] = kWhite;
    }

    int width_;
    int height_;
    std::size_t stride_;
    std::vector<std::uint8_t*> rows_;
    std::vector<std::uint8_t> plane_;
    std::vector<std::uint64_t> candidates_;
};

}  // namespace

int Thin(Cimg& store, int W, int H) {
    // Bounds past the store's size would ask for rows it does not have.
    const int width = std::clamp<std::int64_t>(W, 0, store.GetWidth());
    const int height = std::clamp<std::int64_t>(H, 0, store.GetHeight());
    if (width == 0 || height == 0) return 1;
    return Thinner(store, width, height).Run();
}
