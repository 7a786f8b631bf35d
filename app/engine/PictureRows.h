#pragma once

#include <cstddef>
#include <cstdint>

#include "app/engine/Edge.h"
#include "app/engine/Progress.h"
#include "app/engine/StatePlane.h"
#include "app/engine/Threads.h"

// Where the thinning's plane comes from and where its result goes: the
// image store's 24-bit rows, or another caller's pixels (ThinFigures.h).
// Rows are counted from 0, the top of the picture; `cells` is the plane's
// cell of pixel 0 of the row, `width` cells long (Fill: of pixel `from`,
// `count` cells long).
class PictureRows {
public:
    // Fill may be called for different rows on two threads at once, and so
    // may Put and PutWhitened; a row may be filled more than once.
    virtual void Fill(std::size_t row, std::size_t from, Cell* cells, std::size_t count) = 0;
    // After the last pass: the row's cells hold Black, White or Whitened.
    virtual void Put(std::size_t row, const Cell* cells, std::size_t width) = 0;
    // The same from the passes on bit-planes (DensePasses), which have the
    // row's whitened pixels as bits (bit x % 64 of whitened[x / 64]).
    virtual void PutWhitened(std::size_t row, const std::uint64_t* whitened, std::size_t width) = 0;

protected:
    ~PictureRows() = default;
};

// The engine of Thin (Thinning.h) over any rows: returns the passes, or 0
// when stopped (then Put was never called).
int ThinRows(PictureRows& rows, int width, int height, int threads, ThinningProgress* progress,
             ThreadPlan& plan = MachinePlan(), Edge edge = Edge::Neither);

// The most memory ThinRows takes for a width x height picture beside its
// rows: the plane with its frame and the marks the passes keep, or the
// bit-planes of the dense passes, which come before the plane and go back
// as it is made from them.
std::size_t ThinningBytes(int width, int height);
