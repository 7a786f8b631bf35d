// The picture control's pixel work, without Qt: the pyramid of halved
// levels, the drawing of a view from it, and the ladder of zoom levels.
// Each is judged against the picture itself, pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/PixelConversion.h"
#include "platform/ui/ViewDrawing.h"
#include "platform/ui/ViewPyramid.h"
#include "platform/ui/Zoom.h"

using platform::DrawOverOpened;
using platform::DrawView;
using platform::SourceSpan;
using platform::TBitmap;
using platform::ViewArea;
using platform::ViewKind;
using platform::ViewPyramid;
using platform::ViewSource;

namespace {

constexpr platform::TRGBQuad kBlackQuad{0, 0, 0, 0};
constexpr platform::TRGBQuad kWhiteQuad{255, 255, 255, 0};

// A black-and-white picture: '#' black, anything else white.
using Ink = std::vector<std::string>;

bool IsInk(const Ink& ink, int x, int y) {
    return ink[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
}

// Random one-pixel lines (across, down, slanting) and single dots on white,
// as a thinned drawing is.
Ink ThinLines(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Ink ink(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    const auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            ink[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    };
    std::uniform_int_distribution<int> across(0, width - 1), down(0, height - 1), kind(0, 3),
        length(1, std::max(width, height) / 3);
    for (int line = 0; line < (width + height) / 20 + 3; ++line) {
        const int x = across(random), y = down(random), n = length(random), k = kind(random);
        for (int i = 0; i < n; ++i) {
            if (k == 0) put(x + i, y);
            if (k == 1) put(x, y + i);
            if (k == 2) put(x + i, y + i);
            if (k == 3 && i == 0) put(x, y);
        }
    }
    return ink;
}

TBitmap Bgr24(int width, int height, const std::function<std::array<int, 3>(int, int)>& bgr) {
    TBitmap raster;
    raster.SetSize(width, height, platform::pf24bit);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = raster.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::array<int, 3> c = bgr(x, y);
            for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<std::uint8_t>(c[i]);
        }
    }
    return raster;
}

TBitmap Ink24(const Ink& ink) {
    const int width = static_cast<int>(ink[0].size());
    return Bgr24(width, static_cast<int>(ink.size()), [&](int x, int y) {
        const int v = IsInk(ink, x, y) ? 0 : 255;
        return std::array<int, 3>{v, v, v};
    });
}

// The same as a 1-bit raster; blackIndex says which colour-table entry is
// black.
TBitmap Ink1(const Ink& ink, int blackIndex) {
    TBitmap raster;
    const int width = static_cast<int>(ink[0].size());
    raster.SetSize(width, static_cast<int>(ink.size()), platform::pf1bit);
    raster.SetColourTable(blackIndex == 0 ? std::vector{kBlackQuad, kWhiteQuad}
                                          : std::vector{kWhiteQuad, kBlackQuad});
    for (int y = 0; y < raster.Height(); ++y) {
        std::uint8_t* row = raster.ScanLine(y);
        for (int x = 0; x < width; ++x)
            if (IsInk(ink, x, y) == (blackIndex == 1)) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    return raster;
}

// An 8-bit picture with the 256 greys as its colour table.
TBitmap Grey8(int width, int height, const std::function<int(int, int)>& grey) {
    TBitmap raster;
    raster.SetSize(width, height, platform::pf8bit);
    std::vector<platform::TRGBQuad> table;
    table.reserve(256);
    for (int i = 0; i < 256; ++i)
        table.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    raster.SetColourTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) raster.ScanLine(y)[x] = std::uint8_t(grey(x, y));
    return raster;
}

// The picture drawn whole at the shown size, or a tile of it.
std::vector<std::uint32_t> Drawn(const ViewSource& source, int shownWidth, int shownHeight,
                                 ViewArea area = {}) {
    if (area.width == 0) area = {0, 0, shownWidth, shownHeight};
    std::vector<std::uint32_t> out(static_cast<std::size_t>(area.width) * area.height);
    DrawView(source, shownWidth, shownHeight, area, out.data(), area.width);
    return out;
}

std::uint32_t Shown24(const TBitmap& bgr, int x, int y) {
    const std::uint8_t* p = bgr.ScanLine(y) + 3 * x;
    return 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::size_t RasterBytes(const TBitmap& raster) {
    return raster.RowBytes() * static_cast<std::size_t>(raster.Height());
}

}  // namespace

TEST(ViewKindTest, BlackAndWhiteGreyOrColourByThePixels) {
    const Ink lines = ThinLines(40, 30, 1);
    const auto grey = [](int x, int y) { return (x * 7 + y * 3) % 256; };
    const struct {
        const char* name;
        TBitmap picture;
        ViewKind kind;
    } cases[] = {
        {"24-bit black and white", Ink24(lines), ViewKind::BlackAndWhite},
        {"1-bit, black first", Ink1(lines, 0), ViewKind::BlackAndWhite},
        {"1-bit, white first", Ink1(lines, 1), ViewKind::BlackAndWhite},
        {"8-bit grey table, only black and white used",
         Grey8(9, 5, [](int x, int) { return x % 2 == 0 ? 0 : 255; }), ViewKind::BlackAndWhite},
        {"8-bit greys", Grey8(9, 5, grey), ViewKind::Grey},
        {"24-bit greys",
         Bgr24(9, 5,
               [&](int x, int y) {
                   return std::array{grey(x, y), grey(x, y), grey(x, y)};
               }),
         ViewKind::Grey},
        {"24-bit, one grey pixel in black and white",
         Bgr24(9, 5,
               [](int x, int y) {
                   const int v = x == 8 && y == 4 ? 128 : (x + y) % 2 * 255;
                   return std::array{v, v, v};
               }),
         ViewKind::Grey},
        {"24-bit, one coloured pixel in black and white",
         Bgr24(9, 5,
               [](int x, int y) {
                   return x == 3 && y == 2 ? std::array{0, 0, 255} : std::array{255, 255, 255};
               }),
         ViewKind::Colour},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::KindOf(c.picture), c.kind) << c.name;
}

// Every level is a picture of its own: black exactly where the block of the
// picture it stands for holds a black pixel, at odd sizes too.
TEST(ViewPyramidTest, BlackAndWhiteLevelsKeepEveryBlackPixel) {
    const struct { int width, height; } sizes[] = {{37, 23}, {64, 1}, {1, 50}, {101, 77}, {16, 16}};
    for (const auto& size : sizes) {
        const Ink ink = ThinLines(size.width, size.height, unsigned(size.width * 31 + size.height));
        for (const TBitmap& picture : {Ink24(ink), Ink1(ink, 0), Ink1(ink, 1)}) {
            const ViewPyramid pyramid = ViewPyramid::Build(picture);
            ASSERT_EQ(pyramid.Kind(), ViewKind::BlackAndWhite);
            ASSERT_GT(pyramid.Levels(), 0);
            EXPECT_EQ(pyramid.Level(pyramid.Levels()).width, 1);
            EXPECT_EQ(pyramid.Level(pyramid.Levels()).height, 1);
            for (int k = 1; k <= pyramid.Levels(); ++k) {
                const platform::ViewLevel& level = pyramid.Level(k);
                const int block = 1 << k;
                ASSERT_EQ(level.width, (size.width + block - 1) / block);
                ASSERT_EQ(level.height, (size.height + block - 1) / block);
                for (int y = 0; y < level.height; ++y)
                    for (int x = 0; x < level.width; ++x) {
                        bool black = false;
                        for (int v = y * block; v < std::min((y + 1) * block, size.height); ++v)
                            for (int u = x * block; u < std::min((x + 1) * block, size.width); ++u)
                                black = black || IsInk(ink, u, v);
                        ASSERT_EQ(level.Black(x, y), black)
                            << size.width << " x " << size.height << ", level " << k << " at " << x
                            << ", " << y << ", format " << picture.PixelFormat();
                    }
            }
        }
    }
}

// Grey and colour levels are the rounded mean of the block of the level
// above them (fewer pixels at a right or bottom edge).
TEST(ViewPyramidTest, GreyAndColourLevelsAverage) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> values(9 * 7 * 3);
    for (int& v : values) v = byte(random);
    const TBitmap colour = Bgr24(9, 7, [&](int x, int y) {
        return std::array{values[3 * (y * 9 + x)], values[3 * (y * 9 + x) + 1],
                          values[3 * (y * 9 + x) + 2]};
    });
    const TBitmap grey = Grey8(9, 7, [&](int x, int y) { return values[y * 9 + x]; });
    for (const TBitmap* picture : {&colour, &grey}) {
        const ViewPyramid pyramid = ViewPyramid::Build(*picture);
        const int channels = picture == &colour ? 3 : 1;
        ASSERT_EQ(pyramid.Kind(), channels == 3 ? ViewKind::Colour : ViewKind::Grey);
        ASSERT_EQ(pyramid.Levels(), 4);  // 5 x 4, 3 x 2, 2 x 1, 1 x 1
        // The value of a channel at a level, level 0 the picture.
        const auto at = [&](int k, int x, int y, int c) -> int {
            if (k == 0) return channels == 3 ? values[3 * (y * 9 + x) + c] : values[y * 9 + x];
            return pyramid.Level(k).Row(y)[x * channels + c];
        };
        int width = 9, height = 7;
        for (int k = 1; k <= pyramid.Levels(); ++k) {
            const platform::ViewLevel& level = pyramid.Level(k);
            for (int y = 0; y < level.height; ++y)
                for (int x = 0; x < level.width; ++x)
                    for (int c = 0; c < channels; ++c) {
                        int sum = 0, n = 0;
                        for (int v = 2 * y; v < std::min(2 * y + 2, height); ++v)
                            for (int u = 2 * x; u < std::min(2 * x + 2, width); ++u, ++n)
                                sum += at(k - 1, u, v, c);
                        ASSERT_EQ(at(k, x, y, c), (sum + n / 2) / n)
                            << "level " << k << " at " << x << ", " << y;
                    }
            width = level.width;
            height = level.height;
        }
    }
}

