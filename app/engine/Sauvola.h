#pragma once

class Cimg;

// Sauvola's local threshold: for each pixel, T = m * (1 + k * (s / R - 1))
// with m and s the mean and the standard deviation of the levels in the
// window x window square around it, R = 128. Outside the picture the square
// sees the picture mirrored about its edge pixels (the edge pixel itself not
// repeated), as scikit-image's threshold_sauvola does.
inline constexpr int kDefaultSauvolaWindow = 25;
inline constexpr double kDefaultSauvolaK = 0.2;
inline constexpr double kSauvolaRange = 128;
// Odd windows from 3; the bound keeps the sums of squares of a window
// well inside 64 bits.
inline constexpr int kMostSauvolaWindow = 2047;

// Makes the store's picture black where its blue byte is at most Sauvola's
// threshold there, white elsewhere, in all three bytes (as Binarize does
// with a fixed one). The arithmetic is scikit-image's, in the same order.
// The window's sums are kept a row at a time, so the memory it takes beside
// the store is a few rows, whatever the picture's size, and the cost a pixel
// is the same whatever the window.
void BinarizeSauvola(Cimg& store, int window, double k);

// The index of the picture's pixel that index i (any integer) of a row or
// column of n > 0 pixels mirrors to: ... 2 1 | 0 1 2 ... n-1 | n-2 ...
int Mirrored(long long i, int n);
