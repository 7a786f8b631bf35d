// EncodePbm: a black-and-white picture as a raw PBM file (P4), the form
// vectorisers such as potrace read.

#include <string>

#include "platform/formats/PictureKind.h"
#include "platform/formats/Pnm.h"
#include "platform/raster/Bitmap.h"

namespace platform {

std::vector<std::uint8_t> EncodePbm(const TBitmap& bitmap) {
    if (bitmap.Empty()) throw Error("the picture is empty", Reason::BadSize);
    if (!IsBlackAndWhite(bitmap))
        throw Error(messages::kNotBlackAndWhite, Reason::NotBlackAndWhite);

    // Magic number, width, height, and the single whitespace before the rows.
    const std::string header =
        "P4\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n";
    SampleRows rows(bitmap, SampleLayout::Bits, /*blackIsOne=*/true);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.reserve(header.size() + rows.RowBytes() * static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = rows.Row(y);
        file.insert(file.end(), row, row + rows.RowBytes());
    }
    return file;
}

}  // namespace platform
