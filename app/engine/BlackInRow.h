#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "app/engine/SkeletonPixels.h"

// Calls blocks(x, bits) for each block of eight pixels of a row from
// pixel x on (a multiple of eight) that holds a black one, bit i for pixel
// x + i, in order; then for each black pixel past the last whole block
// with the bit of its own. The row is read a word at a time, and a block
// whose bytes all say "not black" (255 where black is 0, 0 where a figure
// is non-zero) is passed over whole: most of a skeleton's picture is blank.
template <int Stride, typename Blocks>
void ForEachBlackBlockIn(const PixelRows& rows, const std::uint8_t* row, Blocks blocks) {
    static_assert(Stride >= 1 && Stride <= 8, "a block of eight pixels is Stride words");
    const std::uint64_t blank = rows.blackIsZero ? ~std::uint64_t{0} : 0;
    const auto isBlack = [&](int x) { return (row[x * Stride] == 0) == rows.blackIsZero; };
    const int whole = rows.width / 8;
    for (int b = 0; b < whole; ++b) {
        const std::uint8_t* block = row + static_cast<std::ptrdiff_t>(b) * 8 * Stride;
        std::uint64_t differs = 0;
        for (int w = 0; w < Stride; ++w) {
            std::uint64_t word;
            std::memcpy(&word, block + 8 * w, 8);
            differs |= word ^ blank;
        }
        if (differs == 0) continue;
        // The block's black pixels as bits: no branch per pixel.
        unsigned black = 0;
        for (int i = 0; i < 8; ++i) black |= unsigned{isBlack(8 * b + i)} << i;
        blocks(8 * b, black);
    }
    for (int x = 8 * whole; x < rows.width; ++x)
        if (isBlack(x)) blocks(x, 1u);
}

// The same for any pixel stride, with the word-at-a-time reading for the
// strides pictures have (a mask's 1, the store's 3).
template <typename Blocks>
void ForEachBlackBlock(const PixelRows& rows, const std::uint8_t* row, Blocks blocks) {
    switch (rows.pixelStride) {
        case 1:
            return ForEachBlackBlockIn<1>(rows, row, blocks);
        case 3:
            return ForEachBlackBlockIn<3>(rows, row, blocks);
        default:
            for (int x = 0; x < rows.width; ++x)
                if ((row[x * rows.pixelStride] == 0) == rows.blackIsZero) blocks(x, 1u);
    }
}

// Calls found(x) for each black pixel of row `row` (its first byte) of
// `rows`, in order.
template <typename Found>
void ForEachBlack(const PixelRows& rows, const std::uint8_t* row, Found found) {
    ForEachBlackBlock(rows, row, [&](int x, unsigned bits) {
        for (; bits != 0; bits &= bits - 1) found(x + std::countr_zero(bits));
    });
}

// The black pixels of a row as bits, pixel x bit x % 64 of words[x / 64]
// (words zero before); returns how many there are. Each block of eight
// pixels goes in as one byte of its word.
inline std::uint32_t BlackBitsOf(const PixelRows& rows, const std::uint8_t* row,
                                 std::uint64_t* words) {
    std::uint32_t count = 0;
    ForEachBlackBlock(rows, row, [&](int x, unsigned bits) {
        words[x / 64] |= std::uint64_t{bits} << (x % 64);
        count += kLinkCount[bits];  // the bits of a byte
    });
    return count;
}
