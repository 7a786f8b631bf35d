#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/Cimg.h"
#include "support/BmpBuilder.h"
#include "support/TestFiles.h"

namespace testing_support {

// A grey picture written as text, one character per pixel:
// '#' black 0, '.' white 255, 'm' marked 128, 'g' a grey of 77.
struct TextPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> values;  // top row first

    static TextPicture FromRows(const std::vector<std::string>& rows) {
        TextPicture picture;
        picture.height = static_cast<int>(rows.size());
        picture.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
        for (const auto& row : rows) {
            if (static_cast<int>(row.size()) != picture.width)
                throw std::invalid_argument("ragged picture");
            for (const char c : row) picture.values.push_back(ValueOf(c));
        }
        return picture;
    }

    static std::uint8_t ValueOf(char c) {
        switch (c) {
            case '#':
                return 0;
            case '.':
                return 255;
            case 'm':
                return 128;
            case 'g':
                return 77;
        }
        throw std::invalid_argument(std::string("unknown pixel ") + c);
    }

    // Blue, green, red triples, each byte the grey value.
    std::vector<std::uint8_t> Bgr() const {
        std::vector<std::uint8_t> out;
        out.reserve(values.size() * 3);
        for (const auto v : values) out.insert(out.end(), {v, v, v});
        return out;
    }
};

// Reads back a store's red bytes as text, for readable failures.
inline std::vector<std::string> RowsOf(Cimg& store) {
    std::vector<std::string> rows;
    for (std::uint32_t y = 0; y < store.GetHeight(); ++y) {
        std::string row;
        for (std::uint32_t x = 0; x < store.GetWidth(); ++x) {
            switch (const auto v = store.GetR(static_cast<int>(x), static_cast<int>(y))) {
                case 0:
                    row += '#';
                    break;
                case 255:
                    row += '.';
                    break;
                case 128:
                    row += 'm';
                    break;
                default:
                    row += v == 77 ? 'g' : '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Loads a 24-bit picture of given triples into the store through a file.
inline void LoadBgr(Cimg& store, const TempDir& dir, int width, int height,
                    const std::vector<std::uint8_t>& bgr) {
    const std::string file = dir.File("picture.bmp");
    WriteBytes(file, Bmp24(width, height, bgr));
    if (!store.Load(file)) throw std::runtime_error("fixture did not load");
}

inline void LoadPicture(Cimg& store, const TempDir& dir, const TextPicture& picture) {
    LoadBgr(store, dir, picture.width, picture.height, picture.Bgr());
}

}  // namespace testing_support
