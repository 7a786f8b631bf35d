#pragma once

// The window's Japanese texts. The captions of the window and its buttons
// live with the rest of the stored layout, in MainWindow.ui.
namespace texts {

// After a load, when the picture is not a 24-bit raster.
inline constexpr char kNot24Bit[] =
    "画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．";

// Both file dialogs: one entry, description and pattern.
inline constexpr char kBitmapFilter[] = "ビットマップ|*.bmp";

// Save, when there is no picture to write.
inline constexpr char kNothingToSave[] = "保存する画像がありません";

// The box that shows a long thinning (its caption is the application's
// title): its line of text, its button, and the text on its bar, which fills
// with the rows of one pass at a time and names the pass (%1).
inline constexpr char kThinning[] = "細線化しています…";
inline constexpr char kCancel[] = "キャンセル";
inline constexpr char kThinningPass[] = "第%1パス";

}  // namespace texts
