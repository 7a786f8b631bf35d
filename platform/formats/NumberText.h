#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

// The shortest text that reads back as the same number; nothing for a
// number that is not finite.
inline void AppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// The same for a float into `at` (room for 24 characters); returns the end.
// Pixel centres, the most common by far, go without the general search.
inline char* WriteNumber(char* at, float value) {
    if (!std::isfinite(value)) return at;
    const float twice = value * 2.0f;
    if (twice == std::floor(twice) && std::fabs(value) < 1e7f) {
        const float size = std::fabs(value);
        const long whole = static_cast<long>(std::floor(size));
        if (value < 0) *at++ = '-';
        at = std::to_chars(at, at + 12, whole).ptr;
        if (size != static_cast<float>(whole)) {
            *at++ = '.';
            *at++ = '5';
        }
        return at;
    }
    return std::to_chars(at, at + 24, value).ptr;
}

inline void AppendNumber(std::string& out, float value) {
    char text[24];
    out.append(text, WriteNumber(text, value));
}

}  // namespace platform
