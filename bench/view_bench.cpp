// Times the picture control on an A0 drawing at 600 dpi (19866 x 28086),
// thinned to one-pixel lines: making its pyramid when it is opened, then the
// repaint of a 1192 x 1024 view (what a 1280 x 1024 screen leaves beside
// the buttons) fitted, at each level of the zoom up to 32x, and after
// scrolling a page at each. Prints the pyramid's memory as a share of the
// picture's (the target: within a third) and each repaint's time (the
// target: under 50 ms at every level), and the view of a result in red over
// the opened picture, fitted and at 100 %.
//
//   corvanel-view-bench [--kind 1bit|24bit|colour] [--repeats N]
//
// 1bit is the drawing as a 1-bit raster (what a bilevel file gives), 24bit
// as the 24-bit raster a thinning in the window leaves (1.6 GB), colour a
// colour page of that size (1.6 GB), which the pyramid averages. Each
// repaint is timed `repeats` times; the median and the range are printed.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollBox.h"
#include "platform/ui/ViewPyramid.h"
#include "platform/ui/Zoom.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::TBitmap;

constexpr int kWidth = 19866;
constexpr int kHeight = 28086;
constexpr QSize kView(1192, 1024);

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One-pixel lines across, down and slanting, circles and dots, as a thinned
// drawing has them, at a drawing's density. put(x, y) blackens a pixel.
template <typename Put>
void DrawLines(Put put) {
    std::mt19937 random(600);
    std::uniform_int_distribution<int> across(0, kWidth - 1), down(0, kHeight - 1), kind(0, 4),
        length(50, 4000);
    for (int line = 0; line < 40000; ++line) {
        const int x = across(random), y = down(random), n = length(random), k = kind(random);
        if (k == 4) {
            const int r = n / 8;
            for (int i = 0; i < 8 * r; ++i) {
                const double a = 2 * 3.14159265358979 * i / (8 * r);
                put(x + static_cast<int>(r * std::cos(a)), y + static_cast<int>(r * std::sin(a)));
            }
            continue;
        }
        for (int i = 0; i < n; ++i) put(x + (k == 1 ? 0 : i), y + (k == 0 ? 0 : (k == 3 ? -i : i)));
    }
}

TBitmap OneBitDrawing() {
    TBitmap raster;
    raster.SetSize(kWidth, kHeight, platform::pf1bit);
    raster.SetColourTable({{0, 0, 0, 0}, {255, 255, 255, 0}});
    for (int y = 0; y < kHeight; ++y) std::memset(raster.ScanLine(y), 0xFF, raster.RowBytes());
    DrawLines([&](int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        raster.ScanLine(y)[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    });
    return raster;
}

TBitmap TwentyFourBitDrawing(bool colour) {
    TBitmap raster;
    raster.SetSize(kWidth, kHeight, platform::pf24bit);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = raster.ScanLine(y);
        if (!colour) {
            std::memset(row, 0xFF, raster.RowBytes());
            continue;
        }
        // Paper with a tint that varies over the page.
        for (int x = 0; x < kWidth; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(200 + (x >> 8) % 40);
            row[3 * x + 1] = static_cast<std::uint8_t>(210 + (y >> 8) % 30);
            row[3 * x + 2] = 235;
        }
    }
    DrawLines([&](int x, int y) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
        std::uint8_t* p = raster.ScanLine(y) + 3 * static_cast<std::size_t>(x);
        p[0] = p[1] = p[2] = 0;
        if (colour) p[0] = 90;
    });
    return raster;
}

struct Timing {
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

// Repaints what the view shows, as the window would after a zoom or a
// scroll: the viewport and the picture control in it.
Timing TimeRepaint(platform::TScrollBox& box, int repeats) {
    QImage target(box.viewport()->size(), QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        box.viewport()->render(&target);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

void PrintRow(const char* what, double zoom, QSize shown, const Timing& t) {
    std::printf("%-22s %8.2f %%  %6d x %-6d  %7.1f ms  (%.1f-%.1f)\n", what, zoom * 100,
                shown.width(), shown.height(), t.median, t.fastest, t.slowest);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string kind = "1bit";
    int repeats = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--kind") kind = argv[i + 1];
        if (std::string(argv[i]) == "--repeats") repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    platform::SetMaxPixelBytes(std::size_t{4} << 30);
    QApplication app(argc, argv);

    const auto drawStart = Clock::now();
    const TBitmap picture =
        kind == "1bit" ? OneBitDrawing() : TwentyFourBitDrawing(kind == "colour");
    const std::size_t rasterBytes = picture.RowBytes() * static_cast<std::size_t>(kHeight);
    std::printf("A0 at 600 dpi, %d x %d, %s raster of %.1f MB (drawn in %.0f ms)\n", kWidth,
                kHeight, kind.c_str(), rasterBytes / 1e6, Milliseconds(Clock::now() - drawStart));

    const auto buildStart = Clock::now();
    const platform::ViewPyramid pyramid = platform::ViewPyramid::Build(picture);
    const double buildMs = Milliseconds(Clock::now() - buildStart);
    std::printf("pyramid: %d levels, %.1f MB, %.4f of the raster's memory, made in %.0f ms\n",
                pyramid.Levels(), pyramid.Bytes() / 1e6,
                static_cast<double>(pyramid.Bytes()) / rasterBytes, buildMs);

    QWidget window;
    auto* box = new platform::TScrollBox(&window);
    auto* image = new platform::TImage;
    box->setWidget(image);
    box->setFrameShape(QFrame::NoFrame);
    box->resize(kView);
    box->SetRoom([] { return kView; });
    window.resize(kView);
    window.show();

    // Open: the control takes the picture and makes its pyramid on its own
    // thread; the view is fitted meanwhile.
    const auto openStart = Clock::now();
    image->Assign(&picture);
    box->ZoomForOpening();
    const Timing early = TimeRepaint(*box, 1);
    while (!image->ViewsReady()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("open: pyramid ready %.0f ms after the picture was shown\n",
                Milliseconds(Clock::now() - openStart));
    std::printf("\n%-22s %10s  %15s  %10s\n", "repaint", "level", "shown", "median (range)");
    PrintRow("fitted, while making", image->Zoom(), image->size(), early);

    for (double zoom = image->Zoom(); zoom <= platform::zoom::kLargest + 1e-9;
         zoom = platform::zoom::StepIn(zoom)) {
        box->ZoomAbout(zoom, box->viewport()->rect().center());
        // The middle of the page, then a page further down and right.
        box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum() / 2);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
        PrintRow("zoomed", zoom, image->size(), TimeRepaint(*box, repeats));
        box->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        box->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        PrintRow("  scrolled a page", zoom, image->size(), TimeRepaint(*box, repeats));
        if (zoom >= platform::zoom::kLargest - 1e-9) break;
    }

    // The result in red over the opened picture draws both; here the
    // picture stands for both, as their pyramids cost the same.
    image->SetOpened(&picture);
    image->SetView(platform::TImage::View::OverOpened);
    while (!image->ViewsReady()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    box->Fit();
    PrintRow("red over opened", image->Zoom(), image->size(), TimeRepaint(*box, repeats));
    box->ZoomAbout(1, box->viewport()->rect().center());
    PrintRow("red over opened", 1, image->size(), TimeRepaint(*box, repeats));
    return 0;
}
