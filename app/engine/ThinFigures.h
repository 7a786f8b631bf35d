#pragma once

#include <cstddef>
#include <cstdint>

#include "app/engine/Edge.h"
#include "app/engine/Progress.h"
#include "app/engine/Threads.h"

// Bytes laid out as an array library lays them out (strides in bytes, of
// either sign): a byte is figure where it is not 0.
struct FigureBytes {
    const std::uint8_t* origin = nullptr;  // pixel (0, 0)
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t columnStride = 0;

    const std::uint8_t* At(int y, int x) const {
        return origin + static_cast<std::ptrdiff_t>(y) * rowStride +
               static_cast<std::ptrdiff_t>(x) * columnStride;
    }
};

// What a kept figure pixel holds in the result: 1, or the input's own byte
// (so a 0/255 mask stays a 0/255 mask).
enum class KeptValue { One, Input };

// Thin (Thinning.h) on figures given as bytes: the engine's plane is filled
// straight from them and the result written straight into `out` (C order,
// width x height bytes; 0 where a pixel is not figure), with no picture in
// between. The rules and the result are Thin's on the picture that is black
// where the bytes are figure. Returns the passes, or 0 when the progress
// record's stop was seen (then `out` is left as it was). Raises
// std::bad_alloc when there is no memory for the plane.
int ThinFigures(const FigureBytes& figures, std::uint8_t* out, KeptValue kept, int threads = 1,
                ThinningProgress* progress = nullptr, Edge edge = Edge::Neither);

// The memory ThinFigures takes beside its input and output, at most.
std::size_t ThinFiguresBytes(int width, int height);
