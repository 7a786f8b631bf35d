#pragma once

class Cimg;

// The threshold the window's Thin command binarises at, and the default of
// the command line and the Python module.
inline constexpr int kDefaultThreshold = 128;

// Makes the store's picture pure black and white: a pixel whose blue byte is
// above the threshold becomes white (255), every other one black (0), in all
// three bytes. Visits every pixel inside the store's recorded size.
void Binarize(Cimg& store, int threshold);
