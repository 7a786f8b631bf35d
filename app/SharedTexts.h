#pragma once

// Texts that both the window and the command line show; they live with the
// engine, which both depend on.
namespace texts {

// After a load, when the picture is not a 24-bit raster.
inline constexpr char kNot24Bit[] =
    "画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．";

}  // namespace texts