// The levels together take a third of the picture's own memory (to within a
// percent, for the sizes rounded up), for each kind of picture a scan or a
// thinning gives.
TEST(ViewPyramidTest, TakesAtMostAThirdOfThePicture) {
    const Ink ink = ThinLines(1000, 700, 3);
    const auto mixed = [](int x, int y) { return std::array{x % 256, y % 256, (x + y) % 256}; };
    const struct {
        const char* name;
        TBitmap picture;
    } cases[] = {{"24-bit colour", Bgr24(1000, 700, mixed)},
                 {"8-bit grey", Grey8(1000, 700, [](int x, int y) { return (x ^ y) % 256; })},
                 {"1-bit black and white", Ink1(ink, 0)},
                 {"24-bit black and white", Ink24(ink)}};
    for (const auto& c : cases) {
        const ViewPyramid pyramid = ViewPyramid::Build(c.picture);
        ASSERT_GT(pyramid.Levels(), 0) << c.name;
        EXPECT_LE(pyramid.Bytes(), 0.34 * RasterBytes(c.picture)) << c.name;
    }
}

TEST(ViewPyramidTest, StopsWhenAsked) {
    const std::atomic<bool> stop{true};
    EXPECT_EQ(ViewPyramid::Build(Ink24(ThinLines(50, 40, 2)), &stop).Levels(), 0);
    EXPECT_EQ(ViewPyramid::Build(TBitmap()).Levels(), 0);
}

