#pragma once

// The module's array arguments: checked once, on the way in, with messages
// that name the offending shape or dtype, then handed to the conversions as
// plain grids of bytes that need no Python to read.

#include <pybind11/numpy.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvanel_python {

namespace py = pybind11;

// Bytes as NumPy lays them out: strides in bytes, of either sign, so views,
// transposes and Fortran order are read where they lie, without a copy.
struct ByteGrid {
    const std::uint8_t* origin = nullptr;  // element (0, 0), channel 0
    int height = 0;
    int width = 0;
    std::ptrdiff_t rowStride = 0;
    std::ptrdiff_t columnStride = 0;
    std::ptrdiff_t channelStride = 0;  // H x W x 3 arrays only

    const std::uint8_t* At(int y, int x) const {
        return origin + static_cast<std::ptrdiff_t>(y) * rowStride +
               static_cast<std::ptrdiff_t>(x) * columnStride;
    }
};

// A 2-D array of bool (True is figure) or uint8 (non-zero is figure).
struct FigureArray {
    py::array array;  // keeps the memory of grid alive
    ByteGrid grid;
    bool isBool = false;
};

// An H x W x 3 uint8 array, channels red, green, blue.
struct RgbArray {
    py::array array;
    ByteGrid grid;
};

// Each takes anything NumPy makes an array of. TypeError for a dtype it
// cannot take, ValueError for the wrong dimensions, an empty array, or a
// side longer than the engine's rasters can be. `what` names the argument
// in the messages.
FigureArray AsFigures(const py::object& value, const char* what);
// Figures for writing: bool only, since a 2-D uint8 array could as well be
// meant as grey levels.
FigureArray AsBoolFigures(const py::object& value, const char* what);
RgbArray AsRgb(const py::object& value, const char* what);

// "shape (2, 3, 4)", as the messages name an array.
std::string ShapeText(const py::array& array);
// Raises ValueError: "WHAT of shape (...) is too large".
[[noreturn]] void TooLarge(const char* what, const py::array& array);

}  // namespace corvanel_python
