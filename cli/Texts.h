#pragma once

// Texts of the command line that the window shows too.
namespace texts {

// After a load, when the picture is not a 24-bit raster.
inline constexpr char kNot24Bit[] =
    "画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．";

}  // namespace texts