// At 100 % the view is the picture pixel for pixel, as To24Bit converts it,
// for every kind of raster a BMP file gives, pyramid or not.
TEST(DrawViewTest, AtNaturalSizeShowsEveryPixel) {
    for (const char* name : {"pillow-1bit.bmp", "imagemagick-4bit.bmp", "pillow-8bit-palette.bmp",
                             "imagemagick-rle8.bmp", "imagemagick-v5-rgb565.bmp",
                             "pillow-24bit.bmp", "pillow-32bit.bmp"}) {
        TBitmap picture;
        picture.LoadFromFile(std::string(CORVANEL_TEST_DATA) + "/" + name);
        const TBitmap expected = platform::To24Bit(picture);
        const ViewPyramid pyramid = ViewPyramid::Build(picture);
        for (const ViewPyramid* made : {static_cast<const ViewPyramid*>(nullptr), &pyramid}) {
            const std::vector<std::uint32_t> shown =
                Drawn({&picture, made}, picture.Width(), picture.Height());
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x)
                    ASSERT_EQ(shown[static_cast<std::size_t>(y) * picture.Width() + x],
                              Shown24(expected, x, y))
                        << name << " at " << x << ", " << y;
        }
    }
}

// Zoomed in, each picture pixel becomes a sharp square: k x k at a whole
// factor k, and at any factor every shown pixel is one picture pixel.
TEST(DrawViewTest, ZoomedInEachPixelIsASquare) {
    const TBitmap picture = Bgr24(7, 5, [](int x, int y) {
        return std::array{x * 30, y * 50, (x * y) % 256};
    });
    for (int k : {2, 3, 8}) {
        const std::vector<std::uint32_t> shown = Drawn({&picture, nullptr}, 7 * k, 5 * k);
        for (int y = 0; y < 5 * k; ++y)
            for (int x = 0; x < 7 * k; ++x)
                ASSERT_EQ(shown[static_cast<std::size_t>(y) * 7 * k + x],
                          Shown24(picture, x / k, y / k))
                    << "factor " << k << " at " << x << ", " << y;
    }
    const int shownWidth = platform::zoom::Shown(7, std::sqrt(2.0));
    const int shownHeight = platform::zoom::Shown(5, std::sqrt(2.0));
    const std::vector<std::uint32_t> shown = Drawn({&picture, nullptr}, shownWidth, shownHeight);
    std::vector<int> widths(7, 0);
    for (int x = 0; x < shownWidth; ++x) ++widths[SourceSpan(x, 7, shownWidth).first];
    for (int w : widths) EXPECT_TRUE(w == 1 || w == 2);
    for (int y = 0; y < shownHeight; ++y)
        for (int x = 0; x < shownWidth; ++x)
            EXPECT_EQ(shown[static_cast<std::size_t>(y) * shownWidth + x],
                      Shown24(picture, SourceSpan(x, 7, shownWidth).first,
                              SourceSpan(y, 5, shownHeight).first));
}

