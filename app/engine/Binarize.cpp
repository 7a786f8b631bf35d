#include "app/engine/Binarize.h"

#include "app/engine/Neighbourhood.h"
#include "image/Cimg.h"

void Binarize(Cimg& store, int threshold) {
    const auto h = static_cast<int>(store.GetHeight());
    const auto w = static_cast<int>(store.GetWidth());
    store.MakePrivate24Bit();
    // Row by row rather than a pixel operation per byte: the same bounds,
    // the same row errors, one row check per row.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* pixel = store.Row(y);
        for (int x = 0; x < w; ++x, pixel += 3) {
            const std::uint8_t v = pixel[0] > threshold ? kWhite : kBlack;
            pixel[0] = pixel[1] = pixel[2] = v;
        }
    }
}
