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
template <class W>
[[gnu::always_inline]] constexpr W PrefixParity(W bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

// A word's decisions for either decision of the pixel before bit 0, which
// need nothing from the words before: a row's words are made ready side by
// side (and, as W, several at once), and then the carry only picks one of
// the two in each.
//
// With a = generate | propagate and b = generate, the carry into each bit
// is a ^ b ^ (a + b + carry in), and a ^ b is the unfixed bits. So
// d = generate ^ P ^ (unfixed & ~(a + b + carry in)).
template <class W>
struct ChainWord {
    W ifBeforeStays;  // carry in 0
    W ifBeforeGoes;   // carry in 1
};

template <class W>
[[gnu::always_inline]] constexpr ChainWord<W> PrepareChain(W fixed, W value) {
    const W unfixed = ~fixed;
    const W parity = PrefixParity(value & unfixed);
    const W generate = fixed & (value ^ parity);
    const W sum = (generate | unfixed) + generate;
    const W base = generate ^ parity;
    return {base ^ (unfixed & ~sum), base ^ (unfixed & ~(sum + 1))};
}

// The decisions of the word, given the decision of the pixel before bit 0
// in `carry`, which is left holding the decision of bit 63 (the carry out
// of the sum is not needed: it is that decision).
[[gnu::always_inline]] constexpr std::uint64_t ResolveChain(const ChainWord<std::uint64_t>& word,
                                                            bool& carry) {
    const std::uint64_t decided = carry ? word.ifBeforeGoes : word.ifBeforeStays;
    carry = (decided >> 63) != 0;
    return decided;
}

// The decisions of 64 pixels from their functions, given the decision of
// the pixel before bit 0 in `carry`, which is left holding that of bit 63.
[[gnu::always_inline]] constexpr std::uint64_t ResolveChain(std::uint64_t fixed,
                                                            std::uint64_t value, bool& carry) {
    return ResolveChain(PrepareChain(fixed, value), carry);
}

}  // namespace circuit
