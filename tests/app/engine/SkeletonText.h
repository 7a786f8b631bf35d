/*
 * Gives the skeleton tests their pictures: masks drawn as text, and random ones thinned by the
 * engine. Mask keeps one byte per pixel, row after row, and Rows() passes them to the code under
 * test. RandomSkeleton paints blobs and speckle into a colour buffer, loads it into a Cimg, thins
 * that and reads the black pixels back into a Mask.
 */
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/engine/SkeletonPixels.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "support/Pictures.h"

namespace skeleton_text {

// A mask drawn as text: '#' a figure pixel (1), anything else 0.
struct Mask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    static Mask FromRows(const std::vector<std::string>& rows) {
        Mask m;
        m.height = static_cast<int>(rows.size());
        // The width is that of the first row, so the others must be as long, or At would read
        // shifted pixels.
        m.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        for (const std::string& row : rows)
            for (const char c : row) m.bytes.push_back(c == '#' ? 1 : 0);
        return m;
    }

    // Holds a pointer into bytes, so the mask must outlive the rows and its bytes must not be
    // resized meanwhile.
    PixelRows Rows() const { return {bytes.data(), width, 1, width, height, false}; }
    bool At(int x, int y) const {
        return bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] != 0;
    }
    std::vector<std::string> Text() const {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) row += At(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

// Random blobs, thinned by the engine: skeletons such as real pictures give.
inline Mask RandomSkeleton(unsigned seed, int width, int height, Mask* before = nullptr) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bgr(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 255);
    const int blobs = 4 + static_cast<int>(random() % 12);
    for (int b = 0; b < blobs; ++b) {
        const int cx = static_cast<int>(random() % static_cast<unsigned>(width));
        const int cy = static_cast<int>(random() % static_cast<unsigned>(height));
        const int rx = 1 + static_cast<int>(random() % 12),
                  ry = 1 + static_cast<int>(random() % 12);
        for (int y = std::max(0, cy - ry); y < std::min(height, cy + ry + 1); ++y)
            for (int x = std::max(0, cx - rx); x < std::min(width, cx + rx + 1); ++x) {
                // The radii are at least 1, so the division is defined.
                const double u = double(x - cx) / rx, v = double(y - cy) / ry;
                // Blobs 0, 3, 6 and so on are hollow, which gives the skeletons closed loops. With
                // rx = 10, the row through the centre is black from 7 to 10 pixels out, as 0.49
                // passes and 0.36 does not.
                const bool ring = b % 3 == 0;
                const double r = u * u + v * v;
                if (ring ? (r <= 1.0 && r >= 0.45) : r <= 1.0) {
                    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                    bgr[at] = bgr[at + 1] = bgr[at + 2] = 0;
                }
            }
    }
    // Some speckle, for dots and small pieces.
    for (int i = 0; i < width * height / 60; ++i) {
        const std::size_t at =
            (static_cast<std::size_t>(random() % static_cast<unsigned>(height)) * width +
             random() % static_cast<unsigned>(width)) *
            3;
        bgr[at] = bgr[at + 1] = bgr[at + 2] = 0;
    }
    Mask mask;
    mask.width = width;
    mask.height = height;
    // Taken before thinning. The assignment also clears whatever the caller's mask held, and one
    // channel is enough because the three are painted alike.
    if (before) {
        *before = mask;
        for (std::size_t i = 0; i < bgr.size() / 3; ++i) before->bytes.push_back(bgr[3 * i] == 0);
    }
    testing_support::TempDir dir;
    Cimg store;
    testing_support::LoadBgr(store, dir, width, height, bgr);
    Thin(store, width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.bytes.push_back(store.GetB(x, y) == 0);
    return mask;
}

}  // namespace skeleton_text
