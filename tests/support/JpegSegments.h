#pragma once

// JPEG files taken apart and edited byte by byte, by their marker segments:
// an FF code marker, then a two-byte big-endian length that counts itself
// and the segment's data.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr std::uint8_t kSof0 = 0xC0, kSof2 = 0xC2, kSos = 0xDA, kApp14 = 0xEE;

// Frame header (SOFn) fields, as offsets from its marker.
inline constexpr std::size_t kSofHeight = 5;
inline constexpr std::size_t kSofWidth = 7;
inline constexpr std::size_t kSofFirstQuantTable = 12;
// Scan header (SOS) field: the first component's Huffman table selectors.
inline constexpr std::size_t kSosFirstTables = 6;

// Past the segment whose marker is at `marker`.
inline std::size_t SegmentEnd(const std::vector<std::uint8_t>& file, std::size_t marker) {
    return marker + 2 + (std::size_t{file[marker + 2]} << 8 | file[marker + 3]);
}

// Offset of the first marker FF code, found by walking the marker segments
// from the start of the file (table data may hold the same two bytes);
// throws, failing the test, when the header has no such marker.
inline std::size_t FindMarker(const std::vector<std::uint8_t>& file, std::uint8_t code) {
    std::size_t at = 2;  // past the start-of-image marker
    while (at + 3 < file.size() && file[at] == 0xFF) {
        if (file[at + 1] == code) return at;
        if (file[at + 1] == kSos) break;  // entropy-coded data follows
        at = SegmentEnd(file, at);
    }
    const char* digits = "0123456789ABCDEF";
    throw std::runtime_error(std::string("no marker FF ") + digits[code >> 4] + digits[code & 15]);
}

// Where the entropy-coded data that starts at `from` ends: at the first
// marker that is neither a stuffed FF 00 nor a restart marker.
inline std::size_t ScanDataEnd(const std::vector<std::uint8_t>& file, std::size_t from) {
    for (std::size_t i = from; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] != 0 && (file[i + 1] < 0xD0 || file[i + 1] > 0xD7))
            return i;
    return file.size();
}

// Writes a two-byte big-endian field.
inline void Put16BigEndian(std::vector<std::uint8_t>& file, std::size_t at, unsigned value) {
    file[at] = static_cast<std::uint8_t>(value >> 8);
    file[at + 1] = static_cast<std::uint8_t>(value);
}

// The frame header at `sof` declaring another size.
inline void SetFrameSize(std::vector<std::uint8_t>& file, std::size_t sof, unsigned width,
                         unsigned height) {
    Put16BigEndian(file, sof + kSofHeight, height);
    Put16BigEndian(file, sof + kSofWidth, width);
}

}  // namespace testing_support
