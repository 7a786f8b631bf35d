// The Python module corvanel: thin, binarize, read and write on NumPy arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Arrays.h"
#include "Cleaning.h"
#include "Conversions.h"
#include "CutShortWarning.h"
#include "Docstrings.h"
#include "Files.h"
#include "Interruptible.h"
#include "Memory.h"
#include "Skeletons.h"
#include "app/engine/Binarize.h"
#include "app/engine/Sauvola.h"
#include "app/engine/ThinFigures.h"
#include "app/engine/Thinning.h"
#include "platform/formats/DeclaredSize.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/MessageStyle.h"

namespace corvanel_python {
namespace {

py::object ThinArray(const py::object& image, std::optional<int> threads, bool returnPasses,
                     const py::object& maxMemory, const std::string& edgeName) {
    const Edge edge = EdgeNamed(edgeName);
    const FigureArray figures = AsFigures(image, "image");
    if (threads && *threads < 1)
        throw py::value_error("threads must be at least 1, got " + std::to_string(*threads));
    const std::size_t limit = MaxMemoryOf(maxMemory);
    const ByteGrid& grid = figures.grid;
    const std::uint64_t need = ThinFiguresBytes(grid.width, grid.height) +
                               std::uint64_t{static_cast<std::uint32_t>(grid.width)} *
                                   static_cast<std::uint32_t>(grid.height);
    if (need > limit)
        throw py::value_error("image of " + ShapeText(figures.array) + " " +
                              PastTheLimit(need, limit));
    py::array thinned(figures.array.dtype(), {grid.height, grid.width});
    auto* out = static_cast<std::uint8_t*>(thinned.mutable_data());
    const FigureBytes bytes{grid.origin, grid.width, grid.height, grid.rowStride,
                            grid.columnStride};
    const int engineThreads = threads.value_or(ThinningThreads(grid.width, grid.height));
    const KeptValue kept = figures.isBool ? KeptValue::One : KeptValue::Input;
    // A picture this small thins in a millisecond or so, whatever it holds.
    constexpr std::uint64_t kShortWorkPixels = 1 << 16;
    const bool shortWork = need <= 4 * kShortWorkPixels;
    const int passes = RunInterruptible(
        [&](ThinningProgress& progress) {
            return ThinFigures(bytes, out, kept, engineThreads, &progress, edge);
        },
        shortWork);
    if (returnPasses) return py::make_tuple(thinned, passes);
    return thinned;
}

std::uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : bytes;
}

[[noreturn]] void ReadPastTheLimit(const std::string& path, std::uint64_t width,
                                   std::uint64_t height, std::uint64_t need, std::size_t limit) {
    throw FileError(path, path + ": its picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels " + PastTheLimit(need, limit));
}

// What read takes for a picture: the picture as read, the array, and the
// file's bytes where its reader takes it whole (JPEG); checked against the
// limit from the header, before decoding, and again once the picture is
// there, before the array is made.
class ReadBudget {
public:
    ReadBudget(const std::string& path, std::size_t limit) : path_(path), limit_(limit) {
        const auto declared = platform::ReadDeclaredSize(path);
        if (!declared) return;
        if (declared->format == platform::PictureFormat::Jpeg) fileBytes_ = FileBytes(path);
        const auto w = static_cast<std::uint64_t>(declared->width);
        const auto h = static_cast<std::uint64_t>(declared->height);
        const auto bits = static_cast<std::uint64_t>(declared->bitsPerPixel);
        // Sides past what a raster can have cannot fit in any limit.
        constexpr std::uint64_t kLongestSide = std::uint64_t{1} << 31;
        if (w > kLongestSide || h > kLongestSide) ReadPastTheLimit(path, w, h, ~0ull >> 1, limit);
        Check(w, h, (w * std::min<std::uint64_t>(bits, 32) + 7) / 8 * h);
    }

    void Check(const platform::TBitmap& picture) const {
        const auto h = static_cast<std::uint64_t>(picture.Height());
        Check(static_cast<std::uint64_t>(picture.Width()), h,
              static_cast<std::uint64_t>(picture.RowBytes()) * h);
    }

private:
    void Check(std::uint64_t w, std::uint64_t h, std::uint64_t pictureBytes) const {
        const std::uint64_t need = pictureBytes + 3 * w * h + fileBytes_;
        if (need > limit_) ReadPastTheLimit(path_, w, h, need, limit_);
    }

    const std::string& path_;
    std::size_t limit_;
    std::uint64_t fileBytes_ = 0;
};

py::array_t<std::uint8_t> ReadArray(const std::filesystem::path& path,
                                    const py::object& maxMemory) {
    const std::size_t limit = MaxMemoryOf(maxMemory);
    const std::string name = path.string();
    platform::TBitmap picture;
    platform::PictureFormat format = platform::PictureFormat::Unknown;
    {
        py::gil_scoped_release release;
        // The header's word first: a small file may declare a huge picture.
        const ReadBudget budget(name, limit);
        const platform::ThreadMaxPixelBytes rasterLimit(limit);
        picture = ReadPicture(name, &format);
        budget.Check(picture);
    }
    WarnIfCutShort(name, picture, format);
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
        // makeRaster runs without the lock and so must not touch Python objects. It also runs
        // before WritePicture looks at the extension.
        WritePicture(path.string(), makeRaster());
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        TooLarge("array", array);
    }
}

// 2-D arrays are figures, other arrays colour.
void WriteArray(const std::filesystem::path& path, const py::object& array) {
    const py::array given = py::array::ensure(array);
    if (given && given.ndim() != 2 && given.ndim() != 3)
        throw py::value_error(
            "array must be an (H, W) bool array of figures or an (H, W, 3) "
            "uint8 array of colours, got " +
            ShapeText(given));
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
    // The type is taken from the object made, since calling OSError may have returned a subclass:
    // errno 2 gives FileNotFoundError. PyErr_SetObject takes its own references, so error may go
    // afterwards.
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
    StartModuleMaxMemory();
    module.def("thin", &ThinArray, py::arg("image"), py::kw_only(), py::arg("threads") = py::none(),
               py::arg("return_passes") = false, py::arg("max_memory") = py::none(),
               py::arg("edge") = "neither", docs::kThin);
    module.def("binarize", &BinarizeChoosing, py::arg("rgb"),
               py::arg("threshold") = kDefaultThreshold, py::kw_only(), py::arg("channel") = "blue",
               py::arg("invert") = false, py::arg("window") = kDefaultSauvolaWindow,
               py::arg("k") = kDefaultSauvolaK, docs::kBinarize);
    module.def("remove_small_objects", &RemoveSmallObjectsArray, py::arg("mask"),
               py::arg("min_size") = 64, docs::kRemoveSmallObjects);
    module.def("remove_small_holes", &RemoveSmallHolesArray, py::arg("mask"),
               py::arg("area_threshold") = 64, docs::kRemoveSmallHoles);
    module.def("read", &ReadArray, py::arg("path"), py::kw_only(),
               py::arg("max_memory") = py::none(), docs::kRead);
    AddCutShortWarning(module);
    module.def("set_max_memory", &SetModuleMaxMemory, py::arg("max_memory"), docs::kSetMaxMemory);
    module.def("get_max_memory", &ModuleMaxMemory, docs::kGetMaxMemory);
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
