#pragma once

#include <string>

#include "platform/system/QuotedName.h"
#include "platform/system/Translation.h"

// The platform's own message texts, as the user meets them: written in
// English, told in the language of the message style (the window's is
// Japanese, po/ja.po holds the translations), file names shown as the
// style says.
namespace platform::messages {

// A fixed text, translated where it is used.
struct Text {
    const char* english;

    operator std::string() const { return Translated(english); }
    friend bool operator==(const std::string& told, const Text& text) {
        return told == std::string(text);
    }
};

inline constexpr Text kScanLineOutOfRange{"scan line index out of range"};
inline constexpr Text kInvalidBitmap{"bitmap image is not valid"};
inline constexpr Text kOutOfResources{"out of system resources"};

// "cannot create file %s" with the file name.
inline std::string CannotCreateFile(const std::string& fileName) {
    return Formatted("cannot create file %s", {NameInMessage(fileName)});
}

// The same, with the system's reason after it ("No space left on device"),
// so a full disk, a permission problem and a busy file can be told apart.
inline std::string CannotCreateFile(const std::string& fileName, const std::string& why) {
    return CannotCreateFile(fileName) + ": " + why;
}

// "cannot open file %s" with the file name.
inline std::string CannotOpenFile(const std::string& fileName) {
    return Formatted("cannot open file %s", {NameInMessage(fileName)});
}

// The same with the system's reason ("Too many open files").
inline std::string CannotOpenFile(const std::string& fileName, const std::string& why) {
    return CannotOpenFile(fileName) + ": " + why;
}

// "JPEG error #%d" with libjpeg's message code.
inline std::string JpegError(int code) {
    return Formatted("JPEG error #%d", {std::to_string(code)});
}

// Our own texts for the formats the command line reads and writes besides
// BMP and JPEG. They name the file: one command may read many.
inline std::string UnknownFormat(const std::string& fileName) {
    return NameInMessage(fileName) +
           ": format not recognised (not BMP, JPEG, PNG, TIFF or PBM/PGM/PPM)";
}

// A file of a known format that its reader refuses; detail says why.
inline std::string InvalidPicture(const std::string& fileName, const std::string& format,
                                  const std::string& detail) {
    return NameInMessage(fileName) + ": not a valid " + format +
           " picture: " + PrintableText(detail);
}

// A file that another program wrote or cut while it was read.
inline std::string ChangedWhileRead(const std::string& fileName) {
    return NameInMessage(fileName) +
           ": the file changed while it was read; read it again once it is written";
}

// What the rows a picture cut short lacks were made: black, or (a BMP with
// a colour table, whose missing pixels are index 0) the table's first colour.
enum class CutShortFill { Black, FirstColour };

// A picture whose pixel data ends early, read as far as it goes, with the
// count of rows it lacks; shownName is the name as the caller shows it.
inline std::string CutShort(const std::string& shownName, int missingRows, CutShortFill fill) {
    const std::string count = std::to_string(missingRows);
    if (fill == CutShortFill::FirstColour)
        return missingRows == 1
                   ? Formatted(
                         "%s is cut short: 1 row missing, made the first colour of its "
                         "colour table",
                         {shownName})
                   : Formatted(
                         "%s is cut short: %d rows missing, made the first colour of its "
                         "colour table",
                         {shownName, count});
    return missingRows == 1
               ? Formatted("%s is cut short: 1 row missing, made black", {shownName})
               : Formatted("%s is cut short: %d rows missing, made black", {shownName, count});
}

// A writer of a black-and-white format given a picture with other colours.
inline constexpr const char kNotBlackAndWhite[] =
    "the picture has colours other than black and white; PBM holds only those";

}  // namespace platform::messages
