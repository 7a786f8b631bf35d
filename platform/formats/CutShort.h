#pragma once

#include <optional>
#include <string>

#include "platform/formats/PictureFormat.h"

namespace platform {

class TBitmap;

// The warning for a picture its reader read cut short (MissingRows() above
// 0: a BMP whose pixel data ends early, a TIFF that lacks its last strips or
// rows of tiles), naming it as shownName; nothing for a whole picture. The
// command line and the Python module give the same text.
std::optional<std::string> CutShortWarning(const TBitmap& picture, PictureFormat format,
                                           const std::string& shownName);

}  // namespace platform
