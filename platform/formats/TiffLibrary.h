#pragma once

// What the TIFF reader and writer share in their use of libtiff. Internal to
// platform/raster.

#include <tiffio.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The errors libtiff reports on a file, for the error raised after a call
// that failed or reported one: the first since Clear(), the call's own
// reason (an error reported by an earlier call that went on is not it).
// Warnings are dropped. Nothing reaches the standard error.
struct TiffMessages {
    std::array<char, 512> first{};

    void Clear() noexcept { first[0] = 0; }
    bool Reported() const noexcept { return first[0] != 0; }
    // The first error, or `otherwise` when libtiff gave none.
    std::string Text(const std::string& otherwise = "unreadable") const {
        return Reported() ? first.data() : otherwise;
    }
};

// Options for opening a file: the handlers that fill `sink`, and no
// single allocation of the library above maxAllocation bytes.
class TiffOptions {
public:
    TiffOptions(TiffMessages& sink, std::size_t maxAllocation);
    ~TiffOptions() { TIFFOpenOptionsFree(options_); }
    TiffOptions(const TiffOptions&) = delete;
    TiffOptions& operator=(const TiffOptions&) = delete;

    TIFFOpenOptions* get() const noexcept { return options_; }

private:
    TIFFOpenOptions* options_;
};

struct TiffClose {
    void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

}  // namespace platform
