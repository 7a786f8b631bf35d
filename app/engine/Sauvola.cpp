#include "app/engine/Sauvola.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/engine/Neighbourhood.h"
#include "image/Cimg.h"

// The window's sums are those of integral images: for each column, the sum
// of the levels (and of their squares) of the window's rows, kept as the
// window moves down a row by adding the row entering and taking away the
// row leaving; along each row, their running sums over the mirrored row,
// whose differences give every square at once. 64-bit sums are exact, so the
// mean and the variance are those of scikit-image's float64 integral images.

static_assert(std::int64_t{kMostSauvolaWindow} * 255 * 255 < (std::int64_t{1} << 31),
              "a column's sum of squares fits in 32 bits");
static_assert(std::uint64_t{kMostSauvolaWindow} * kMostSauvolaWindow * kMostSauvolaWindow *
                      kMostSauvolaWindow * 255 * 255 <
                  (std::uint64_t{1} << 63),
              "n * sum of squares fits in 64 bits");

int Mirrored(long long i, int n) {
    if (n == 1) return 0;
    const long long period = 2 * (static_cast<long long>(n) - 1);
    i %= period;
    if (i < 0) i += period;
    return static_cast<int>(i < n ? i : period - i);
}

namespace {

// The hot loops, as free functions over plain arrays so that they
// vectorise; built also for AVX2, chosen at load time where the processor
// has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CORVANEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CORVANEL_VECTOR_CLONES
#endif

// The window moves down a row: `entering` comes in, `leaving` goes out.
CORVANEL_VECTOR_CLONES
void MoveColumnSums(std::int32_t* sums, std::int32_t* squares, const std::uint8_t* entering,
                    const std::uint8_t* leaving, int width) {
    for (int x = 0; x < width; ++x) {
        const std::int32_t in = entering[x], out = leaving[x];
        sums[x] += in - out;
        squares[x] += in * in - out * out;
    }
}

// The blue bytes of a row of blue, green, red pixels; and a row of values
// into all three bytes of each pixel.
CORVANEL_VECTOR_CLONES
void BlueBytes(const std::uint8_t* pixels, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x) out[x] = pixels[3 * x];
}

CORVANEL_VECTOR_CLONES
void AllThreeBytes(const std::uint8_t* values, std::uint8_t* pixels, int width) {
    for (int x = 0; x < width; ++x)
        pixels[3 * x] = pixels[3 * x + 1] = pixels[3 * x + 2] = values[x];
}

constexpr std::uint8_t kUnsure = 1;
static_assert(kUnsure != kBlack && kUnsure != kWhite);

// The screen below needs n Q and S^2 exact in a double: below 2^53. Wider
// windows (rare: a square of 611 pixels and more) take the exact steps on
// every pixel.
constexpr int kMostScreenedWindow = 609;
static_assert(std::uint64_t{kMostScreenedWindow} * kMostScreenedWindow * kMostScreenedWindow *
                      kMostScreenedWindow * 255 * 255 <
                  (std::uint64_t{1} << 53),
              "n Q and S^2 are exact doubles for every screened window");

// An exact integer below 2^52 as a double, in a form that vectorises: its
// bits under the exponent of 2^52, less 2^52.
inline double ExactDouble(std::int64_t v) {
    constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ull;
    return std::bit_cast<double>(static_cast<std::uint64_t>(v) | kTwo52Bits) - 0x1p52;
}

