#pragma once

#include <cstdint>

// Hilditch's conditions (Neighbourhood.h) over 64 pixels at once: bit i of
// every word stands for pixel i of a run of 64, and each condition is the
// same test as the one the removal table is built from, written with word
// operations instead of one neighbourhood at a time. A pixel outside the
// picture or of any other value than black, marked and white is in none of
// the three rings ("neither").
//
// The tests check these words against the table on every neighbourhood.

namespace circuit {

using Word = std::uint64_t;
inline constexpr Word kAll = ~Word{0};

// The eight neighbours N0..N7 (counter-clockwise from the right, as in
// Neighbourhood.h): bit i of white[k] is set where N_k of pixel i is white,
// and so on. A pixel is in at most one of the three rings.
struct Ring {
    Word white[8];
    Word black[8];
    Word marked[8];
};

// An edge neighbour (k even) is white.
[[gnu::always_inline]] constexpr Word IsBorder(const Ring& n) {
    return n.white[0] | n.white[2] | n.white[4] | n.white[6];
}

// At least two neighbours are black or marked: a running "one seen" and
// "two seen".
[[gnu::always_inline]] constexpr Word IsNotEndPoint(const Ring& n) {
    Word one = 0, two = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const Word figure = n.black[k] | n.marked[k];
        two |= one & figure;
        one |= figure;
    }
    return two;
}

// At least one neighbour is black and not marked.
[[gnu::always_inline]] constexpr Word IsNotIsolated(const Ring& n) {
    Word any = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) any |= n.black[k];
    return any;
}

// The connectivity number of a ring of white bits is 1: of the four terms
// a - a*b*c (d = 0, 2, 4, 6; a, b, c whether N_d, N_d+1, N_d+2 are white),
// which are each 0 or 1, exactly one is 1.
[[gnu::always_inline]] constexpr Word ConnectivityIsOne(const Word (&white)[8]) {
    Word term[4];
#pragma GCC unroll 4
    for (int d = 0; d < 8; d += 2) term[d / 2] = white[d] & ~(white[d + 1] & white[(d + 2) % 8]);
    const Word odd = term[0] ^ term[1] ^ term[2] ^ term[3];
    const Word two =
        (term[0] & term[1]) | (term[2] & term[3]) | ((term[0] | term[1]) & (term[2] | term[3]));
    return odd & ~two;
}

// Each marked neighbour in turn taken as white leaves the number at 1.
[[gnu::always_inline]] constexpr Word KeepsWidthTwoLines(const Ring& n) {
    Word keeps = kAll;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        Word white[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) white[j] = n.white[j];
        white[k] = kAll;
        keeps &= ~n.marked[k] | ConnectivityIsOne(white);
    }
    return keeps;
}

// Where a black pixel with these neighbours may go: all five conditions.
[[gnu::always_inline]] constexpr Word Removable(const Ring& n) {
    return IsBorder(n) & IsNotEndPoint(n) & IsNotIsolated(n) & ConnectivityIsOne(n.white) &
           KeepsWidthTwoLines(n);
}

// What a pass decides of a run of 64 black pixels whose row above is
// decided, as a function of the left neighbour's decision (the carry chain,
// CarryChain.h): where `fixed` is set the pixel goes exactly where `value`
// is set, whatever its left neighbour did; elsewhere its left neighbour is
// black at the start of the pass, and the pixel goes where the left one
// goes if `value` is clear ("same as the left"), where it stays if `value`
// is set ("not the left").
struct Decisions {
    Word fixed;
    Word value;
};

// `n` holds the neighbours as the pass finds them before the run is
// decided: the row above decided, N4 as at the start of the pass; `black`
// the pixels of the run that are black. The left neighbour that goes is
// marked instead of black; where it is not black it cannot go, and the
// pixel's decision is fixed.
[[gnu::always_inline]] constexpr Decisions DecisionsOf(const Ring& n, Word black) {
    Ring leftMarked = n;
    // White stays as it is: where N4 is black it is not white either way.
    leftMarked.black[4] = 0;
    leftMarked.marked[4] = kAll;
    const Word ifLeftStays = black & Removable(n);
    const Word ifLeftGoes = black & Removable(leftMarked);
    return {~(n.black[4] & (ifLeftStays ^ ifLeftGoes)), ifLeftStays};
}

}  // namespace circuit
