#pragma once

// The warning that corvanel.read gives for a picture file cut short, the
// command line's "cut short" warning as a Python warning.

#include <pybind11/pybind11.h>

#include <string>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"

namespace corvanel_python {

// Adds corvanel.CutShortWarning, a UserWarning, to the module.
void AddCutShortWarning(pybind11::module_& module);

// Warns with corvanel.CutShortWarning, naming the file and the rows it
// lacks, when its reader read the picture cut short; nothing otherwise.
// Needs the interpreter lock; raises where warnings are made errors.
void WarnIfCutShort(const std::string& path, const platform::TBitmap& picture,
                    platform::PictureFormat format);

}  // namespace corvanel_python
