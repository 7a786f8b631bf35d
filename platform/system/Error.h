#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Why the platform layer refused something. The message is what the user
// sees; the reason lets a test tell one refusal from another even where the
// caller swallows the error (the image store's Load does).
enum class Reason {
    Unspecified,
    ScanLineOutOfRange,
    CannotOpen,
    CannotCreate,
    CannotWrite,
    TooLarge,
    // BMP reader
    ShortFileHeader,
    BadSignature,
    ShortInfoHeader,
    BadHeaderSize,
    BadPlanes,
    BadSize,
    BadBitCount,
    BadCompression,
    ShortMasks,
    BadColourCount,
    ShortColourTable,
    // JPEG decoder
    Jpeg,
    // Reading by content, and the PNG, TIFF and Netpbm codecs
    UnknownFormat,
    BadMaxval,
    BadSample,
    ShortPixelData,
    Png,
    Tiff,
    NotBlackAndWhite,
    // A file written or cut while it was read
    Changed,
};

// The one exception type of the platform layer: carries the platform's
// message text, shown as it stands in the error box, and, where the system
// refused something, its error number.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, Reason reason = Reason::Unspecified,
                   int systemError = 0)
        : std::runtime_error(message), reason_(reason), systemError_(systemError) {}

    Reason reason() const noexcept { return reason_; }
    // The errno value behind the refusal; 0 when the system had no part in it.
    int systemError() const noexcept { return systemError_; }

private:
    Reason reason_;
    int systemError_;
};

}  // namespace platform
