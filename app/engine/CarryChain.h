#pragma once

#include <cstdint>

// A row of a pass decided 64 pixels at a time. With the row above decided,
// each pixel's decision d(x) is one of four functions of its left
// neighbour's d(x - 1) (RemovalCircuit.h): fixed to 0 or 1 (kill, generate),
// or d(x - 1) or not d(x - 1) (propagate, invert). Written as
// d(x) = fixed ? value : d(x - 1) ^ value, a row is a carry chain.
//
// Within a word, let P(x) be the parity of `value` over the unfixed bits up
// to x. Then e(x) = d(x) ^ P(x) only propagates through unfixed bits and is
// set to value ^ P at fixed ones: an addition carries it (generate where
// fixed and set, kill where fixed and clear, propagate elsewhere), and
// d = e ^ P.

namespace circuit {

// The parity of the bits of `bits` up to and including each bit.
[[gnu::always_inline]] constexpr std::uint64_t PrefixParity(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// The decisions of 64 pixels, given the decision of the pixel before bit 0
// in `carry`, which is left holding the decision of bit 63.
[[gnu::always_inline]] constexpr std::uint64_t ResolveChain(std::uint64_t fixed,
                                                            std::uint64_t value, bool& carry) {
    const std::uint64_t parity = PrefixParity(value & ~fixed);
    const std::uint64_t generate = fixed & (value ^ parity);
    const std::uint64_t a = generate | ~fixed;
    const std::uint64_t b = generate;
    // The carry into each bit: the sum's bits less the addends'.
    const unsigned __int128 sum = static_cast<unsigned __int128>(a) + b + (carry ? 1 : 0);
    const std::uint64_t into = a ^ b ^ static_cast<std::uint64_t>(sum);
    const std::uint64_t e = (fixed & generate) | (~fixed & into);
    const std::uint64_t decided = e ^ parity;
    carry = (decided >> 63) != 0;
    return decided;
}

}  // namespace circuit