// Decides every pixel of a row that the real numbers decide with a margin:
// black where a = n v - (1 - k) S <= 0 or, a being positive, where
// a^2 (n R)^2 <= k^2 S^2 (n Q - S^2), S and Q being the window's sums of
// levels and of squares (from the row's running sums); no square root and
// no division. Where the margin is too thin for rounding to be sure of (the
// level within about 1e-7 of T), the pixel is left kUnsure. Only `a` is
// rounded before the squares (at most 1e-9 of itself beyond the level
// margin), S^2 and n Q - S^2 being exact, so a relative margin of 1e-7 is
// wide enough that a sure decision is the real numbers' and, T lying more
// than about 1e-8 from the level, scikit-image's too.
CORVANEL_VECTOR_CLONES
void ScreenRow(const std::uint8_t* levels, const std::int64_t* sums, const std::int64_t* squares,
               int width, int window, double k, std::uint8_t* out) {
    const double n = static_cast<double>(window) * window;
    const double oneLessK = 1 - k;
    const double nr2 = (n * kSauvolaRange) * (n * kSauvolaRange);
    const double k2 = k * k;
    const double levelMargin = 1e-4 * n;
    for (int x = 0; x < width; ++x) {
        const double s = ExactDouble(sums[x + window] - sums[x]);
        const double q = ExactDouble(squares[x + window] - squares[x]);
        const double a = n * levels[x] - oneLessK * s;
        const double s2 = s * s;
        const double lhs = a * a * nr2;
        const double rhs = k2 * s2 * (n * q - s2);
        // Bitwise, not short-circuit: no branches.
        const int white = (a > 0) & (lhs > rhs);
        const int unsure = ((s != 0) & (std::fabs(a) <= levelMargin)) |
                           ((a > 0) & (std::fabs(lhs - rhs) <= 1e-7 * (lhs + rhs)));
        static_assert(kBlack == 0 && kWhite == 255 && kUnsure == 1);
        out[x] = static_cast<std::uint8_t>(white * 255 * (1 - unsure) + unsure);
    }
}

class SauvolaRows {
public:
    SauvolaRows(Cimg& store, int window, double k)
        : store_(store),
          width_(static_cast<int>(store.GetWidth())),
          height_(static_cast<int>(store.GetHeight())),
          window_(window),
          half_(window / 2),
          k_(k),
          // The rows a window and the row leaving it span; a picture no
          // taller than that is kept whole.
          slots_(std::min(height_, window + 2)),
          levels_(static_cast<std::size_t>(slots_) * static_cast<std::size_t>(width_)),
          columnSums_(static_cast<std::size_t>(width_)),
          columnSquares_(static_cast<std::size_t>(width_)),
          rowSums_((static_cast<std::size_t>(width_) + static_cast<std::size_t>(window_)) + 1),
          rowSquares_((static_cast<std::size_t>(width_) + static_cast<std::size_t>(window_)) + 1),
          decisions_(static_cast<std::size_t>(width_)),
          mirroredColumn_((static_cast<std::size_t>(width_) + static_cast<std::size_t>(window_))) {
        for (int j = 0; j < width_ + window_; ++j)
            mirroredColumn_[static_cast<std::size_t>(j)] = Mirrored(j - half_, width_);
    }

    void Run() {
        loaded_ = -1;
        const std::vector<std::uint8_t> none(static_cast<std::size_t>(width_), 0);
        for (int t = -half_; t <= half_; ++t)
            MoveColumnSums(columnSums_.data(), columnSquares_.data(), Levels(Mirrored(t, height_)),
                           none.data(), width_);
        for (int y = 0; y < height_; ++y) {
            WriteRow(y);
            if (y + 1 == height_) break;
            // The leaving row's slot is not the one the entering row may fill.
            const std::uint8_t* leaving =
                Levels(Mirrored(static_cast<long long>(y) - half_, height_));
            const std::uint8_t* entering =
                Levels(Mirrored(static_cast<long long>(y) + half_ + 1, height_));
            MoveColumnSums(columnSums_.data(), columnSquares_.data(), entering, leaving, width_);
        }
    }

private:
    // Row r's levels, read from the store the first time a window reaches
    // it: the store's row is overwritten with the result before the window
    // has left it.
    const std::uint8_t* Levels(int r) {
        while (loaded_ < r) {
            ++loaded_;
            BlueBytes(store_.Row(loaded_), Slot(loaded_), width_);
        }
        return Slot(r);
    }
    std::uint8_t* Slot(int r) {
        return &levels_[static_cast<std::size_t>(r % slots_) * static_cast<std::size_t>(width_)];
    }

