/*
 * Looks up ink channels by name and greys a picture in place by its ink.
 */
#include "app/engine/Ink.h"

#include "image/Cimg.h"

namespace {

struct ChannelName {
    const char* name;
    Channel channel;
};

constexpr ChannelName kChannels[] = {
    {"blue", Channel::Blue},
    {"green", Channel::Green},
    {"red", Channel::Red},
    {"grey", Channel::Grey},
};

}  // namespace

std::optional<Channel> ChannelNamed(std::string_view name) {
    // The match is exact, case included: "Blue" finds nothing.
    for (const ChannelName& c : kChannels)
        if (name == c.name) return c.channel;
    return std::nullopt;
}

void ApplyInk(Cimg& store, const Ink& ink) {
    if (ink.IsDefault()) return;
    const auto h = static_cast<int>(store.GetHeight());
    const auto w = static_cast<int>(store.GetWidth());
    store.MakePrivate24Bit();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* pixel = store.Row(y);
        // InkLevel reads all three colours before any byte is overwritten; inverted blue 200 gives
        // 55, 55, 55.
        for (int x = 0; x < w; ++x, pixel += 3)
            pixel[0] = pixel[1] = pixel[2] = InkLevel(pixel, ink);
    }
}
