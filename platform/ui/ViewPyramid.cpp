#include "platform/ui/ViewPyramid.h"

#include <algorithm>
#include <array>

#include "platform/ui/RowSpans.h"

namespace platform {

namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 255;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// What the pixels of a row have been so far: all black or white, all grey.
struct Tones {
    bool blackAndWhite = true;
    bool grey = true;

    void Take(const std::uint8_t* bgr, int count) {
        for (int x = 0; x < count && grey; ++x, bgr += 3) {
            grey = bgr[0] == bgr[1] && bgr[1] == bgr[2];
            blackAndWhite = blackAndWhite && grey && (bgr[0] == kBlack || bgr[0] == kWhite);
        }
    }
};

bool HasColourTable(const TBitmap& picture) {
    const int bits = BitsPerPixel(picture.PixelFormat());
    return bits <= 8;
}

// A palette picture whose every possible index is black or white needs no
// look at its pixels (an index past the table is black).
bool PaletteBlackAndWhite(const TBitmap& picture) {
    const std::size_t entries = std::size_t{1} << BitsPerPixel(picture.PixelFormat());
    const std::vector<TRGBQuad>& table = picture.ColourTable();
    for (std::size_t i = 0; i < entries && i < table.size(); ++i) {
        const TRGBQuad& q = table[i];
        const bool black = q.blue == kBlack && q.green == kBlack && q.red == kBlack;
        const bool white = q.blue == kWhite && q.green == kWhite && q.red == kWhite;
        if (!black && !white) return false;
    }
    return true;
}

// Rows of a black-and-white level: bytes for the width in bits, the bits
// past the width 0.
std::size_t BitStride(int width) {
    return static_cast<std::size_t>(width + 7) / 8;
}

ViewLevel MakeLevel(ViewKind kind, int width, int height) {
    ViewLevel level;
    level.width = width;
    level.height = height;
    switch (kind) {
        case ViewKind::BlackAndWhite:
            level.stride = BitStride(width);
            break;
        case ViewKind::Grey:
            level.stride = static_cast<std::size_t>(width);
            break;
        case ViewKind::Colour:
            level.stride = 3 * static_cast<std::size_t>(width);
            break;
    }
    level.bytes.assign(level.stride * static_cast<std::size_t>(height), 0);
    return level;
}

// For each byte, its four pairs of bits, each pair one bit that is set when
// either is: eight black-or-white pixels halved to four.
constexpr std::array<std::uint8_t, 256> kPairs = [] {
    std::array<std::uint8_t, 256> pairs{};
    for (int b = 0; b < 256; ++b)
        for (int pair = 0; pair < 4; ++pair)
            if ((b >> (6 - 2 * pair)) & 3) pairs[b] |= std::uint8_t(0x08 >> pair);
    return pairs;
}();

// One row of the next black-and-white level from two rows of this one (or
// one, at the bottom of an odd height): black where any of the 2 x 2 is.
void HalveBits(const std::uint8_t* top, const std::uint8_t* bottom, int width, std::uint8_t* out) {
    const std::size_t inBytes = static_cast<std::size_t>(width + 7) / 8;
    // One byte more, so that the last output byte may read a pair past the row.
    std::vector<std::uint8_t> both(top, top + inBytes);
    both.push_back(0);
    if (bottom != nullptr)
        for (std::size_t i = 0; i < inBytes; ++i) both[i] |= bottom[i];
    const std::size_t outBytes = static_cast<std::size_t>((width + 1) / 2 + 7) / 8;
    for (std::size_t j = 0; j < outBytes; ++j)
        out[j] = static_cast<std::uint8_t>(kPairs[both[2 * j]] << 4 | kPairs[both[2 * j + 1]]);
}

// One row of the next grey or colour level: each channel the rounded mean of
// the block's pixels (2 x 2, fewer at a right or bottom edge).
void HalveBytes(const std::uint8_t* top, const std::uint8_t* bottom, int width, int channels,
                std::uint8_t* out) {
    const int outWidth = (width + 1) / 2;
    for (int x = 0; x < outWidth; ++x) {
        const int first = 2 * x;
        const int count = first + 1 < width ? 2 : 1;
        const int rows = bottom != nullptr ? 2 : 1;
        for (int c = 0; c < channels; ++c) {
            int sum = 0;
            for (int i = 0; i < count; ++i) {
                sum += top[(first + i) * channels + c];
                if (bottom != nullptr) sum += bottom[(first + i) * channels + c];
            }
            const int n = count * rows;
            out[x * channels + c] = static_cast<std::uint8_t>((sum + n / 2) / n);
        }
    }
}

// The picture's rows in the pyramid's own pixel kind, one at a time.
class LevelZeroRows {
public:
    LevelZeroRows(const TBitmap& picture, ViewKind kind)
        : picture_(picture),
          kind_(kind),
          reader_(picture),
          bgr_(3 * static_cast<std::size_t>(picture.Width())) {
        if (picture.PixelFormat() == pf1bit) {
            const std::vector<TRGBQuad>& table = picture.ColourTable();
            for (int i = 0; i < 2; ++i)
                oneBitBlack_[i] =
                    i >= static_cast<int>(table.size()) ||
                    (table[i].blue == kBlack && table[i].green == kBlack && table[i].red == kBlack);
        }
    }

