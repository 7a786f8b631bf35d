#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/engine/Edge.h"
#include "app/engine/Neighbourhood.h"
#include "platform/system/LargeMemory.h"

// The plane the thinning works on: one Cell per pixel, the pixel's State in
// its two low bits, with a frame around the picture so that every pixel has
// eight neighbours to read. Plane row r holds picture row r - 1; in a row,
// cell 0 and cell width + 1 are the frame. The frame is "neither", the
// outside of the picture being no background; or white, to thin as if the
// picture had a white border (the frame is never black, so no pass decides
// it and the result is that of the bordered picture, border cut off).
//
// Bit 2 of a white cell says the thinning whitened it: the picture needs
// writing there at the end, and nowhere else.
//
// The neighbours are read several cells at once, so the packed tests below
// rely on the state values and on little-endian loads (cell 0 is the lowest
// byte). A cell is not a character type, so that writing one does not make
// the compiler reload everything else it holds.

enum class Cell : std::uint8_t {
    White = static_cast<std::uint8_t>(State::White),
    Black = static_cast<std::uint8_t>(State::Black),
    Marked = static_cast<std::uint8_t>(State::Marked),
    Neither = static_cast<std::uint8_t>(State::Neither),
    Whitened = static_cast<std::uint8_t>(State::White) | 4,
};

static_assert(std::endian::native == std::endian::little,
              "packed reads take the first cell as the lowest byte");
static_assert(static_cast<int>(State::White) == 0 && static_cast<int>(State::Black) == 1 &&
                  static_cast<int>(State::Marked) == 2 && static_cast<int>(State::Neither) == 3,
              "the packed tests read white as 00, black as 01, marked as 10, neither as 11");
static_assert(sizeof(Cell) == 1);

// The cell outside the picture for an edge.
inline constexpr Cell FrameOf(Edge edge) {
    return edge == Edge::White ? Cell::White : Cell::Neither;
}

class StatePlane {
public:
    // Every row is written when it is made: the pages come at once, unless
    // asked to come as rows are written (Writing::Sparse), where other memory
    // is given back as they are.
    StatePlane(int width, int height, Cell frame = Cell::Neither,
               platform::Writing writing = platform::Writing::Whole)
        : width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          cells_(CellCount(width, height), writing),
          frame_(frame) {
        // The frame rows above and below; each row made sets its own ends.
        std::fill_n(Row(0), stride_, frame_);
        std::fill_n(Row(static_cast<std::size_t>(height) + 1), stride_, frame_);
    }

    // The cells of a width x height plane (a byte each): the picture, its
    // frame, and spare cells at the end, since cells are read up to 64 at a
    // time and the frame row below is read with its row below as a cell is.
    static constexpr std::size_t CellCount(int width, int height) {
        return (static_cast<std::size_t>(width) + 2) * (static_cast<std::size_t>(height) + 3) + 64;
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t Stride() const { return stride_; }
    Cell Frame() const { return frame_; }
    Cell* Row(std::size_t r) { return &cells_[r * stride_]; }
    const Cell* Row(std::size_t r) const { return &cells_[r * stride_]; }

    // The row-ordered code of the neighbours of cell p (see RemovalTable),
    // in two parts: Above(p) | SidesAndBelow(p) << 6. The row above and the
    // left and right neighbours are read a cell at a time: they may have just
    // been marked, and a wider load over a fresh one-byte store waits for the
    // store to reach the cache.
    static unsigned Above(const Cell* p, std::size_t stride) {
        const Cell* const up = p - stride;  // p[-stride] would add a wrapped-round size
        return (static_cast<unsigned>(up[-1]) & 3) | (static_cast<unsigned>(up[0]) & 3) << 2 |
               (static_cast<unsigned>(up[1]) & 3) << 4;
    }
    static unsigned SidesAndBelow(const Cell* p, std::size_t stride) {
        const unsigned sides =
            (static_cast<unsigned>(p[-1]) & 3) | (static_cast<unsigned>(p[1]) & 3) << 2;
        return sides | ThreeStates(p + stride - 1) << 4;
    }

    static std::uint32_t Load4(const Cell* p) {
        std::uint32_t four;
        std::memcpy(&four, p, sizeof four);
        return four;
    }

    // Eight cells side by side; each test leaves bit 0 of a byte set where
    // the state is the one asked for, whatever bit 2 holds.
    static std::uint64_t Load8(const Cell* p) {
        std::uint64_t eight;
        std::memcpy(&eight, p, sizeof eight);
        return eight;
    }
    static constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
    static std::uint64_t Whites(std::uint64_t cells) { return ~(cells | cells >> 1) & kLowBits; }
    static std::uint64_t Blacks(std::uint64_t cells) { return cells & ~(cells >> 1) & kLowBits; }
    static std::uint64_t Marked(std::uint64_t cells) { return cells >> 1 & ~cells & kLowBits; }
    static std::uint64_t Whitened(std::uint64_t cells) { return cells >> 2 & kLowBits; }  // bit 2

    // Bit 0 of each of the eight bytes, as eight bits: the multiplication
    // adds byte k's bit into bit 56 + k, and no two of its terms meet there.
    static std::uint64_t GatherLowBits(std::uint64_t lowBits) {
        return (lowBits * 0x0102040810204080ull) >> 56;
    }

    // Bit i set where cell i of the 64 from p is black.
    static std::uint64_t BlackBits(const Cell* p) {
#ifdef __SSE2__
        const __m128i black = _mm_set1_epi8(static_cast<char>(Cell::Black));
        const auto sixteen = [&](int k) -> std::uint64_t {
            const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, black)));
        };
        return sixteen(0) | sixteen(1) << 16 | sixteen(2) << 32 | sixteen(3) << 48;
