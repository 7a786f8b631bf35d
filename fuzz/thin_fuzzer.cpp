// The thinning engine on pictures made from the bytes, judged by the literal
// reference of the tests: the same pixels and the same number of passes, on
// one thread and on two. Bytes 0 and 1 give the size (up to 96 pixels a side,
// 4096 pixels in all, so that two threads take part where the picture is
// wide enough); then two bits a pixel: black, white, black again, or a mark
// or a grey by turns. The bytes repeat until the picture is full.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "support/LiteralThinning.h"

namespace {

std::uint8_t Value(const std::uint8_t* data, std::size_t size, std::size_t pixel) {
    const std::uint8_t byte = data[pixel / 4 % size];
    switch (byte >> (2 * (pixel % 4)) & 3) {
        case 0:
        case 2:
            return 0;
        case 1:
            return 255;
        default:
            return pixel % 2 == 0 ? 128 : 77;
    }
}

void Fill(Cimg& store, int width, int height, const std::uint8_t* data, std::size_t size) {
    platform::TBitmap picture;
    picture.SetSize(width, height, platform::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = Value(data, size, static_cast<std::size_t>(y) * width + x);
            // Red decides; blue and green differ so that a byte mix-up shows.
            row[3 * x] = static_cast<std::uint8_t>(v ^ 1);
            row[3 * x + 1] = static_cast<std::uint8_t>(v ^ 2);
            row[3 * x + 2] = v;
        }
    }
    store.Assign(picture);
}

std::vector<std::uint8_t> Pixels(Cimg& store) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t y = 0; y < store.GetHeight(); ++y) {
        const std::uint8_t* row = store.Row(static_cast<int>(y));
        bytes.insert(bytes.end(), row, row + 3 * store.GetWidth());
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int width = 1 + data[0] % 96;
    const int height = std::min(1 + data[1] % 96, 4096 / width);
    data += 2;
    size -= 2;

    Cimg judged;
    Fill(judged, width, height, data, size);
    const int passes = literal::Thinning(judged, width, height).Thin();
    const std::vector<std::uint8_t> expected = Pixels(judged);
    for (const int threads : {1, 2}) {
        Cimg fast;
        Fill(fast, width, height, data, size);
        fuzz::Expect(Thin(fast, width, height, threads) == passes,
                     "the engine makes the literal number of passes");
        fuzz::Expect(Pixels(fast) == expected, "the engine leaves the literal pixels");
    }
    return 0;
}
