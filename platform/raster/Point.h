#pragma once

#include <cstdint>

namespace platform {

// A point or offset on the screen: x to the right, y downwards.
struct TPoint {
    std::int32_t x;
    std::int32_t y;
};

}  // namespace platform