// Zoomed out, a black-and-white picture keeps every line: a shown pixel is
// black when the block of the picture it stands for holds a black pixel,
// and white when there is none near it. Drawn in tiles, as scrolling draws
// it, it is the same as drawn whole.
TEST(DrawViewTest, ZoomedOutBlackAndWhiteKeepsEveryLine) {
    const int width = 613, height = 411;
    const Ink ink = ThinLines(width, height, 11);
    for (const TBitmap& picture : {Ink24(ink), Ink1(ink, 1)}) {
        const ViewPyramid pyramid = ViewPyramid::Build(picture);
        for (double zoom : {0.9, 0.5, 0.37, 0.25, 1.0 / 7, 0.05, 1.0 / 613}) {
            const int sw = platform::zoom::Shown(width, zoom);
            const int sh = platform::zoom::Shown(height, zoom);
            const std::vector<std::uint32_t> shown = Drawn({&picture, &pyramid}, sw, sh);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    const platform::Span across = SourceSpan(x, width, sw);
                    const platform::Span down = SourceSpan(y, height, sh);
                    const int grow = across.end - across.first;
                    bool inBlock = false, near = false;
                    for (int v = std::max(0, down.first - grow);
                         v < std::min(height, down.end + grow); ++v)
                        for (int u = std::max(0, across.first - grow);
                             u < std::min(width, across.end + grow); ++u) {
                            const bool inside = v >= down.first && v < down.end &&
                                                u >= across.first && u < across.end;
                            if (!IsInk(ink, u, v)) continue;
                            inBlock = inBlock || inside;
                            near = true;
                        }
                    const std::uint32_t pixel = shown[static_cast<std::size_t>(y) * sw + x];
                    ASSERT_TRUE(pixel == platform::kShownBlack || pixel == platform::kShownWhite);
                    if (inBlock) {
                        ASSERT_EQ(pixel, platform::kShownBlack)
                            << "zoom " << zoom << " at " << x << ", " << y;
                    }
                    if (!near) {
                        ASSERT_EQ(pixel, platform::kShownWhite)
                            << "zoom " << zoom << " at " << x << ", " << y;
                    }
                }
            // In tiles of 37 x 23, as a scroll box paints what comes into view.
            std::vector<std::uint32_t> tiled(shown.size());
            for (int top = 0; top < sh; top += 23)
                for (int left = 0; left < sw; left += 37) {
                    const ViewArea tile{left, top, std::min(37, sw - left), std::min(23, sh - top)};
                    DrawView({&picture, &pyramid}, sw, sh, tile,
                             tiled.data() + static_cast<std::size_t>(top) * sw + left, sw);
                }
            ASSERT_EQ(tiled, shown) << "zoom " << zoom;
        }
    }
}

