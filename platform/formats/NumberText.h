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
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace platform
