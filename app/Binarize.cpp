/*
 * Sets each pixel to 255 where its GetB value exceeds the threshold, otherwise, equality included,
 * to 0.
 */
#include "app/Binarize.h"

#include "image/Cimg.h"

void Binarize(Cimg& store, int threshold) {
    const int h = static_cast<int>(store.GetHeight());
    const int w = static_cast<int>(store.GetWidth());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) store.SetRGB(x, y, store.GetB(x, y) > threshold ? 255 : 0);
}
