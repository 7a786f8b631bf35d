/*
 * Keeps one working raster and fills it from a JPEG or BMP file or from another raster. The file
 * loaders put a fresh empty raster in place before they read, and Load records the size only once
 * pixels have arrived, so a failed read ends with an empty raster beside the earlier size.
 */
#include "image/Cimg.h"

#include "platform/raster/Jpeg.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/FileName.h"

using platform::AnsiCompareText;
using platform::ExtractFileExt;
using platform::TBitmap;
using platform::TJPEGImage;

bool Cimg::Load(const std::string& fileName) {
    const std::string ext = ExtractFileExt(fileName);
    try {
        if (AnsiCompareText(ext, ".jpg") == 0)
            LoadJpeg(fileName);
        else if (AnsiCompareText(ext, ".bmp") == 0)
            LoadBmp(fileName);
        else
            return false;
    } catch (...) {
        // Load reports failure only by its result; the caller decides what
        // to tell the user.
    }
    // A caught error also arrives here, and the empty raster turns it into false.
    if (!bitmap || bitmap->Empty()) return false;
    width = static_cast<std::uint32_t>(bitmap->Width());
    height = static_cast<std::uint32_t>(bitmap->Height());
    return true;
}

void Cimg::LoadJpeg(const std::string& fileName) {
    TJPEGImage jpeg;
    jpeg.SetQuantizeColours(quantizeJpegColours);
    bitmap.reset();  // the old picture goes before the new one is made
    bitmap = std::make_unique<TBitmap>();
    jpeg.LoadFromFile(fileName);
    bitmap->Assign(jpeg);
}

void Cimg::LoadBmp(const std::string& fileName) {
    bitmap.reset();  // the old picture goes before the new one is made
    bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
}

void Cimg::Assign(const TBitmap& picture) {
    // Reusing the object keeps a pointer from Bitmap() valid across Assign, whereas a file load
    // replaces the object.
    if (!bitmap) bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(picture);
    width = picture.Empty() ? 0 : static_cast<std::uint32_t>(picture.Width());
    height = picture.Empty() ? 0 : static_cast<std::uint32_t>(picture.Height());
}

bool Cimg::Is24Bit() const noexcept {
    return bitmap && bitmap->PixelFormat() == platform::pf24bit && !bitmap->Empty();
}

// Needs an existing raster; Row rules out null before calling.
void Cimg::ConvertTo24Bit() {
    *bitmap = platform::To24Bit(*bitmap);
}

void Cimg::MissingRow() {
    throw platform::Error(platform::messages::kScanLineOutOfRange,
                          platform::Reason::ScanLineOutOfRange);
}
