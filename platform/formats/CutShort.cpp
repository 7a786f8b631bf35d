#include "platform/formats/CutShort.h"

#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/system/Messages.h"

namespace platform {
namespace {

// The TIFF reader makes the missing rows black; the BMP reader leaves their
// bytes 0, which is black except in a colour table whose first entry is not.
messages::CutShortFill FillOf(const TBitmap& picture, PictureFormat format) {
    const std::vector<TRGBQuad>& table = picture.ColourTable();
    const bool firstNotBlack =
        !table.empty() && (table[0].red != 0 || table[0].green != 0 || table[0].blue != 0);
    return format == PictureFormat::Bmp && firstNotBlack ? messages::CutShortFill::FirstColour
                                                         : messages::CutShortFill::Black;
}

}  // namespace

std::optional<std::string> CutShortWarning(const TBitmap& picture, PictureFormat format,
                                           const std::string& shownName) {
    const int missing = picture.MissingRows();
    if (missing <= 0) return std::nullopt;
    return messages::CutShort(shownName, missing, FillOf(picture, format));
}

}  // namespace platform
