#pragma once

// The skeleton's graph, its centre lines and pruning, on NumPy arrays.

#include <pybind11/pybind11.h>

namespace corvanel_python {

// Adds prune, trace, skeleton_graph and the SkeletonGraph class.
void AddSkeletonFunctions(pybind11::module_& module);

}  // namespace corvanel_python
