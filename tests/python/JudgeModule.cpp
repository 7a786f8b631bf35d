// corvanel_judge: what the Python tests hold the module to, for the tests
// only and never installed. The literal thinning (the judge of the engine's
// own tests) and the engine's Binarize, each on a store made here the plain
// way, without the module's conversions.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "app/engine/Binarize.h"
#include "image/Cimg.h"
#include "support/LiteralThinning.h"

namespace py = pybind11;

namespace {

using Figures = py::array_t<bool, py::array::c_style | py::array::forcecast>;
using Rgb = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// A store of pixels given by value(x, y) as blue, green, red.
template <typename Value>
void Fill(Cimg& store, int width, int height, Value value) {
    platform::TBitmap picture;
    picture.SetSize(width, height, platform::pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [blue, green, red] = value(x, y);
            picture.ScanLine(y)[3 * x] = blue;
            picture.ScanLine(y)[3 * x + 1] = green;
            picture.ScanLine(y)[3 * x + 2] = red;
        }
    store.Assign(picture);
}

struct Bgr {
    std::uint8_t blue, green, red;
};

// Black pixels (red byte 0) as True.
Figures BlackOf(Cimg& store) {
    const int width = static_cast<int>(store.GetWidth()),
              height = static_cast<int>(store.GetHeight());
    Figures black({height, width});
    auto out = black.mutable_unchecked<2>();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out(y, x) = store.GetR(x, y) == 0;
    return black;
}

py::tuple LiteralThin(const Figures& figures) {
    const int height = static_cast<int>(figures.shape(0)),
              width = static_cast<int>(figures.shape(1));
    const auto in = figures.unchecked<2>();
    Cimg store;
    Fill(store, width, height, [&](int x, int y) {
        const std::uint8_t v = in(y, x) ? 0 : 255;
        return Bgr{v, v, v};
    });
    const int passes = literal::Thinning(store, width, height).Thin();
    return py::make_tuple(BlackOf(store), passes);
}

Figures EngineBinarize(const Rgb& rgb, int threshold) {
    const int height = static_cast<int>(rgb.shape(0)), width = static_cast<int>(rgb.shape(1));
    const auto in = rgb.unchecked<3>();
    Cimg store;
    Fill(store, width, height, [&](int x, int y) {
        return Bgr{in(y, x, 2), in(y, x, 1), in(y, x, 0)};
    });
    Binarize(store, threshold);
    return BlackOf(store);
}

}  // namespace

PYBIND11_MODULE(corvanel_judge, module) {
    module.def("literal_thin", &LiteralThin, py::arg("figures"),
               "The literal thinning of a 2-D bool array: (thinned, passes).");
    module.def("engine_binarize", &EngineBinarize, py::arg("rgb"), py::arg("threshold"),
               "The engine's Binarize on an H x W x 3 RGB array: True where black.");
}