#else
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= GatherLowBits(Blacks(Load8(p + 8 * k))) << (8 * k);
        return bits;
#endif
    }

    // Bit i set where cell i of the 16 from p is black and has a white edge
    // neighbour (whitened or not): the pixels that may be border pixels.
    static std::uint64_t BlackBorder16(const Cell* p, std::size_t stride) {
#ifdef __SSE2__
        const __m128i states = _mm_set1_epi8(3);
        const __m128i zero = _mm_setzero_si128();
        const auto load = [](const Cell* q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        };
        const auto white = [&](const Cell* q) {
            return _mm_cmpeq_epi8(_mm_and_si128(load(q), states), zero);
        };
        const __m128i black =
            _mm_cmpeq_epi8(load(p), _mm_set1_epi8(static_cast<char>(Cell::Black)));
        const __m128i edge = _mm_or_si128(_mm_or_si128(white(p - stride), white(p + stride)),
                                          _mm_or_si128(white(p - 1), white(p + 1)));
        return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_and_si128(black, edge)));
#else
        std::uint64_t bits = 0;
        for (int k = 0; k < 2; ++k) {
            const Cell* q = p + 8 * k;
            const std::uint64_t edge = Whites(Load8(q - stride)) | Whites(Load8(q + stride)) |
                                       Whites(Load8(q - 1)) | Whites(Load8(q + 1));
            bits |= GatherLowBits(Blacks(Load8(q)) & edge) << (8 * k);
        }
        return bits;
#endif
    }

private:
    // Three states from three cells, two bits each: the multiplication
    // moves bytes 0, 1 and 2 side by side at bits 12 to 17.
    static unsigned ThreeStates(const Cell* p) {
        return ((Load4(p) & 0x030303) * 0x1041) >> 12 & 0x3F;
    }

    int width_;
    int height_;
    std::size_t stride_;
    platform::ZeroedArray<Cell> cells_;
    Cell frame_;
};

// Whether a black pixel may go, for every neighbourhood: one bit per code,
// 8 KiB, small enough to stay in the cache. Built from the conditions.
//
// The plane is read a row at a time, so the table is indexed by a
// row-ordered code, two bits a neighbour:
//
//   bits  0- 5: the row above, left to right     N3 N2 N1
//   bits  6- 9: left, then right                 N4 .. N0
//   bits 10-15: the row below, left to right     N5 N6 N7
class RemovalTable {
public:
    RemovalTable();
    // 1 where the black cell p may go, else 0. The row above picks the bit
    // in a word that the rest of the neighbourhood finds: a pass marks pixels
    // in raster order, so the row above is what the decision before may have
    // just written, and the next decision waits on it only for a shift.
    unsigned Goes(const Cell* p, std::size_t stride) const {
        const std::uint64_t word = bits_[StatePlane::SidesAndBelow(p, stride)];
        return static_cast<unsigned>(word >> StatePlane::Above(p, stride)) & 1;
    }

    static unsigned RowOrdered(NeighbourhoodCode code);

private:
    // Word i holds the codes i << 6 .. (i << 6) + 63: bits 6 and up of a code
    // choose the word, bits 0-5 (the row above) the bit.
    std::uint64_t bits_[kNeighbourhoodCodes / 64] = {};
};

const RemovalTable& Removal();
