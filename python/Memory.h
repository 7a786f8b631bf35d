#pragma once

// The module's memory limit: the rule of corvanel-thin's --max-memory for
// each call. A call counts every large buffer it makes (the picture read,
// the array it returns, the engine's plane) against the limit before making
// any, and refuses with a message that names the limit and how to raise it.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvanel_python {

namespace py = pybind11;

// The module's default: at import, as corvanel-thin's (a quarter of the
// memory the process may use, at least 1 GiB); set_max_memory changes it.
std::size_t ModuleMaxMemory();
void SetModuleMaxMemory(const py::object& bytes);
// At import: the writers' raster limit from the module's default.
void StartModuleMaxMemory();

// A call's max_memory: None for the module's default, a number of bytes, or
// a size such as "4G" or "800M". ValueError or TypeError for anything else.
std::size_t MaxMemoryOf(const py::object& value);

// "needs 12 MiB, more than the limit of 8 MiB (max_memory=... or
// corvanel.set_max_memory(...) raises it)", after what the caller says.
std::string PastTheLimit(std::uint64_t need, std::size_t limit);

}  // namespace corvanel_python
