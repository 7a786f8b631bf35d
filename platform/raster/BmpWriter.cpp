// Placeholder: the BMP writer is being written.
#include "Bitmap.h"
namespace platform {
void TBitmap::SaveToFile(const std::string&) const { throw Error("unimplemented"); }
}
