/*
 * Turns an object passed from Python into a NumPy array whose dtype, dimensions and size have been
 * checked, paired with a grid that points into its memory. The two figure functions share one
 * checker and differ only in whether uint8 is let through; the RGB one runs the same steps for
 * three dimensions. The dtype is judged first, then the dimensions, then the size. The size check
 * and the grid index axes 0 and 1, so neither may run before the dimensions are known.
 */
#include "Arrays.h"

#include <climits>
#include <string_view>

namespace corvanel_python {
namespace {

py::array AsArray(const py::object& value, const char* what) {
    // On failure ensure gives an empty handle and clears NumPy's own error, so the test below can
    // raise one that names the argument.
    py::array array = py::array::ensure(value);
    if (!array)
        throw py::type_error(std::string(what) + " must be a NumPy array or convertible to one");
    return array;
}

std::string DtypeText(const py::array& array) {
    return py::str(array.dtype()).cast<std::string>();
}

bool IsBool(const py::array& array) {
    return array.dtype().kind() == 'b';
}
bool IsUint8(const py::array& array) {
    return array.dtype().kind() == 'u' && array.itemsize() == 1;
}

// The engine's rasters count pixels in int.
void CheckSize(const py::array& array, const char* what) {
    if (array.size() == 0)
        throw py::value_error(std::string(what) + " is empty: " + ShapeText(array));
    // The casts to int in GridOf rely on this; a third axis needs no test, since AsRgb has already
    // made sure it is 3.
    for (int axis = 0; axis < 2; ++axis)
        if (array.shape(axis) > INT_MAX) TooLarge(what, array);
}

ByteGrid GridOf(const py::array& array) {
    ByteGrid grid;
    // Borrowed: valid only while the array lives, which is why the results carry both.
    grid.origin = static_cast<const std::uint8_t*>(array.data());
    grid.height = static_cast<int>(array.shape(0));
    grid.width = static_cast<int>(array.shape(1));
    grid.rowStride = array.strides(0);
    grid.columnStride = array.strides(1);
    grid.channelStride = array.ndim() == 3 ? array.strides(2) : 0;
    return grid;
}

FigureArray Figures(const py::object& value, const char* what, bool boolOnly) {
    py::array array = AsArray(value, what);
    const bool isBool = IsBool(array);
    // Integers and floats get the != 0 hint, so a refused uint8 mask gets it too; complex or text
    // arrays do not.
    const bool numeric =
        std::string_view("iuf").find(array.dtype().kind()) != std::string_view::npos;
    const std::string fix =
        numeric ? std::string(" (") + what + " != 0 makes a bool array of it)" : "";
    if (boolOnly && !isBool)
        throw py::type_error(std::string(what) + " of 2 dimensions must be of dtype bool, got " +
                             DtypeText(array) + fix);
    if (!isBool && !IsUint8(array))
        throw py::type_error(std::string(what) + " must be of dtype bool or uint8, got " +
                             DtypeText(array) + fix);
    if (array.ndim() != 2)
        throw py::value_error(std::string(what) + " must be a 2-D array, got " + ShapeText(array));
    CheckSize(array, what);
    return {array, GridOf(array), isBool};
}

}  // namespace

std::string ShapeText(const py::array& array) {
    return "shape " + py::str(array.attr("shape")).cast<std::string>();
}

void TooLarge(const char* what, const py::array& array) {
    throw py::value_error(std::string(what) + " of " + ShapeText(array) + " is too large");
}

FigureArray AsFigures(const py::object& value, const char* what) {
    return Figures(value, what, false);
}
FigureArray AsBoolFigures(const py::object& value, const char* what) {
    return Figures(value, what, true);
}

RgbArray AsRgb(const py::object& value, const char* what) {
    py::array array = AsArray(value, what);
    if (!IsUint8(array))
        throw py::type_error(std::string(what) + " must be of dtype uint8, got " +
                             DtypeText(array));
    // The count of axes comes first, as a 2-D array has no axis 2 to ask for.
    if (array.ndim() != 3 || array.shape(2) != 3)
        throw py::value_error(std::string(what) +
                              " must be an H x W x 3 array (red, green, blue), got " +
                              ShapeText(array));
    CheckSize(array, what);
    return {array, GridOf(array)};
}

}  // namespace corvanel_python
