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

inline void AppendNumber(std::string& out, float value) {
    if (!std::isfinite(value)) return;
    // Pixel centres, the most common by far, without the general search.
    const float twice = value * 2.0f;
    if (twice == std::floor(twice) && std::fabs(value) < 1e7f) {
        const long whole = static_cast<long>(std::floor(std::fabs(value)));
        const bool half = std::fabs(value) != static_cast<float>(whole);
        if (value < 0) out += '-';
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, whole);
        out.append(text, result.ptr);
        if (half) out += ".5";
        return;
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace platform
