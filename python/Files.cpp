#include "Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <pybind11/pybind11.h>

#include "image/Cimg.h"
#include "platform/raster/FileName.h"

namespace corvanel_python {
namespace {

bool HasExtension(const std::string& path, const char* ext) {
    return platform::AnsiCompareText(platform::ExtractFileExt(path), ext) == 0;
}

// The system's text for errno, from a call that other threads may make at
// the same time (the module reads with the interpreter lock released).
FileError SystemError(const std::string& path, int systemError) {
    return FileError(path, std::system_category().message(systemError), systemError);
}

// The image store tells only that a load failed; the system tells the
// commonest reasons (no such file, no permission, a folder).
[[noreturn]] void CannotRead(const std::string& path) {
    if (!HasExtension(path, ".bmp") && !HasExtension(path, ".jpg"))
        throw FileError(path, "cannot read " + path + ": only .bmp and .jpg files are read");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SystemError(path, errno);
    ::close(fd);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw SystemError(path, EISDIR);
    throw FileError(path, "cannot read " + path + ": not a picture Corvanel can read");
}

}  // namespace

platform::TBitmap ReadPicture(const std::string& path) {
    Cimg store;
    if (!store.Load(path)) CannotRead(path);
    store.Row(0);  // makes the store's raster 24-bit
    return *store.Bitmap();
}

void WritePicture(const std::string& path, const platform::TBitmap& picture) {
    if (!HasExtension(path, ".bmp"))
        throw pybind11::value_error("cannot write " + path + ": only .bmp files are written");
    try {
        picture.SaveToFile(path);
    } catch (const platform::Error& e) {
        if (e.reason() == platform::Reason::TooLarge) throw;
        throw FileError(path, "cannot write " + path + ": the file cannot be created or written");
    }
}

}  // namespace corvanel_python
