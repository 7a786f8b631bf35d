#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pictures for measuring the thinning, generated from a seed so that every
// run and every machine thins the same pixels.
namespace bench {

struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;  // 0 black, 255 white, top row first

    double BlackFraction() const;
};

// A scanned-looking line drawing: curved strokes 3 to 25 pixels wide with
// ragged edges, some crossings and filled blots, and specks of dirt.
GreyPicture LineDrawing(int side, unsigned seed = 1);
// Large filled discs, rectangles and rings, up to 600 pixels thick.
GreyPicture FilledShapes(int side, unsigned seed = 2);
// Every pixel black or white at even odds.
GreyPicture Noise(int side, unsigned seed = 3);
// Black everywhere but one white pixel at (x, y): the figure wears away a
// ring a pass, one pixel thick, so the passes are many and each is light.
GreyPicture BlackWithOneWhitePixel(int width, int height, int x, int y);

// Writes the picture as a 24-bit BMP file.
void SaveAsBmp(const GreyPicture& picture, const std::string& fileName);

}  // namespace bench
