#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TBitmap;

// A JPEG picture: LoadFromFile keeps the file's JPEG stream in memory and
// reads only its header; TBitmap::Assign(const TJPEGImage&) decodes it.
class TJPEGImage {
public:
    // Reads the file (a regular file, FIFO or pipe) up to the end of its JPEG
    // stream. Raises Error when the file cannot be read, its header is not
    // JPEG, or it goes on past InputByteCap() (Reason::TooLarge).
    void LoadFromFile(const std::string& fileName);

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    bool Grayscale() const noexcept { return grayscale_; }

    // For screens of 8 or fewer bits per pixel: every picture decodes to an
    // 8-bit raster of at most 236 colours. Off by default.
    void SetQuantizeColours(bool on) noexcept { quantizeColours_ = on; }
    bool QuantizeColours() const noexcept { return quantizeColours_; }

    const std::vector<std::uint8_t>& Data() const noexcept { return data_; }

private:
    std::vector<std::uint8_t> data_;
    int width_ = 0;
    int height_ = 0;
    bool grayscale_ = false;
    bool quantizeColours_ = false;
};

}  // namespace platform
