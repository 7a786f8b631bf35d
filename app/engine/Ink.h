#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class Cimg;

// Which of a pixel's colours the figures are told by, before any threshold.
enum class Channel { Blue, Green, Red, Grey };

// The channel a name says ("blue", "green", "red", "grey"), for every front
// end; nothing for any other name.
std::optional<Channel> ChannelNamed(std::string_view name);

// The ink: a channel, and whether the figures are its light pixels rather
// than its dark ones. The default is the window's rule: the blue byte, dark
// figures.
struct Ink {
    Channel channel = Channel::Blue;
    bool invert = false;

    bool IsDefault() const { return channel == Channel::Blue && !invert; }
};

// Grey is the luma 0.299 R + 0.587 G + 0.114 B, rounded half up.
inline std::uint8_t Luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

// The level of one pixel (blue, green, red bytes) under the ink: its channel,
// or 255 minus it when the figures are light, so that the figures are always
// the low levels.
inline std::uint8_t InkLevel(const std::uint8_t* bgr, const Ink& ink) {
    std::uint8_t level = 0;
    switch (ink.channel) {
        case Channel::Blue:
            level = bgr[0];
            break;
        case Channel::Green:
            level = bgr[1];
            break;
        case Channel::Red:
            level = bgr[2];
            break;
        case Channel::Grey:
            level = Luma(bgr[2], bgr[1], bgr[0]);
            break;
    }
    return ink.invert ? static_cast<std::uint8_t>(255 - level) : level;
}

// Makes every pixel inside the store's recorded size grey at its ink level,
// in all three bytes, so that the thresholds (which read the blue byte) see
// the ink. The default ink leaves the store alone.
void ApplyInk(Cimg& store, const Ink& ink);
