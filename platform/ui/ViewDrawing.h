#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/raster/Bitmap.h"
#include "platform/ui/ViewPyramid.h"

namespace platform {

// A picture as a view draws it: the picture itself and, once it is made, its
// pyramid (null until then).
struct ViewSource {
    const TBitmap* picture = nullptr;
    const ViewPyramid* pyramid = nullptr;
};

// The part of the shown picture to draw, in screen pixels of the picture
// shown at shownWidth x shownHeight.
struct ViewArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The picture's columns (or rows) [first, end) that shown column (row) s
// holds when length of them are shown as shownLength: every picture column
// belongs to exactly one shown column. Shown bigger than the picture, each
// shown column holds one picture column, so each pixel becomes a square.
struct Span {
    int first = 0;
    int end = 0;
};
Span SourceSpan(int s, int length, int shownLength);

// Draws the area as 0xffRRGGBB pixels into out, rows of outStride pixels.
// Each shown pixel is its span's block of the picture: a single pixel when
// zoomed in; zoomed out, for a black-and-white picture black when any pixel
// of the block is, for others the block's mean, read from the pyramid's
// level just finer than the zoom. Without a pyramid yet, a view more than
// twice smaller than the picture shows the block's first pixel for now.
void DrawView(const ViewSource& source, int shownWidth, int shownHeight, const ViewArea& area,
              std::uint32_t* out, std::size_t outStride);

// The result's black pixels in red over the opened picture, which is drawn
// paler (no channel below 128) so that nothing of it is pure red. Both
// pictures are the same size.
void DrawOverOpened(const ViewSource& result, const ViewSource& opened, int shownWidth,
                    int shownHeight, const ViewArea& area, std::uint32_t* out,
                    std::size_t outStride);

inline constexpr std::uint32_t kShownBlack = 0xFF000000;
inline constexpr std::uint32_t kShownWhite = 0xFFFFFFFF;
inline constexpr std::uint32_t kShownRed = 0xFFFF0000;

}  // namespace platform
