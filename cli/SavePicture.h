#pragma once

#include <string>

#include "cli/StandardStream.h"
#include "platform/formats/OutputFormat.h"

namespace platform {
class TBitmap;
}

// Writes the picture in the format to the file, or to standard output for
// "-"; every file through SafeSave, so an existing one is replaced only by
// a whole new one. Raises platform::Error: CannotCreate for the file, or
// NotBlackAndWhite for a PBM of a picture with other colours, before
// anything is touched.
void SavePicture(const platform::TBitmap& picture, OutputFormat format, const std::string& output);

// How messages name an output: "standard output" for "-".
std::string OutputName(const std::string& output);
