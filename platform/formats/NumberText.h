#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// Twice `size` (not negative) where it is a whole number or a half below
// 10^7, the numbers written the short way; else -1.
inline std::int64_t TwiceWholeOrHalf(float size) {
    if (!(size < 1e7f)) return -1;  // a NaN too
    const float twice = size * 2.0f;
    const auto whole = static_cast<std::int64_t>(twice);
    return static_cast<float>(whole) == twice ? whole : -1;
}

// The digits of a whole number below 10^8.
inline int DigitCount(std::uint32_t value) {
    int digits = 1;
    for (std::uint32_t power = 10; digits < 8 && value >= power; power *= 10) ++digits;
    return digits;
}

// Writes a whole number below 10^8 at `at`, two digits at a time; returns the end.
inline char* WriteWhole(char* at, std::uint32_t value) {
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
        "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
        "888990919293949596979899";
    char* const end = at + DigitCount(value);
    char* put = end;
    while (value >= 10) {
        const std::uint32_t pair = value % 100;
        value /= 100;
        *--put = kPairs[2 * pair + 1];
        *--put = kPairs[2 * pair];
    }
    if (put > at) *--put = static_cast<char>('0' + value);
    return end;
}

// The same for a float into `at` (room for 24 characters); returns the end.
// Pixel centres, the most common by far, go without the general search.
inline char* WriteNumber(char* at, float value) {
    if (!std::isfinite(value)) return at;
    const std::int64_t twice = TwiceWholeOrHalf(std::fabs(value));
    if (twice >= 0) {
        if (value < 0) *at++ = '-';
        at = WriteWhole(at, static_cast<std::uint32_t>(twice >> 1));
        if (twice & 1) {
            *at++ = '.';
            *at++ = '5';
        }
        return at;
    }
    return std::to_chars(at, at + 24, value).ptr;
}

// How many characters WriteNumber gives for `value`.
inline std::size_t NumberLength(float value) {
    if (!std::isfinite(value)) return 0;
    const std::int64_t twice = TwiceWholeOrHalf(std::fabs(value));
    if (twice >= 0) {
        const std::size_t sign = value < 0 ? 1 : 0, half = twice & 1 ? 2 : 0;
        return sign + static_cast<std::size_t>(DigitCount(static_cast<std::uint32_t>(twice >> 1))) +
               half;
    }
    char text[24];
    return static_cast<std::size_t>(std::to_chars(text, text + 24, value).ptr - text);
}

inline void AppendNumber(std::string& out, float value) {
    char text[24];
    out.append(text, WriteNumber(text, value));
}

}  // namespace platform
