#pragma once

// The expected pixels of a fixture, as Pillow or djpeg wrote them beside it:
// a binary PPM (P6) or PGM (P5) file with maxval 255.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace testing_support {

struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;                   // 3 for red, green, blue; 1 for grey
    std::vector<std::uint8_t> samples;  // top row first
};

// Nothing when the file is not such a file or its samples do not fill the
// picture exactly.
inline std::optional<Pnm> ReadPnm(const std::string& fileName) {
    const std::vector<std::uint8_t> bytes = ReadBytes(fileName);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxval = 0;
    Pnm pnm;
    in >> magic >> pnm.width >> pnm.height >> maxval;
    in.get();  // the single whitespace before the samples
    if (!in || (magic != "P5" && magic != "P6") || maxval != 255 || pnm.width <= 0 ||
        pnm.height <= 0)
        return std::nullopt;
    pnm.channels = magic == "P6" ? 3 : 1;
    pnm.samples.assign(bytes.begin() + in.tellg(), bytes.end());
    if (pnm.samples.size() != static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels)
        return std::nullopt;
    return pnm;
}

}  // namespace testing_support
