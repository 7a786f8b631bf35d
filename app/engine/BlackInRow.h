#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "app/engine/SkeletonPixels.h"

// Calls found(x) for each black pixel of a row, in order. The row is read
// in blocks of eight pixels, a word at a time, and a block whose bytes all
// say "not black" (255 where black is 0, 0 where a figure is non-zero) is
// passed over whole: most of a skeleton's picture is blank.
template <int Stride, typename Found>
void ForEachBlackIn(const PixelRows& rows, const std::uint8_t* row, Found found) {
    static_assert(Stride >= 1 && Stride <= 8, "a block of eight pixels is Stride words");
    const std::uint64_t blank = rows.blackIsZero ? ~std::uint64_t{0} : 0;
    const auto isBlack = [&](int x) { return (row[x * Stride] == 0) == rows.blackIsZero; };
    const int blocks = rows.width / 8;
    for (int b = 0; b < blocks; ++b) {
        const std::uint8_t* block = row + static_cast<std::ptrdiff_t>(b) * 8 * Stride;
        std::uint64_t differs = 0;
        for (int w = 0; w < Stride; ++w) {
            std::uint64_t word;
            std::memcpy(&word, block + 8 * w, 8);
            differs |= word ^ blank;
        }
        if (differs == 0) continue;
        // The block's black pixels as bits, taken in order: no branch per pixel.
        unsigned black = 0;
        for (int i = 0; i < 8; ++i) black |= unsigned{isBlack(8 * b + i)} << i;
        for (; black != 0; black &= black - 1) found(8 * b + std::countr_zero(black));
    }
    for (int x = 8 * blocks; x < rows.width; ++x)
        if (isBlack(x)) found(x);
}

// The black pixels of row `row` (its first byte) of `rows`.
template <typename Found>
void ForEachBlack(const PixelRows& rows, const std::uint8_t* row, Found found) {
    switch (rows.pixelStride) {
        case 1:
            return ForEachBlackIn<1>(rows, row, found);
        case 3:
            return ForEachBlackIn<3>(rows, row, found);
        default:
            for (int x = 0; x < rows.width; ++x)
                if ((row[x * rows.pixelStride] == 0) == rows.blackIsZero) found(x);
    }
}

// The black pixels of a row as bits, pixel x bit x % 64 of words[x / 64]
// (words zero before); returns how many there are. Each block of eight
// pixels goes in as one byte of its word.
template <int Stride>
std::uint32_t BlackBitsIn(const PixelRows& rows, const std::uint8_t* row, std::uint64_t* words) {
    static_assert(Stride >= 1 && Stride <= 8, "a block of eight pixels is Stride words");
    const std::uint64_t blank = rows.blackIsZero ? ~std::uint64_t{0} : 0;
    const auto isBlack = [&](int x) { return (row[x * Stride] == 0) == rows.blackIsZero; };
    std::uint32_t count = 0;
    const int blocks = rows.width / 8;
    for (int b = 0; b < blocks; ++b) {
        const std::uint8_t* block = row + static_cast<std::ptrdiff_t>(b) * 8 * Stride;
        std::uint64_t differs = 0;
        for (int w = 0; w < Stride; ++w) {
            std::uint64_t word;
            std::memcpy(&word, block + 8 * w, 8);
            differs |= word ^ blank;
        }
        if (differs == 0) continue;
        unsigned black = 0;
        for (int i = 0; i < 8; ++i) black |= unsigned{isBlack(8 * b + i)} << i;
        words[b / 8] |= std::uint64_t{black} << (8 * (b % 8));
        count += kLinkCount[black];  // the bits of a byte
    }
    for (int x = 8 * blocks; x < rows.width; ++x)
        if (isBlack(x)) {
            words[x / 64] |= std::uint64_t{1} << (x % 64);
            ++count;
        }
    return count;
}

inline std::uint32_t BlackBitsOf(const PixelRows& rows, const std::uint8_t* row,
                                 std::uint64_t* words) {
    switch (rows.pixelStride) {
        case 1:
            return BlackBitsIn<1>(rows, row, words);
        case 3:
            return BlackBitsIn<3>(rows, row, words);
        default:
            break;
    }
    std::uint32_t count = 0;
    ForEachBlack(rows, row, [&](int x) {
        words[x >> 6] |= std::uint64_t{1} << (x & 63);
        ++count;
    });
    return count;
}
