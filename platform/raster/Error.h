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
};

// The one exception type of the platform layer: carries the platform's
// message text, shown as it stands in the error box.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, Reason reason = Reason::Unspecified)
        : std::runtime_error(message), reason_(reason) {}

    Reason reason() const noexcept { return reason_; }

private:
    Reason reason_;
};

}  // namespace platform
