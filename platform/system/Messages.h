#pragma once

#include <string>

// The platform's own message texts, as the user meets them.
namespace platform::messages {

inline constexpr const char kScanLineOutOfRange[] =
    "スキャンライン のインデックスが範囲を越えました";
inline constexpr const char kInvalidBitmap[] = "ビットマップ イメージは有効ではありません";
inline constexpr const char kOutOfResources[] = "リソースが不足しています";

// "ファイル %s を作成できません" with the file name.
inline std::string CannotCreateFile(const std::string& fileName) {
    return "ファイル " + fileName + " を作成できません";
}

// The same, with the system's reason after it ("No space left on device"),
// so a full disk, a permission problem and a busy file can be told apart.
inline std::string CannotCreateFile(const std::string& fileName, const std::string& why) {
    return CannotCreateFile(fileName) + ": " + why;
}

// "ファイル %s を開けません" with the file name.
inline std::string CannotOpenFile(const std::string& fileName) {
    return "ファイル " + fileName + " を開けません";
}

// "JPEG エラー #%d" with libjpeg's message code.
inline std::string JpegError(int code) {
    return "JPEG エラー #" + std::to_string(code);
}

// Our own texts for the formats the command line reads and writes besides
// BMP and JPEG. They name the file: one command may read many.
inline std::string UnknownFormat(const std::string& fileName) {
    return fileName + ": format not recognised (not BMP, JPEG, PNG, TIFF or PBM/PGM/PPM)";
}

// A file of a known format that its reader refuses; detail says why.
inline std::string InvalidPicture(const std::string& fileName, const std::string& format,
                                  const std::string& detail) {
    return fileName + ": not a valid " + format + " picture: " + detail;
}

// A file that another program wrote or cut while it was read.
inline std::string ChangedWhileRead(const std::string& fileName) {
    return fileName + ": the file changed while it was read; read it again once it is written";
}

// A writer of a black-and-white format given a picture with other colours.
inline constexpr const char kNotBlackAndWhite[] =
    "the picture has colours other than black and white; PBM holds only those";

}  // namespace platform::messages
