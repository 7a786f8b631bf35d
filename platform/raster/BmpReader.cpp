// Placeholder: the BMP reader is being written.
#include "Bitmap.h"
namespace platform {
void TBitmap::LoadFromFile(const std::string&) { throw Error("unimplemented"); }
}
