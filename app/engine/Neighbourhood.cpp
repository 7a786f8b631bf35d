#include "app/engine/Neighbourhood.h"

#include <array>
#include <bit>
#include <cstdint>

// The conditions read a neighbourhood code as three rings of eight bits, one
// per state, bit k for N_k. "Neither" (outside the picture, or a value other
// than 0, 128 and 255) is in no ring: it is never white, black nor marked.

namespace {

// The low and the high bit of each state, one bit per neighbour.
constexpr unsigned EvenBits(unsigned code) {
    code &= 0x5555;
    code = (code | code >> 1) & 0x3333;
    code = (code | code >> 2) & 0x0F0F;
    return (code | code >> 4) & 0x00FF;
}

struct Rings {
    unsigned white;
    unsigned black;
    unsigned marked;

    // White is 00, black 01, marked 10, neither 11.
    explicit Rings(NeighbourhoodCode code)
        : white(~(EvenBits(code) | EvenBits(code >> 1u)) & 0xFF),
          black(EvenBits(code) & ~EvenBits(code >> 1u)),
          marked(EvenBits(code >> 1u) & ~EvenBits(code)) {}
};

constexpr unsigned kEdgeNeighbours = 0b01010101;  // N_0, N_2, N_4, N_6

// The connectivity number of a ring of white bits: for d = 0, 2, 4, 6 add
// a - a*b*c, with a, b, c whether N_d, N_d+1 and N_d+2 are white.
constexpr int ConnectivityOfRing(unsigned white) {
    int sum = 0;
    for (int d = 0; d < 8; d += 2) {
        const unsigned a = (white >> d) & 1;
        const unsigned b = (white >> ((d + 1) % 8)) & 1;
        const unsigned c = (white >> ((d + 2) % 8)) & 1;
        sum += static_cast<int>(a - a * b * c);
    }
    return sum;
}

// The same for every ring, worked out once: the table of removable
// neighbourhoods asks for it about 100 000 times.
int ConnectivityOfWhite(unsigned white) {
    static constexpr auto kOfRing = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned ring = 0; ring < 256; ++ring)
            table[ring] = static_cast<std::uint8_t>(ConnectivityOfRing(ring));
        return table;
    }();
    return kOfRing[white & 0xFF];
}

bool IsBorder(const Rings& n) {
    return (n.white & kEdgeNeighbours) != 0;
}
bool IsNotEndPoint(const Rings& n) {
    return std::popcount(n.black | n.marked) >= 2;
}
bool IsNotIsolated(const Rings& n) {
    return n.black != 0;
}
// Outside the picture and the marks count as not white.
bool KeepsConnectivity(const Rings& n) {
    return ConnectivityOfWhite(n.white) == 1;
}

// Each marked neighbour in turn taken as white must leave the number at 1,
// so that a line two pixels wide does not lose both sides in one pass.
bool KeepsWidthTwoLines(const Rings& n) {
    for (int k = 0; k < 8; ++k)
        if ((n.marked >> k & 1) && ConnectivityOfWhite(n.white | 1u << k) != 1) return false;
    return true;
}

}  // namespace

bool IsBorder(NeighbourhoodCode code) {
    return IsBorder(Rings(code));
}
bool IsNotEndPoint(NeighbourhoodCode code) {
    return IsNotEndPoint(Rings(code));
}
bool IsNotIsolated(NeighbourhoodCode code) {
    return IsNotIsolated(Rings(code));
}
int ConnectivityNumber(NeighbourhoodCode code) {
    return ConnectivityOfWhite(Rings(code).white);
}
bool KeepsConnectivity(NeighbourhoodCode code) {
    return KeepsConnectivity(Rings(code));
}
bool KeepsWidthTwoLines(NeighbourhoodCode code) {
    return KeepsWidthTwoLines(Rings(code));
}

bool Removable(NeighbourhoodCode code) {
    const Rings n(code);
    return IsBorder(n) && IsNotEndPoint(n) && IsNotIsolated(n) && KeepsConnectivity(n) &&
           KeepsWidthTwoLines(n);
}
