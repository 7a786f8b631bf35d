/*
 * Thins a mask of figure bytes through ThinRows, with FigureRows as the adapter between the two:
 * bytes become cells on the way in, and cells, or bits of whitened pixels, become output bytes on
 * the way out. Output rows are packed, width bytes each, whatever strides the figures have. A cell
 * records only whether its byte was 0, so keeping the original values means reading the figures
 * again when a row is written; they must still be unchanged then.
 */
#include "app/engine/ThinFigures.h"

#include <array>
#include <cstring>

#include "app/engine/PictureRows.h"

namespace {

static_assert(static_cast<int>(Cell::White) == 0 && static_cast<int>(Cell::Black) == 1,
              "a figure byte's cell is whether it is not 0");

class FigureRows final : public PictureRows {
public:
    FigureRows(const FigureBytes& figures, std::uint8_t* out, KeptValue kept)
        : figures_(figures), out_(out), kept_(kept) {}

    void Fill(std::size_t row, std::size_t from, Cell* cells, std::size_t count) override {
        const std::uint8_t* in = figures_.At(static_cast<int>(row), static_cast<int>(from));
        const std::ptrdiff_t step = figures_.columnStride;
        if (step == 1) {
#pragma GCC unroll 8
            for (std::size_t x = 0; x < count; ++x) cells[x] = static_cast<Cell>(in[x] != 0);
            return;
        }
        for (std::size_t x = 0; x < count; ++x, in += step) cells[x] = static_cast<Cell>(*in != 0);
    }

    // Only black cells survive; a cell in any other state is written as 0.
    void Put(std::size_t row, const Cell* cells, std::size_t width) override {
        std::uint8_t* out = out_ + row * width;
        if (kept_ == KeptValue::One) {
#pragma GCC unroll 8
            for (std::size_t x = 0; x < width; ++x) out[x] = cells[x] == Cell::Black;
            return;
        }
        const std::uint8_t* in = figures_.At(static_cast<int>(row), 0);
        const std::ptrdiff_t step = figures_.columnStride;
        for (std::size_t x = 0; x < width; ++x, in += step)
            out[x] = cells[x] == Cell::Black ? *in : 0;
    }

    // A figure byte stays where the passes did not whiten it: the cells were
    // black or white only.
    void PutWhitened(std::size_t row, const std::uint64_t* whitened, std::size_t width) override {
        std::uint8_t* out = out_ + row * width;
        const std::uint8_t* in = figures_.At(static_cast<int>(row), 0);
        const std::ptrdiff_t step = figures_.columnStride;
        const bool one = kept_ == KeptValue::One;
        std::size_t x = 0;
        if (step == 1) {
            // Eight pixels a turn, so x stays a multiple of 8 and its eight bits never straddle
            // two words: x = 72 reads word 1 from bit 8. A width of 21 leaves columns 16 to 20 to
            // the loop below, which also does the whole row for other steps.
            for (; x + 8 <= width; x += 8) {
                std::uint64_t bytes;
                std::memcpy(&bytes, in + x, sizeof bytes);
                const std::uint64_t gone = BytesOf(whitened[x / 64] >> (x % 64) & 0xFF);
                // Background bytes are 0 already, so clearing the whitened ones is enough.
                const std::uint64_t kept = (one ? NonZero(bytes) : bytes) & ~gone;
                std::memcpy(out + x, &kept, sizeof kept);
            }
        }
        for (; x < width; ++x) {
            // The signed product lets a negative step walk backwards.
            const std::uint8_t value = in[static_cast<std::ptrdiff_t>(x) * step];
            const bool gone = (whitened[x / 64] >> (x % 64) & 1) != 0;
            out[x] = gone || value == 0 ? 0 : one ? 1 : value;
        }
    }

private:
    // 1 in each byte of the eight that is not 0.
    static std::uint64_t NonZero(std::uint64_t bytes) {
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        // Adding 0x7F to the low seven bits reaches bit 7 unless they are all 0, and at most 0xFE,
        // so nothing carries into the next byte. The OR catches 0x80, whose low bits are 0.
        return (((bytes & kLow7) + kLow7) | bytes) >> 7 & 0x0101010101010101ull;
    }
    // 0xFF in byte k where bit k of `eight` is set.
    static std::uint64_t BytesOf(std::uint64_t eight) {
        static constexpr auto kTable = [] {
            std::array<std::uint64_t, 256> table{};
            for (unsigned b = 0; b < 256; ++b)
                for (unsigned k = 0; k < 8; ++k)
                    if (b >> k & 1) table[b] |= 0xFFull << (8 * k);
            return table;
        }();
        // The index must be below 256; the caller masks with 0xFF.
        return kTable[eight];
    }

    FigureBytes figures_;
    std::uint8_t* out_;
    KeptValue kept_;
};

}  // namespace

int ThinFigures(const FigureBytes& figures, std::uint8_t* out, KeptValue kept, int threads,
                ThinningProgress* progress, Edge edge) {
    FigureRows rows(figures, out, kept);
    return ThinRows(rows, figures.width, figures.height, threads, progress, MachinePlan(), edge);
}

std::size_t ThinFiguresBytes(int width, int height) {
    return ThinningBytes(width, height);
}
