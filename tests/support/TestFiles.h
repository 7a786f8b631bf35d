#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("corvanel-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A committed fixture in tests/data.
inline std::string DataFile(const std::string& name) { return std::string(CORVANEL_TEST_DATA) + "/" + name; }

inline void WriteBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace detail {

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// File header and 40-byte info header of an uncompressed bottom-up file.
inline std::vector<std::uint8_t> BmpHeaders(int width, int height, int bits, std::uint32_t colours,
                                            std::uint32_t imageSize) {
    const std::uint32_t offset = 54 + 4 * colours;
    std::vector<std::uint8_t> out{'B', 'M'};
    Put32(out, offset + imageSize);  // file size
    Put32(out, 0);                   // reserved
    Put32(out, offset);              // pixel offset
    Put32(out, 40);                  // info header size
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);  // compression
    Put32(out, imageSize);
    Put32(out, 0);        // x pixels per metre
    Put32(out, 0);        // y pixels per metre
    Put32(out, colours);  // colours used
    Put32(out, 0);        // colours important
    return out;
}

// Appends rows bottom-up, each padded to a multiple of 4 bytes.
inline void PutRowsBottomUp(std::vector<std::uint8_t>& out, int height, std::size_t rowBytes,
                            const std::vector<std::uint8_t>& topDown) {
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    for (int y = height - 1; y >= 0; --y) {
        const auto row = topDown.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
        out.resize(out.size() + (stride - rowBytes), 0);
    }
}

}  // namespace detail

// A 24-bit bottom-up BMP file written by hand, independent of the product's
// writer. pixels holds width * height (blue, green, red) triples, top row
// first.
inline std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint8_t>& pixels) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const auto imageSize = static_cast<std::uint32_t>((rowBytes + 3) / 4 * 4 * height);
    auto out = detail::BmpHeaders(width, height, 24, 0, imageSize);
    detail::PutRowsBottomUp(out, height, rowBytes, pixels);
    return out;
}

// An 8-bit bottom-up BMP file: palette entries as (blue, green, red), and
// width * height indices, top row first.
inline std::vector<std::uint8_t> Bmp8(int width, int height,
                                      const std::vector<std::array<std::uint8_t, 3>>& palette,
                                      const std::vector<std::uint8_t>& indices) {
    const std::size_t rowBytes = static_cast<std::size_t>(width);
    const auto imageSize = static_cast<std::uint32_t>((rowBytes + 3) / 4 * 4 * height);
    auto out = detail::BmpHeaders(width, height, 8, static_cast<std::uint32_t>(palette.size()), imageSize);
    for (const auto& entry : palette) out.insert(out.end(), {entry[0], entry[1], entry[2], 0});
    detail::PutRowsBottomUp(out, height, rowBytes, indices);
    return out;
}

}  // namespace testing_support