// A colour picture zoomed out averages: a checkerboard of red and blue
// pixels shows purple at every level.
TEST(DrawViewTest, ZoomedOutColourAverages) {
    const TBitmap checker = Bgr24(64, 48, [](int x, int y) {
        return (x + y) % 2 == 0 ? std::array{0, 0, 255} : std::array{255, 0, 0};
    });
    const ViewPyramid pyramid = ViewPyramid::Build(checker);
    for (int factor : {2, 4, 8, 3}) {
        const std::vector<std::uint32_t> shown =
            Drawn({&checker, &pyramid}, 64 / factor, 48 / factor);
        for (std::uint32_t pixel : shown) {
            const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            ASSERT_NEAR(red, 128, 32) << "factor " << factor;
            ASSERT_EQ(green, 0);
            ASSERT_NEAR(blue, 128, 32) << "factor " << factor;
        }
    }
}

// Until its pyramid is made, a view more than twice smaller than the
// picture shows the first pixel of each block, for now.
TEST(DrawViewTest, WithoutAPyramidShowsAPixelOfEachBlock) {
    const TBitmap picture = Bgr24(50, 30, [](int x, int y) {
        return std::array{x * 5, y * 8, (x + y) % 256};
    });
    for (const auto& [sw, sh] : {std::pair{25, 15}, std::pair{7, 4}, std::pair{1, 1}}) {
        const std::vector<std::uint32_t> shown = Drawn({&picture, nullptr}, sw, sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                ASSERT_EQ(
                    shown[static_cast<std::size_t>(y) * sw + x],
                    Shown24(picture, SourceSpan(x, 50, sw).first, SourceSpan(y, 30, sh).first))
                    << sw << " x " << sh << " at " << x << ", " << y;
    }
}

// Over the opened picture, the result's black pixels are red, exactly; the
// rest is the opened picture made paler, never red.
TEST(DrawViewTest, OverOpenedRedIsTheResultsBlack) {
    const Ink ink = ThinLines(60, 40, 5);
    const TBitmap result = Ink24(ink);
    const TBitmap opened = Bgr24(60, 40, [](int x, int y) {
        return std::array{(x * 9) % 256, (y * 13) % 256, (x * y) % 256};
    });
    std::vector<std::uint32_t> shown(60 * 40);
    DrawOverOpened({&result, nullptr}, {&opened, nullptr}, 60, 40, {0, 0, 60, 40}, shown.data(),
                   60);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const std::uint32_t pixel = shown[static_cast<std::size_t>(y) * 60 + x];
            ASSERT_EQ(pixel == platform::kShownRed, IsInk(ink, x, y)) << x << ", " << y;
            if (IsInk(ink, x, y)) continue;
            const std::uint32_t original = Shown24(opened, x, y);
            for (int shift : {0, 8, 16}) {
                const int o = (original >> shift) & 0xFF, p = (pixel >> shift) & 0xFF;
                ASSERT_EQ(p, 255 - (255 - o) / 2);
            }
        }
}

TEST(ZoomTest, LadderOfLevels) {
    using namespace platform::zoom;
    const double root2 = std::sqrt(2.0);
    const struct {
        double from, in, out;
    } cases[] = {
        {1, root2, 1 / root2},
        {root2, 2, 1},
        {2, 2 * root2, root2},
        {0.3, std::pow(2.0, -1.5), 0.25},        // a fitted level between steps
        {1.0 / 16, 1.0 / 16 * root2, 1.0 / 16},  // the smallest step
        {0.03, 1.0 / 32, 0.03},                  // fitted below it: no lower
        {32, 32, 16 * root2},                    // the largest
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(StepIn(c.from), c.in, 1e-9) << c.from;
        EXPECT_NEAR(StepOut(c.from), c.out, 1e-9) << c.from;
    }
    EXPECT_EQ(Shown(19866, Fit(19866, 28086, 1192, 993)), 702);
    EXPECT_EQ(Shown(28086, Fit(19866, 28086, 1192, 993)), 993);
    EXPECT_EQ(Shown(3, 0.01), 1);
    EXPECT_EQ(Shown(100, 1), 100);
}
