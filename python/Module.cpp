// The Python module corvanel: thin, binarize, read and write on NumPy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Arrays.h"
#include "Conversions.h"
#include "Docstrings.h"
#include "Files.h"
#include "Skeletons.h"
#include "app/engine/Binarize.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "platform/system/MessageStyle.h"

namespace corvanel_python {
namespace {

// Past the raster limit, or more memory than the system gives.
[[noreturn]] void TooLarge(const char* what, const py::array& array) {
    throw py::value_error(std::string(what) + " of " + ShapeText(array) + " is too large");
}

py::object ThinArray(const py::object& image, std::optional<int> threads, bool returnPasses) {
    const FigureArray figures = AsFigures(image, "image");
    if (threads && *threads < 1)
        throw py::value_error("threads must be at least 1, got " + std::to_string(*threads));
    const ByteGrid& grid = figures.grid;
    py::array thinned(figures.array.dtype(), {grid.height, grid.width});
    auto* out = static_cast<std::uint8_t*>(thinned.mutable_data());
    int passes = 0;
    try {
        py::gil_scoped_release release;
        Cimg store;
        store.Assign(FiguresToRaster(grid));
        passes = ::Thin(store, grid.width, grid.height,
                        threads.value_or(ThinningThreads(grid.width, grid.height)));
        FiguresFromRaster(*store.Bitmap(), grid, figures.isBool, out);
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        TooLarge("image", figures.array);
    }
    if (returnPasses) return py::make_tuple(thinned, passes);
    return thinned;
}

py::array_t<bool> BinarizeArray(const py::object& rgb, int threshold) {
    const RgbArray picture = AsRgb(rgb, "rgb");
    py::array_t<bool> figures({picture.grid.height, picture.grid.width});
    auto* out = reinterpret_cast<std::uint8_t*>(figures.mutable_data());
    static_assert(sizeof(bool) == 1, "NumPy's bool is one byte");
    py::gil_scoped_release release;
    BinarizeRgb(picture.grid, threshold, out);
    return figures;
}

py::array_t<std::uint8_t> ReadArray(const std::filesystem::path& path) {
    platform::TBitmap picture;
    {
        py::gil_scoped_release release;
        picture = ReadPicture(path.string());
    }
    py::array_t<std::uint8_t> rgb({picture.Height(), picture.Width(), 3});
    std::uint8_t* out = rgb.mutable_data();
    py::gil_scoped_release release;
    RgbFromRaster(picture, out);
    return rgb;
}

// Raises ValueError for a picture past the raster limit or the format's.
template <typename MakeRaster>
void WriteRaster(const std::filesystem::path& path, const py::array& array, MakeRaster makeRaster) {
    try {
        py::gil_scoped_release release;
        WritePicture(path.string(), makeRaster());
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        TooLarge("array", array);
    }
}

// 2-D arrays are figures, other arrays colour.
void WriteArray(const std::filesystem::path& path, const py::object& array) {
    const py::array given = py::array::ensure(array);
    if (given && given.ndim() == 2) {
        const FigureArray mask = AsBoolFigures(given, "array");
        WriteRaster(path, mask.array, [&] { return FiguresToRaster(mask.grid); });
    } else {
        const RgbArray rgb = AsRgb(array, "array");
        WriteRaster(path, rgb.array, [&] { return RgbToRaster(rgb.grid); });
    }
}

// OSError(errno, strerror, filename) makes Python pick FileNotFoundError
// and its kin; without an errno, an OSError whose message names the file.
void RaiseFileError(const FileError& e) {
    const auto osError = py::reinterpret_borrow<py::object>(PyExc_OSError);
    const py::object error =
        e.systemError() != 0 ? osError(e.systemError(), e.what(), e.path()) : osError(e.what());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace
}  // namespace corvanel_python

PYBIND11_MODULE(corvanel, module) {
    namespace py = pybind11;
    using namespace corvanel_python;
    // Messages in the user's language (English, or Japanese by the locale);
    // paths as given, as Python's own OSError messages show them.
    platform::SetMessageStyle({platform::LanguageOfEnvironment(), false});

    // The docstrings carry their own signatures, in the form inspect reads.
    py::options options;
    options.disable_function_signatures();

    module.doc() = docs::kModule;
    module.attr("__version__") = CORVANEL_VERSION;
    module.def("thin", &ThinArray, py::arg("image"), py::kw_only(), py::arg("threads") = py::none(),
               py::arg("return_passes") = false, docs::kThin);
    module.def("binarize", &BinarizeArray, py::arg("rgb"), py::arg("threshold") = kDefaultThreshold,
               docs::kBinarize);
    module.def("read", &ReadArray, py::arg("path"), docs::kRead);
    module.def("write", &WriteArray, py::arg("path"), py::arg("array"), docs::kWrite);
    AddSkeletonFunctions(module);

    // pybind11's translators take the pointer by value.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_local_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const FileError& e) {
            RaiseFileError(e);
        }
    });
}