    // Row y into out; a black-and-white row has zeros past the width.
    void Row(int y, std::uint8_t* out) {
        const int width = picture_.Width();
        if (kind_ == ViewKind::BlackAndWhite && picture_.PixelFormat() == pf1bit) {
            OneBitRow(y, out);
            return;
        }
        reader_.Read(y, 0, width, bgr_.data());
        switch (kind_) {
            case ViewKind::BlackAndWhite:
                std::fill_n(out, BitStride(width), 0);
                for (int x = 0; x < width; ++x)
                    if (bgr_[3 * x] == kBlack) out[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                return;
            case ViewKind::Grey:
                for (int x = 0; x < width; ++x) out[x] = bgr_[3 * x];
                return;
            case ViewKind::Colour:
                std::copy(bgr_.begin(), bgr_.end(), out);
                return;
        }
    }

private:
    // A 1-bit picture's bits are its black pixels or their opposite: a byte
    // at a time.
    void OneBitRow(int y, std::uint8_t* out) {
        const int width = picture_.Width();
        const std::uint8_t* in = picture_.ScanLine(y);
        const std::size_t bytes = static_cast<std::size_t>(width + 7) / 8;
        const std::uint8_t ones = oneBitBlack_[1] ? 0xFF : 0x00;
        const std::uint8_t zeros = oneBitBlack_[0] ? 0xFF : 0x00;
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>((in[i] & ones) | (~in[i] & zeros));
        if (width % 8 != 0) out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
    }

    const TBitmap& picture_;
    ViewKind kind_;
    RowSpans reader_;
    std::vector<std::uint8_t> bgr_;
    std::array<bool, 2> oneBitBlack_{};
};

int Channels(ViewKind kind) {
    return kind == ViewKind::Colour ? 3 : 1;
}

void Halve(ViewKind kind, const std::uint8_t* top, const std::uint8_t* bottom, int width,
           std::uint8_t* out) {
    if (kind == ViewKind::BlackAndWhite)
        HalveBits(top, bottom, width, out);
    else
        HalveBytes(top, bottom, width, Channels(kind), out);
}

}  // namespace

ViewKind KindOf(const TBitmap& picture) {
    if (picture.Empty()) return ViewKind::Colour;
    if (HasColourTable(picture) && PaletteBlackAndWhite(picture)) return ViewKind::BlackAndWhite;
    Tones tones;
    RowSpans reader(picture);
    std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(picture.Width()));
    for (int y = 0; y < picture.Height() && tones.grey; ++y) {
        const std::uint8_t* row = bgr.data();
        if (picture.PixelFormat() == pf24bit)
            row = picture.ScanLine(y);
        else
            reader.Read(y, 0, picture.Width(), bgr.data());
        tones.Take(row, picture.Width());
    }
    if (tones.blackAndWhite) return ViewKind::BlackAndWhite;
    return tones.grey ? ViewKind::Grey : ViewKind::Colour;
}

ViewPyramid ViewPyramid::Build(const TBitmap& picture, const std::atomic<bool>* stop) {
    ViewPyramid pyramid;
    if (picture.Empty()) return pyramid;
    pyramid.kind_ = KindOf(picture);
    const ViewKind kind = pyramid.kind_;
    int width = picture.Width();
    int height = picture.Height();
    if (Stopped(stop)) return {};

    // Level 1 straight from the picture, two of its rows at a time.
    if (width > 1 || height > 1) {
        ViewLevel first = MakeLevel(kind, (width + 1) / 2, (height + 1) / 2);
        const ViewLevel zero = MakeLevel(kind, width, 2);
        std::vector<std::uint8_t> top(zero.stride), bottom(zero.stride);
        LevelZeroRows rows(picture, kind);
        for (int y = 0; y < first.height; ++y) {
            if (Stopped(stop)) return {};
            rows.Row(2 * y, top.data());
            const bool two = 2 * y + 1 < height;
            if (two) rows.Row(2 * y + 1, bottom.data());
            Halve(kind, top.data(), two ? bottom.data() : nullptr, width, first.Row(y));
        }
        pyramid.levels_.push_back(std::move(first));
    }
    // Each further level from the one before.
    while (!pyramid.levels_.empty() &&
           (pyramid.levels_.back().width > 1 || pyramid.levels_.back().height > 1)) {
        const ViewLevel& above = pyramid.levels_.back();
        ViewLevel next = MakeLevel(kind, (above.width + 1) / 2, (above.height + 1) / 2);
        for (int y = 0; y < next.height; ++y) {
            if (Stopped(stop)) return {};
            const bool two = 2 * y + 1 < above.height;
            Halve(kind, above.Row(2 * y), two ? above.Row(2 * y + 1) : nullptr, above.width,
                  next.Row(y));
        }
        pyramid.levels_.push_back(std::move(next));
    }
    return pyramid;
}

std::size_t ViewPyramid::Bytes() const noexcept {
    std::size_t bytes = 0;
    for (const ViewLevel& level : levels_) bytes += level.bytes.size();
    return bytes;
}

}  // namespace platform
