#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// Hilditch's conditions (Neighbourhood.h) over 64 pixels at once: bit i of
// every word stands for pixel i of a run of 64, and each condition is the
// same test as the one the removal table is built from, written with word
// operations instead of one neighbourhood at a time. A pixel outside the
// picture or of any other value than black, marked and white is in none of
// the three rings ("neither").
//
// A word may be a std::uint64_t or a vector of them (GCC's vector
// extensions): every operation here is bitwise, so each lane is a run of
// 64 pixels of its own.
//
// The tests check these words against the table on every neighbourhood.

namespace circuit {

using Word = std::uint64_t;
inline constexpr Word kAll = ~Word{0};

// Two words side by side as one, which the processor works on in one step
// where it has 128-bit registers (SSE2, NEON).
using Word2 = Word __attribute__((vector_size(2 * sizeof(Word))));
static_assert(sizeof(Word2) == 2 * sizeof(Word), "two words to a vector");
// Four, in one step where it has 256-bit registers (AVX2).
using Word4 = Word __attribute__((vector_size(4 * sizeof(Word))));
static_assert(sizeof(Word4) == 4 * sizeof(Word), "four words to a vector");
// Eight, where it has 512-bit registers (AVX-512).
using Word8 = Word __attribute__((vector_size(8 * sizeof(Word))));
static_assert(sizeof(Word8) == 8 * sizeof(Word), "eight words to a vector");

template <class W>
[[gnu::always_inline]] constexpr W All() {
    return ~W{};
}

// The eight neighbours N0..N7 (counter-clockwise from the right, as in
// Neighbourhood.h): bit i of white[k] is set where N_k of pixel i is white,
// and so on. A pixel is in at most one of the three rings.
//
// The decisions below read a ring through White(k), Black(k) and Marked(k),
// each once, in the order they need them, so that a ring computed from the
// planes as it is read (DensePasses.cpp) holds few words at a time.
template <class W = Word>
struct Ring {
    W white[8];
    W black[8];
    W marked[8];

    [[gnu::always_inline]] constexpr W White(int k) const { return white[k]; }
    [[gnu::always_inline]] constexpr W Black(int k) const { return black[k]; }
    [[gnu::always_inline]] constexpr W Marked(int k) const { return marked[k]; }
};

// An edge neighbour (k even) is white.
template <class W>
[[gnu::always_inline]] constexpr W IsBorder(const W (&white)[8]) {
    return white[0] | white[2] | white[4] | white[6];
}

// Whether of two 0/1 terms exactly one is 1, or both.
template <class W>
struct Pair {
    W one;
    W both;
};
template <class W>
[[gnu::always_inline]] constexpr Pair<W> PairOf(W a, W b) {
    return {a ^ b, a & b};
}
// Of two pairs' four terms exactly one is 1.
template <class W>
[[gnu::always_inline]] constexpr W ExactlyOne(Pair<W> low, Pair<W> high) {
    return (low.one ^ high.one) & ~(low.both | high.both);
}

// The connectivity number of a ring of white bits is the sum of four terms
// a - a*b*c (d = 0, 2, 4, 6; a, b, c whether N_d, N_d+1, N_d+2 are white),
// each 0 or 1; term j is that of d = 2j.
template <class W>
[[gnu::always_inline]] constexpr W Term(const W (&white)[8], int j) {
    return white[2 * j] & ~(white[2 * j + 1] & white[(2 * j + 2) % 8]);
}

// The number is 1: exactly one term is 1.
template <class W>
struct Connectivity {
    W term[4];
    Pair<W> low;   // terms 0 and 1
    Pair<W> high;  // terms 2 and 3

    [[gnu::always_inline]] explicit constexpr Connectivity(const W (&white)[8])
        : term{Term(white, 0), Term(white, 1), Term(white, 2), Term(white, 3)},
          low(PairOf(term[0], term[1])),
          high(PairOf(term[2], term[3])) {}

    [[gnu::always_inline]] constexpr W IsOne() const { return ExactlyOne(low, high); }

