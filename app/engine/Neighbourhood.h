#pragma once

#include <array>
#include <cstdint>

#include "platform/raster/Point.h"

// The eight neighbours of a pixel, counter-clockwise on the screen from the
// right; even k are the edge neighbours, odd k the corners:
//
//   3 2 1
//   4 p 0
//   5 6 7
inline constexpr std::array<platform::TPoint, 8> Neighbour = {
    {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

// The direction back along a step taken in direction k.
inline constexpr int Back(int k) {
    return (k + 4) % 8;
}

// Pixel values of the thinning vocabulary, read from the red byte and
// written to all three.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kMarked = 128;
inline constexpr std::uint8_t kWhite = 255;

// What the thinning sees of a neighbour. Outside the picture is not
// background: it is "neither", like any other value.
enum class State : std::uint8_t { White = 0, Black = 1, Marked = 2, Neither = 3 };

inline constexpr State StateOfValue(std::uint8_t value) {
    switch (value) {
        case kBlack:
            return State::Black;
        case kMarked:
            return State::Marked;
        case kWhite:
            return State::White;
        default:
            return State::Neither;
    }
}

// A neighbourhood code packs the eight states, two bits each:
//   code = sum of state(N_k) << 2k
using NeighbourhoodCode = std::uint16_t;
inline constexpr int kNeighbourhoodCodes = 1 << 16;

constexpr State NeighbourState(NeighbourhoodCode code, int k) {
    return static_cast<State>((code >> (2 * k)) & 3);
}

// The tests of Hilditch's thinning for a black pixel with these neighbours,
// each as its own plain function; the engine decides from a table built
// from them. Neighbours outside the picture and greys are neither white
// nor black; "black" counts marked neighbours too, except where said.
//   IsBorder            an edge neighbour (k even) is white
//   IsNotEndPoint       at least two neighbours are black
//   IsNotIsolated       at least one neighbour is black and not marked
//   ConnectivityNumber  the sum over white edge neighbours of 1, less 1
//                       where the corner and the edge neighbour after it are
//                       white too (anything not white counts as figure)
//   KeepsConnectivity   that number is 1: removing the pixel cuts nothing
//   KeepsWidthTwoLines  it stays 1 with each marked neighbour taken as white
//                       in turn, so a line two pixels wide keeps one of them
bool IsBorder(NeighbourhoodCode code);
bool IsNotEndPoint(NeighbourhoodCode code);
bool IsNotIsolated(NeighbourhoodCode code);
int ConnectivityNumber(NeighbourhoodCode code);
bool KeepsConnectivity(NeighbourhoodCode code);
bool KeepsWidthTwoLines(NeighbourhoodCode code);

// True when a black pixel with these neighbours is removable: IsBorder,
// IsNotEndPoint, IsNotIsolated, KeepsConnectivity and KeepsWidthTwoLines
// all hold.
bool Removable(NeighbourhoodCode code);
