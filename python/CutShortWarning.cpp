/*
 * Creates the module's own warning class and issues it when a picture was read cut short. The
 * class is looked up by name at each warning, so it must have been added by then.
 */
#include "CutShortWarning.h"

#include <optional>

#include "Docstrings.h"
#include "platform/formats/CutShort.h"
#include "platform/system/Translation.h"

namespace corvanel_python {

namespace py = pybind11;

void AddCutShortWarning(py::module_& module) {
    PyObject* warning = PyErr_NewExceptionWithDoc(
        "corvanel.CutShortWarning", docs::kCutShortWarning, PyExc_UserWarning, nullptr);
    if (warning == nullptr) throw py::error_already_set();
    // Takes over the one reference the creation returned, so it is released with the object.
    module.add_object("CutShortWarning", py::reinterpret_steal<py::object>(warning));
}

void WarnIfCutShort(const std::string& path, const platform::TBitmap& picture,
                    platform::PictureFormat format) {
    const std::optional<std::string> text =
        platform::CutShortWarning(picture, format, platform::NameInMessage(path));
    if (!text) return;
    const py::object category = py::module_::import("corvanel").attr("CutShortWarning");
    // Level 1: the warning points at the caller's line that called read.
    if (PyErr_WarnEx(category.ptr(), text->c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace corvanel_python
