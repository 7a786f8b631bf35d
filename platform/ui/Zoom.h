#pragma once

// The levels a view zooms through, without Qt: powers of the square root of
// two from 1/16 to 32, and whatever level fits a picture to the room it has.
namespace platform::zoom {

inline constexpr double kSmallest = 1.0 / 16;
inline constexpr double kLargest = 32;

// The next level of the ladder above (below) zoom; zoom itself at the end.
// A level that fits a picture smaller than 1/16 stays the smallest.
double StepIn(double zoom);
double StepOut(double zoom);
// The level at which width x height just fits in the room.
double Fit(int width, int height, int roomWidth, int roomHeight);
// How many screen pixels length picture pixels take at zoom: never 0, and
// never more than the room Fit was given.
int Shown(int length, double zoom);

}  // namespace platform::zoom
