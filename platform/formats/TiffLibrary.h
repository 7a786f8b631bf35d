#pragma once

// What the TIFF reader and writer share in their use of libtiff. Internal to
// platform/raster.

#include <tiffio.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The first error libtiff reports on a file, for the error raised after the
// call that failed; warnings are dropped. Nothing reaches the standard error.
struct TiffMessages {
    std::array<char, 512> first{};

    std::string Text() const { return first[0] != 0 ? first.data() : "unreadable"; }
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
