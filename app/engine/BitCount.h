#pragma once

#include <cstdint>

// The set bits of a word, without relying on a popcount instruction
// (std::popcount is a library call where the build does not assume one).
inline int BitsSet(std::uint64_t w) {
    w = w - (w >> 1 & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + (w >> 2 & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((w * 0x0101010101010101u) >> 56);
}
