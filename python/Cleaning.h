#pragma once

// The module's binarisation with a choice of ink and threshold, and the
// clean-up of figures before thinning.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "app/engine/Thinning.h"

namespace corvanel_python {

namespace py = pybind11;

py::array_t<bool> BinarizeChoosing(const py::object& rgb, const py::object& threshold,
                                   const std::string& channel, bool invert, int window, double k);
py::array_t<bool> RemoveSmallObjectsArray(const py::object& mask, std::int64_t minSize);
py::array_t<bool> RemoveSmallHolesArray(const py::object& mask, std::int64_t areaThreshold);

// "neither" or "white"; ValueError for anything else.
Edge EdgeNamed(const std::string& name);

}  // namespace corvanel_python