    // The number is 1 with neighbour k taken as white: only the terms that
    // read N_k change (d = k, k - 1 or k - 2), and only their pairs.
    [[gnu::always_inline]] constexpr W IsOneWithWhite(const W (&white)[8], int k) const {
        W with[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) with[j] = white[j];
        with[k] = All<W>();
        const auto reads = [k](int j) {
            return k == 2 * j || k == 2 * j + 1 || k == (2 * j + 2) % 8;
        };
        const Pair<W> lowWith = reads(0) || reads(1) ? PairOf(reads(0) ? Term(with, 0) : term[0],
                                                              reads(1) ? Term(with, 1) : term[1])
                                                     : low;
        const Pair<W> highWith = reads(2) || reads(3) ? PairOf(reads(2) ? Term(with, 2) : term[2],
                                                               reads(3) ? Term(with, 3) : term[3])
                                                      : high;
        return ExactlyOne(lowWith, highWith);
    }
};

template <class W>
[[gnu::always_inline]] constexpr W ConnectivityIsOne(const W (&white)[8]) {
    return Connectivity<W>(white).IsOne();
}

// At least two of eight words have the bit: a running "one seen" and
// "two seen".
template <class W>
struct AtLeastTwo {
    W one{};
    W two{};
    [[gnu::always_inline]] constexpr void Add(W bits) {
        two |= one & bits;
        one |= bits;
    }
};

// Where a black pixel with these neighbours may go: all five conditions.
//   IsBorder            an edge neighbour is white
//   IsNotEndPoint       at least two neighbours are black or marked
//   IsNotIsolated       at least one neighbour is black and not marked
//   KeepsConnectivity   the connectivity number of the white ring is 1
//   KeepsWidthTwoLines  it stays 1 with each marked neighbour in turn
//                       taken as white
template <class W>
[[gnu::always_inline]] constexpr W Removable(const Ring<W>& n) {
    const Connectivity<W> connectivity(n.white);
    W keeps = connectivity.IsOne();
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) keeps &= ~n.marked[k] | connectivity.IsOneWithWhite(n.white, k);
    AtLeastTwo<W> figure;
    W black{};
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        figure.Add(n.black[k] | n.marked[k]);
        black |= n.black[k];
    }
    return IsBorder(n.white) & figure.two & black & keeps;
}

// What a pass decides of a run of 64 black pixels whose row above is
// decided, as a function of the left neighbour's decision (the carry chain,
// CarryChain.h): where `fixed` is set the pixel goes exactly where `value`
// is set, whatever its left neighbour did; elsewhere its left neighbour is
// black at the start of the pass, and the pixel goes where the left one
// goes if `value` is clear ("same as the left"), where it stays if `value`
// is set ("not the left").
template <class W>
struct Decisions {
    W fixed;
    W value;
};

// `n` holds the neighbours as the pass finds them before the run is
// decided: the row above decided, N4 as at the start of the pass; `black`
// the pixels of the run that are black. The left neighbour that goes is
// marked instead of black; where it is not black it cannot go, and the
// pixel's decision is fixed.
//
// Where N4 is black, marking it changes only two conditions: it no longer
// counts as black for IsNotIsolated, and KeepsWidthTwoLines reads it as
// white. So both outcomes share everything else: if N4 stays the pixel
// goes where `common` is set (N4 itself is black), if N4 goes where
// `common`, another neighbour is black and the ring with N4 white is still
// of number 1.
template <class Neighbours, class W = decltype(std::declval<const Neighbours&>().White(0))>
[[gnu::always_inline]] constexpr Decisions<W> DecisionsOf(const Neighbours& n,
                                                          std::type_identity_t<W> black) {
    W white[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) white[k] = n.White(k);
    const Connectivity<W> connectivity(white);
    W marked[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) marked[k] = n.Marked(k);
    W keeps = connectivity.IsOne();
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        if (k != 4) keeps &= ~marked[k] | connectivity.IsOneWithWhite(white, k);
    const W keepsWithLeftWhite = connectivity.IsOneWithWhite(white, 4);
    keeps &= ~marked[4] | keepsWithLeftWhite;
    const W border = IsBorder(white);

    AtLeastTwo<W> figure;
    W otherBlack{};  // a neighbour but N4 is black
    W leftBlack{};
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const W b = n.Black(k);
        figure.Add(b | marked[k]);
        if (k == 4)
            leftBlack = b;
        else
            otherBlack |= b;
    }
    const W common = black & border & figure.two & keeps;
    const W ifLeftStays = common & (otherBlack | leftBlack);
    const W changes = leftBlack & common & ~(keepsWithLeftWhite & otherBlack);
    return {~changes, ifLeftStays};
}

}  // namespace circuit
