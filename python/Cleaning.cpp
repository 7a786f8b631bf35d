/*
 * Backs the module's binarisation and its removal of specks and holes, and reads the name of an
 * edge rule. Arguments are checked while the interpreter lock is held, the pixels are then worked
 * on in a 24-bit store with the lock released, and the result is read from the store's red bytes
 * into a new bool array. A fixed level on the default ink skips the store and writes straight from
 * the input. An engine error for a picture too large becomes a ValueError naming the argument's
 * shape; other engine errors pass through.
 */
#include "Cleaning.h"

#include <cstdint>
#include <optional>

#include "Arrays.h"
#include "Conversions.h"
#include "app/engine/Binarize.h"
#include "app/engine/Ink.h"
#include "app/engine/Sauvola.h"
#include "app/engine/SmallPieces.h"
#include "app/engine/Threshold.h"
#include "image/Cimg.h"
#include "platform/system/Error.h"

namespace corvanel_python {
namespace {

Channel ChannelOf(const std::string& name) {
    if (const std::optional<Channel> channel = ChannelNamed(name)) return *channel;
    throw py::value_error("channel must be 'blue', 'green', 'red' or 'grey', got '" + name + "'");
}

enum class Method { Level, Otsu, Sauvola };

struct ThresholdChoice {
    Method method = Method::Level;
    // Read only for Method::Level; the named methods leave it at the default.
    int level = kDefaultThreshold;
};

ThresholdChoice ThresholdOf(const py::object& threshold) {
    if (py::isinstance<py::str>(threshold)) {
        const auto name = threshold.cast<std::string>();
        if (name == "otsu") return {Method::Otsu};
        if (name == "sauvola") return {Method::Sauvola};
        throw py::value_error(
            "threshold must be a level from 0 to 255, 'otsu' or 'sauvola', got '" + name + "'");
    }
    // Python's bool is a subclass of int, so without the first test True would pass as level 1.
    if (py::isinstance<py::bool_>(threshold) || !py::isinstance<py::int_>(threshold))
        throw py::type_error("threshold must be an int, 'otsu' or 'sauvola', got " +
                             py::str(py::type::of(threshold).attr("__name__")).cast<std::string>());
    const auto level = threshold.cast<long long>();
    // So 300 is a ValueError below, while 3000000000 is a TypeError here.
    if (level < INT32_MIN || level > INT32_MAX)
        throw py::type_error("threshold must fit in 32 bits, got " + std::to_string(level));
    if (level < 0 || level > 255)
        throw py::value_error("threshold " + std::to_string(level) +
                              " is not a level from 0 to 255");
    return {Method::Level, static_cast<int>(level)};
}

void CheckSauvola(int window, double k) {
    if (window < 3 || window > kMostSauvolaWindow || window % 2 == 0)
        throw py::value_error("window must be odd, from 3 to " +
                              std::to_string(kMostSauvolaWindow) + ", got " +
                              std::to_string(window));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(k >= 0 && k <= 1))
        throw py::value_error("k must be from 0 to 1, got " +
                              py::repr(py::float_(k)).cast<std::string>());
}

// True where the store's red byte is black, C order.
py::array_t<bool> BlackOf(Cimg& store, int width, int height) {
    py::array_t<bool> out({height, width});
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.mutable_data());
    static_assert(sizeof(bool) == 1, "NumPy's bool is one byte");
    py::gil_scoped_release release;
    for (int y = 0; y < height; ++y, bytes += width) {
        // Pixels lie blue, green, red, so the red byte is at offset 2 of each three.
        const std::uint8_t* red = store.Row(y) + 2;
        for (int x = 0; x < width; ++x) bytes[x] = red[3 * x] == kBlack;
    }
    return out;
}

// Shared path of both clean-ups: clean changes the store in place and runs without the interpreter
// lock, so it must not touch Python objects.
template <typename Clean>
py::array_t<bool> CleanFigures(const py::object& mask, Clean clean) {
    const FigureArray figures = AsFigures(mask, "mask");
    Cimg store;
    try {
        // The release ends with the try block, before a handler runs, so TooLarge has the lock it
        // needs to build its message.
        py::gil_scoped_release release;
        store.Assign(FiguresToRaster(figures.grid));
        clean(store);
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        TooLarge("mask", figures.array);
    }
    return BlackOf(store, figures.grid.width, figures.grid.height);
}

std::uint64_t PixelCount(std::int64_t count, const char* what) {
    // Refused before the cast, which would turn -1 into 2^64 - 1, a limit no piece could reach.
    if (count < 0)
        throw py::value_error(std::string(what) + " must not be negative, got " +
                              std::to_string(count));
    return static_cast<std::uint64_t>(count);
}

}  // namespace

py::array_t<bool> BinarizeChoosing(const py::object& rgb, const py::object& threshold,
                                   const std::string& channel, bool invert, int window, double k) {
    const ThresholdChoice choice = ThresholdOf(threshold);
    const Ink ink{ChannelOf(channel), invert};
    // Checked for every method, so an even window is refused even with a fixed level that does not
    // use it.
    CheckSauvola(window, k);
    const RgbArray picture = AsRgb(rgb, "rgb");
    const int width = picture.grid.width, height = picture.grid.height;
    if (ink.IsDefault() && choice.method == Method::Level) {
        // The window's rule straight from the array.
        py::array_t<bool> figures({height, width});
        auto* out = reinterpret_cast<std::uint8_t*>(figures.mutable_data());
        py::gil_scoped_release release;
        BinarizeRgb(picture.grid, choice.level, out);
        return figures;
    }
    Cimg store;
    try {
        py::gil_scoped_release release;
        store.Assign(RgbToRaster(picture.grid));
        ApplyInk(store, ink);
        switch (choice.method) {
            case Method::Level:
                Binarize(store, choice.level);
                break;
            case Method::Otsu:
                // Otsu's level is worked out after ApplyInk, from the same store that is then cut
                // at it.
                Binarize(store, OtsuThreshold(store));
                break;
            case Method::Sauvola:
                BinarizeSauvola(store, window, k);
                break;
        }
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        TooLarge("rgb", picture.array);
    }
    return BlackOf(store, width, height);
}

py::array_t<bool> RemoveSmallObjectsArray(const py::object& mask, std::int64_t minSize) {
    const std::uint64_t size = PixelCount(minSize, "min_size");
    return CleanFigures(mask, [&](Cimg& store) { RemoveSmallObjects(store, size); });
}

py::array_t<bool> RemoveSmallHolesArray(const py::object& mask, std::int64_t areaThreshold) {
    const std::uint64_t area = PixelCount(areaThreshold, "area_threshold");
    return CleanFigures(mask, [&](Cimg& store) { FillSmallHoles(store, area); });
}

Edge EdgeNamed(const std::string& name) {
    if (name == "neither") return Edge::Neither;
    if (name == "white") return Edge::White;
    throw py::value_error("edge must be 'neither' or 'white', got '" + name + "'");
}

}  // namespace corvanel_python
