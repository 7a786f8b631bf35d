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

// Pages given back read as zero; everything else in the block, the parts of
// pages at the range's ends included, keeps what was written, and the block
// is written again as before. Blocks from the allocator and mapped alone.
TEST(LargeMemory, PagesGivenBackReadZeroAndTheRestKeepsItsBytes) {
    struct Range {
        std::size_t from, to;
    };
    for (const std::size_t bytes : {std::size_t{100000}, 3 * kMiB + 4096, 5 * kMiB}) {
        for (const Range range : {Range{1, 4096 * 3 + 5}, Range{4096, 8192}, Range{7, 4000},
                                  Range{bytes / 3, bytes - 1}, Range{0, bytes}}) {
            SCOPED_TRACE(testing::Message()
                         << bytes << " bytes, " << range.from << " to " << range.to);
            ZeroedArray<std::uint8_t> block(bytes, Writing::Whole);
            std::fill_n(block.data(), bytes, std::uint8_t{0x5A});
            block.GiveBack(range.from, range.to);
            const auto address = [&](std::size_t i) {
                return reinterpret_cast<std::uintptr_t>(block.data() + i);
            };
            std::size_t zeroed = 0;
            for (std::size_t i = 0; i < bytes; ++i) {
                // The byte's page lies whole within the range.
                const std::uintptr_t page = address(i) & ~std::uintptr_t{4095};
                const bool given = page >= address(range.from) && page + 4096 <= address(range.to);
                ASSERT_EQ(block[i], given ? 0 : 0x5A) << "byte " << i;
                zeroed += given;
            }
            // A range of two whole pages or more gives one back at least.
            if (range.to - range.from >= 2 * 4096) {
                EXPECT_GT(zeroed, 0u);
            }
            std::fill_n(block.data(), bytes, std::uint8_t{0x33});
            EXPECT_TRUE(std::all_of(block.data(), block.data() + bytes,
                                    [](std::uint8_t b) { return b == 0x33; }));
        }
    }
}

}  // namespace
}  // namespace platform
