#pragma once

#include <string>

// The platform's own message texts, as the user meets them.
namespace platform::messages {

inline constexpr const char kScanLineOutOfRange[] = "スキャンライン のインデックスが範囲を越えました";
inline constexpr const char kInvalidBitmap[] = "ビットマップ イメージは有効ではありません";
inline constexpr const char kOutOfResources[] = "リソースが不足しています";

// "ファイル %s を作成できません" with the file name.
inline std::string CannotCreateFile(const std::string& fileName) {
    return "ファイル " + fileName + " を作成できません";
}

// "ファイル %s を開けません" with the file name.
inline std::string CannotOpenFile(const std::string& fileName) {
    return "ファイル " + fileName + " を開けません";
}

// "JPEG エラー #%d" with libjpeg's message code.
inline std::string JpegError(int code) { return "JPEG エラー #" + std::to_string(code); }

}  // namespace platform::messages
