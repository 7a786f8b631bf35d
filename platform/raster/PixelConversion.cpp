// Placeholder: the conversion is being written.
#include "PixelConversion.h"
namespace platform {
TBitmap To24Bit(const TBitmap&) { throw Error("unimplemented"); }
}
