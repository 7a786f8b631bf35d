// Placeholder: the JPEG decoder is being written.
#include "Jpeg.h"
#include "Bitmap.h"
namespace platform {
void TJPEGImage::LoadFromFile(const std::string&) { throw Error("unimplemented"); }
void TBitmap::Assign(const TJPEGImage&) { throw Error("unimplemented"); }
}
