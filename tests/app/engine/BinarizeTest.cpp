/*
 * Checks that Binarize turns a picture black and white by comparing the blue of each pixel with a
 * threshold. Most tests load a small picture through a temporary file into a Cimg, binarise it at
 * 128 and read the pixels back. The others pin down what happens with no picture, with a palette
 * and after a failed load.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/engine/Binarize.h"
#include "image/Cimg.h"
#include "support/BmpBuilder.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

using testing_support::Bmp8;
using testing_support::LoadBgr;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace {

std::array<std::uint8_t, 3> PixelAt(Cimg& store, int x) {
    const std::uint8_t* row = store.Row(0);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

TEST(Binarize, DecidesOnTheBlueByteAloneAndWritesAllThree) {
    struct Row {
        std::array<std::uint8_t, 3> bgr;
        std::uint8_t expected;
    };
    // Blue comes first. 128 itself goes black and 129 white, so the threshold belongs to black;
    // green and red often point the other way, so a rule using them would fail.
    const std::vector<Row> table = {
        {{128, 7, 250}, 0}, {{129, 250, 3}, 255},   {{0, 0, 255}, 0},  // pure red
        {{255, 0, 0}, 255}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0},
    };
    std::vector<std::uint8_t> bgr;
    for (const auto& row : table) bgr.insert(bgr.end(), row.bgr.begin(), row.bgr.end());
    TempDir dir;
    Cimg store;
    LoadBgr(store, dir, static_cast<int>(table.size()), 1, bgr);

    Binarize(store, 128);

    for (std::size_t x = 0; x < table.size(); ++x) {
        const auto v = table[x].expected;
        EXPECT_EQ(PixelAt(store, static_cast<int>(x)), (std::array<std::uint8_t, 3>{v, v, v}))
            << "pixel " << x;
    }
}

TEST(Binarize, IsIdempotentAndLeavesBlackAndWhiteAlone) {
    std::vector<std::uint8_t> bgr;
    for (int i = 0; i < 64; ++i) {
        // Blue takes values on both sides of the threshold: i = 3 gives 111, i = 4 gives 148.
        const auto v = static_cast<std::uint8_t>(i * 37);
        bgr.insert(bgr.end(),
                   {v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)});
    }
    TempDir dir;
    Cimg store;
    LoadBgr(store, dir, 8, 8, bgr);
    Binarize(store, 128);
    std::vector<std::uint8_t> once;
    // 24 bytes are 8 pixels of 3 bytes, taken row by row.
    for (int y = 0; y < 8; ++y) once.insert(once.end(), store.Row(y), store.Row(y) + 24);
    Binarize(store, 128);
    std::vector<std::uint8_t> twice;
    for (int y = 0; y < 8; ++y) twice.insert(twice.end(), store.Row(y), store.Row(y) + 24);
    EXPECT_EQ(once, twice);
    // Needed besides the comparison, which a Binarize that changed nothing would also pass.
    for (const auto b : once) EXPECT_TRUE(b == 0 || b == 255);
}

TEST(Binarize, AStoreWithoutAPictureIsLeftAlone) {
    Cimg store;
    EXPECT_NO_THROW(Binarize(store, 128));
    EXPECT_EQ(store.Bitmap(), nullptr);
}

// An 8-bit picture binarises through its palette: the blue of each index's
// colour decides.
TEST(Binarize, EightBitPictureBinarisesThroughItsPalette) {
    TempDir dir;
    const std::string file = dir.File("palette.bmp");
    WriteBytes(file,
               Bmp8(3, 2, {{200, 0, 0}, {10, 255, 255}, {129, 129, 129}}, {0, 1, 2, 2, 1, 0}));
    Cimg store;
    ASSERT_TRUE(store.Load(file));
    // Makes sure the picture is still held with its palette, or the test would not reach that
    // case.
    ASSERT_FALSE(store.Is24Bit());

    Binarize(store, 128);

    // The blues 200, 10 and 129 give 255, 0 and 255. The second row's indices run 2, 1, 0, which
    // reads the same.
    const std::uint8_t expected[2][3] = {{255, 0, 255}, {255, 0, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Red has to change too: it starts at 0 in the first colour and at 255 in the second.
            EXPECT_EQ(store.GetR(x, y), expected[y][x]) << x << "," << y;
            EXPECT_EQ(store.GetB(x, y), expected[y][x]) << x << "," << y;
        }
}

TEST(Binarize, AStaleSizeAfterAFailedLoadRaisesTheRowError) {
    TempDir dir;
    Cimg store;
    LoadBgr(store, dir, 2, 2, std::vector<std::uint8_t>(12, 40));
    ASSERT_FALSE(store.Load(dir.File("missing.jpg")));
    // Unlike a store that never held a picture, this one must throw.
    EXPECT_THROW(Binarize(store, 128), platform::Error);
}

}  // namespace
