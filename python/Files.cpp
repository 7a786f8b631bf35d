#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <pybind11/pybind11.h>

#include "platform/formats/OutputFormat.h"
#include "platform/formats/PictureFormat.h"
#include "platform/formats/Png.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Tiff.h"
#include "platform/system/FileName.h"
#include "platform/system/SafeSave.h"

namespace corvanel_python {
namespace {

using platform::Reason;
using platform::TBitmap;

// The system's text for errno, from a call that other threads may make at
// the same time (the module reads and writes with the interpreter lock
// released).
FileError SystemError(const std::string& path, int systemError) {
    return FileError(path, std::system_category().message(systemError), systemError);
}

// The readers say only that a file could not be opened, without errno; the
// system tells the commonest reasons again (no such file, no permission, a
// folder). 0 when it tells none.
int WhyCannotOpen(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat info {};
    const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    return folder ? EISDIR : 0;
}

// Why a file that opened could not be read, after the file's name.
std::string WhyNotRead(const std::string& path, const platform::Error& e) {
    if (e.reason() == Reason::TooLarge)
        return "too large: its picture would take more memory than Corvanel allows";
    if (e.reason() == Reason::CannotOpen)
        return "cannot be read (not a regular file, or a read error)";
    // Content of no known format and the PNG, TIFF and Netpbm readers' own
    // accounts already start with the name; the BMP and JPEG readers say
    // why in the window's words, which follow the format.
    const std::string_view message = e.what();
    const std::string named = path + ": ";
    if (message.starts_with(named)) return std::string(message.substr(named.size()));
    try {
        return std::string("not a valid ") +
               platform::PictureFormatName(platform::PictureFormatOfFile(path)) +
               " picture: " + std::string(message);
    } catch (const platform::Error&) {
        return "not a valid picture: " + std::string(message);
    }
}

[[noreturn]] void CannotRead(const std::string& path, const platform::Error& e) {
    int systemError = e.systemError();
    if (systemError == 0 && e.reason() == Reason::CannotOpen) systemError = WhyCannotOpen(path);
    if (systemError != 0) throw SystemError(path, systemError);
    throw FileError(path, path + ": " + WhyNotRead(path, e));
}

// Each writer puts its file on the disk through SafeSave.
using Save = void (*)(const std::string& path, const TBitmap& picture);

void SaveBmp(const std::string& path, const TBitmap& picture) {
    picture.SaveToFile(path);
}

template <std::vector<std::uint8_t> (*Encode)(const TBitmap&)>
void SaveEncoded(const std::string& path, const TBitmap& picture) {
    platform::SaveFile(path, Encode(picture));
}

// The writer of each format of the table in platform/formats.
Save WriterOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::Png:
            return SaveEncoded<platform::EncodePng>;
        case OutputFormat::Pbm:
            return SaveEncoded<platform::EncodePbm>;
        case OutputFormat::Tiff:
            return SaveEncoded<platform::EncodeTiff>;
        case OutputFormat::Bmp:
        case OutputFormat::Svg:  // refused by WriterFor: centre lines are traced, not written
        case OutputFormat::Dxf:
        case OutputFormat::GeoJson:
            break;
    }
    return SaveBmp;
}

// Unlike the command line, which writes BMP under any other name, the
// module asks for a name that says the format.
Save WriterFor(const std::string& path) {
    const std::optional<OutputFormat> format = OutputFormatOfExtension(path);
    if (!format || IsVectorFormat(*format))
        throw pybind11::value_error("cannot write " + path + ": the name must end in one of " +
                                    PictureExtensions());
    return WriterOf(*format);
}

}  // namespace

TBitmap ReadPicture(const std::string& path, platform::PictureFormat* format) {
    TBitmap picture;
    try {
        const platform::PictureFormat read = platform::LoadPictureByContent(path, picture);
        if (format != nullptr) *format = read;
    } catch (const platform::Error& e) {
        CannotRead(path, e);
    }
    return picture;
}

void WritePicture(const std::string& path, const TBitmap& picture) {
    const Save save = WriterFor(path);
    try {
        // A missing folder fails before the encoding, which may be long.
        platform::CheckSaveFolder(path);
        save(path, picture);
    } catch (const platform::Error& e) {
        if (e.reason() == Reason::TooLarge) throw;
        if (e.reason() == Reason::NotBlackAndWhite)
            throw pybind11::value_error("cannot write " + path +
                                        ": a .pbm file holds only black and white, and the "
                                        "array has other colours");
        if (e.systemError() != 0) throw SystemError(path, e.systemError());
        throw FileError(path, "cannot write " + path + ": the file cannot be created or written");
    }
}

}  // namespace corvanel_python