    void WriteRow(int y) {
        RunningRowSums();
        const std::uint8_t* levels = Levels(y);
        std::uint8_t* decisions = decisions_.data();
        if (window_ <= kMostScreenedWindow)
            ScreenRow(levels, rowSums_.data(), rowSquares_.data(), width_, window_, k_, decisions);
        else
            std::fill_n(decisions, width_, kUnsure);
        const std::size_t width = static_cast<std::size_t>(width_);
        for (auto* unsure = static_cast<std::uint8_t*>(std::memchr(decisions, kUnsure, width));
             unsure;
             unsure = static_cast<std::uint8_t*>(std::memchr(
                 unsure + 1, kUnsure, width - static_cast<std::size_t>(unsure + 1 - decisions)))) {
            const auto x = static_cast<int>(unsure - decisions);
            *unsure = Exactly(levels[x], x) ? kBlack : kWhite;
        }
        AllThreeBytes(decisions, store_.Row(y), width_);
    }

    // The running sums of the column sums along the mirrored row: element j
    // + 1 holds those of padded columns 0 .. j, padded column j being the
    // picture's column j - half mirrored. Only the ends need the mirror.
    void RunningRowSums() {
        std::int64_t sum = 0, squares = 0;
        std::int64_t* sums = rowSums_.data();
        std::int64_t* squared = rowSquares_.data();
        const std::int32_t* columns = columnSums_.data();
        const std::int32_t* columnSquares = columnSquares_.data();
        sums[0] = squared[0] = 0;
        const auto add = [&](std::size_t j, std::size_t x) {
            sum += columns[x];
            squares += columnSquares[x];
            sums[j + 1] = sum;
            squared[j + 1] = squares;
        };
        const std::size_t half = static_cast<std::size_t>(half_);
        const std::size_t padded =
            (static_cast<std::size_t>(width_) + static_cast<std::size_t>(window_));
        const std::size_t inside = std::min(padded, half + static_cast<std::size_t>(width_));
        std::size_t j = 0;
        for (; j < std::min(half, padded); ++j)
            add(j, static_cast<std::size_t>(mirroredColumn_[j]));
        for (; j < inside; ++j) add(j, j - half);
        for (; j < padded; ++j) add(j, static_cast<std::size_t>(mirroredColumn_[j]));
    }

    // scikit-image's steps: m = S / n, g2 = Q / n, s = sqrt(max(g2 - m m, 0)),
    // T = m (1 + k (s / R - 1)); black where the level is at most T.
    bool Exactly(std::uint8_t level, int x) const {
        const double n = static_cast<double>(window_) * window_;
        const auto at = static_cast<std::size_t>(x);
        const auto sum = static_cast<double>(rowSums_[at + window_] - rowSums_[at]);
        const auto squares = static_cast<double>(rowSquares_[at + window_] - rowSquares_[at]);
        const double m = sum / n;
        const double g2 = squares / n;
        const double deviation = std::sqrt(std::max(g2 - m * m, 0.0));
        const double threshold = m * (1 + k_ * (deviation / kSauvolaRange - 1));
        return level <= threshold;
    }

    Cimg& store_;
    int width_;
    int height_;
    int window_;
    int half_;
    double k_;
    int slots_;
    int loaded_ = -1;
    std::vector<std::uint8_t> levels_;
    std::vector<std::int32_t> columnSums_;
    std::vector<std::int32_t> columnSquares_;
    std::vector<std::int64_t> rowSums_;
    std::vector<std::int64_t> rowSquares_;
    std::vector<std::uint8_t> decisions_;
    std::vector<int> mirroredColumn_;
};

}  // namespace

void BinarizeSauvola(Cimg& store, int window, double k) {
    if (store.GetWidth() == 0 || store.GetHeight() == 0) return;
    store.MakePrivate24Bit();
    SauvolaRows(store, window, k).Run();
}
