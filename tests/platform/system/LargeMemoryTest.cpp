#include "platform/system/LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Sizes on both sides of where blocks are mapped on their own and where the
// last huge page is given or left to small pages.
constexpr std::size_t kSizes[] = {
    0, 1, 4095, 4097, 2 * kMiB - 1, 2 * kMiB, 3 * kMiB - 4096, 3 * kMiB + 4096, 4 * kMiB + 10000,
};

TEST(LargeMemory, BlocksOfEverySizeAreZeroedAndWritableToTheirLastByte) {
    for (const Writing writing : {Writing::Sparse, Writing::Whole}) {
        for (const std::size_t bytes : kSizes) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, written "
                                            << (writing == Writing::Whole ? "whole" : "sparse"));
            auto* block = static_cast<std::uint8_t*>(AllocateZeroed(bytes, writing));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(std::all_of(block, block + bytes, [](std::uint8_t b) { return b == 0; }));
            std::fill_n(block, bytes, std::uint8_t{0xA5});
            if (bytes > 0) {
                EXPECT_EQ(block[bytes - 1], 0xA5);
            }
            FreeZeroed(block, bytes);
        }
    }
}

// Memory given back is zeroed again when it comes round a second time.
TEST(LargeMemory, ABlockAfterAFreedOneIsZeroed) {
    for (const std::size_t bytes : kSizes) {
        SCOPED_TRACE(bytes);
        auto* first = static_cast<std::uint8_t*>(AllocateZeroed(bytes));
        ASSERT_NE(first, nullptr);
        std::fill_n(first, bytes, std::uint8_t{0xFF});
        FreeZeroed(first, bytes);
        auto* second = static_cast<std::uint8_t*>(AllocateZeroed(bytes, Writing::Whole));
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(std::all_of(second, second + bytes, [](std::uint8_t b) { return b == 0; }));
        FreeZeroed(second, bytes);
    }
}

TEST(LargeMemory, ZeroedArrayHoldsItsCount) {
    ZeroedArray<std::uint32_t> items(3 * kMiB / 4 + 7, Writing::Whole);
    ASSERT_EQ(items.size(), 3 * kMiB / 4 + 7);
    items[items.size() - 1] = 42;
    EXPECT_EQ(items[0], 0u);
    EXPECT_EQ(items[items.size() - 1], 42u);
}

}  // namespace
}  // namespace platform
