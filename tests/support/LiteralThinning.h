/*
 * Peels black shapes on white down to thin lines, editing the store in place. A pass scans row by
 * row and marks removable black pixels 128, then turns the marked ones white once the scan is
 * done. The tests see marks made earlier in the same scan, so scan order affects the result.
 */
#pragma once

// Hilditch's sequential thinning written the slow, obvious way, pixel by pixel
// through the store's operations: the judge the fast engine must agree with.

#include "image/Cimg.h"

namespace literal {

struct Offset {
    int x;
    int y;
};

// Counter-clockwise from the right; y grows downwards.
inline constexpr Offset Neighbour[8] = {{1, 0},  {1, -1}, {0, -1}, {-1, -1},
                                        {-1, 0}, {-1, 1}, {0, 1},  {1, 1}};

class Thinning {
public:
    Thinning(Cimg& store, int W, int H) : img(store), W(W), H(H) {}

    // Returns the number of passes, the last (marking nothing) included.
    int Thin() {
        int passes = 0;
        bool changed;
        do {
            ++passes;
            changed = false;
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    if (IsBlack(x, y) && IsBorder(x, y) && IsNotEndPoint(x, y) &&
                        IsNotIsolated(x, y) && KeepsConnectivity(x, y) &&
                        KeepsWidthTwoLines(x, y)) {
                        changed = true;
                        img.SetRGB(x, y, 128);
                    }
                }
            }
            // A pass that leads to another has removed at least one black pixel, so the loop ends;
            // an all-white store gives 1 pass.
            EraseMarked();
        } while (changed);
        return passes;
    }

    bool InImage(int x, int y) const { return 0 <= x && x < W && 0 <= y && y < H; }
    int V(int x, int y) { return img.GetR(x, y); }

    bool IsBlack(int x, int y) { return V(x, y) == 0; }

    // Marked pixels do not count as white, so they expose nothing behind them until erased.
    bool IsBorder(int x, int y) {
        for (int k = 0; k < 8; k += 2) {
            const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
            if (InImage(nx, ny) && V(nx, ny) == 255) return true;
        }
        return false;
    }

    bool IsNotEndPoint(int x, int y) {
        int count = 0;
        for (int k = 0; k < 8; ++k) {
            const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
            if (InImage(nx, ny) && (V(nx, ny) == 0 || V(nx, ny) == 128)) ++count;
        }
        return count >= 2;
    }

    // Needs a neighbour still unmarked: in a 2 x 2 block on white, three pixels get marked and the
    // last one stays.
    bool IsNotIsolated(int x, int y) {
        for (int k = 0; k < 8; ++k) {
            const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
            if (InImage(nx, ny) && V(nx, ny) == 0) return true;
        }
        return false;
    }

    bool KeepsConnectivity(int x, int y) { return ConnectivityNumber(x, y) == 1; }

    // Tries each marked neighbour as white, one at a time, since its removal is already due. The
    // mark goes back before any return, or later tests would see white too early.
    bool KeepsWidthTwoLines(int x, int y) {
        for (int k = 0; k < 8; ++k) {
            const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
            if (InImage(nx, ny) && V(nx, ny) == 128) {
                img.SetRGB(nx, ny, 255);
                const int c = ConnectivityNumber(x, y);
                img.SetRGB(nx, ny, 128);
                if (c != 1) return false;
            }
        }
        return true;
    }

    // Counts white side neighbours whose next two, counter-clockwise, are not both white. With
    // only the left neighbour black, just d = 2 adds 1; with all eight white the sum is 0.
    int ConnectivityNumber(int x, int y) {
        int sum = 0;
        for (int d = 0; d < 8; d += 2) {
            const int a = White(x, y, d);
            const int b = White(x, y, (d + 1) % 8);
            const int c = White(x, y, (d + 2) % 8);
            sum += a - a * b * c;
        }
        return sum;
    }

    void EraseMarked() {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (V(x, y) == 128) img.SetRGB(x, y, 255);
    }

private:
    // Outside the image counts as not white.
    int White(int x, int y, int k) {
        const int nx = x + Neighbour[k].x, ny = y + Neighbour[k].y;
        return InImage(nx, ny) && V(nx, ny) == 255 ? 1 : 0;
    }

    Cimg& img;
    int W;
    int H;
};

}  // namespace literal
