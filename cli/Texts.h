#pragma once

#include "platform/system/Messages.h"

// Texts of the command line that the window shows too, in Japanese there;
// here in the user's language (po/ja.po).
namespace texts {

// After a load, when the picture is not a 24-bit raster.
inline constexpr platform::messages::Text kNot24Bit{
    "the picture is not a 24-bit bitmap; it may not be processed correctly"};

}  // namespace texts
