// Choosing the raster limit from the machine's memory, and sizes as a user
// writes them.

#include "platform/system/MemoryLimit.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/raster/Bitmap.h"

namespace platform {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(MaxPixelBytesFor, IsAQuarterOfTheMemoryNeverLessThanTheDefault) {
    EXPECT_EQ(MaxPixelBytesFor(24 * kGiB), 6 * kGiB);
    EXPECT_EQ(MaxPixelBytesFor(8 * kGiB + 4), 2 * kGiB + 1);
    // Holds only while the default is at least 1 GiB, a quarter of 4 GiB, and at most the 2 GiB +
    // 1 expected above.
    EXPECT_EQ(MaxPixelBytesFor(4 * kGiB), kDefaultMaxPixelBytes);
    EXPECT_EQ(MaxPixelBytesFor(2 * kGiB), kDefaultMaxPixelBytes);
    EXPECT_EQ(MaxPixelBytesFor(0), kDefaultMaxPixelBytes);  // the system did not say
    const auto most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(MaxPixelBytesFor(most), most / 4);
}

TEST(PhysicalMemoryBytes, IsKnownHere) {
    // The floor of 64 MiB also rules out 0, which stands for an unknown size.
    EXPECT_GE(PhysicalMemoryBytes(), std::uint64_t{64} << 20);
}

TEST(ParseByteSize, TakesBytesAndBinarySuffixes) {
    // The last two rows reach the top of a 64-bit size: 2^64 - 1 itself, and (2^24 - 1) * 2^40 =
    // 2^64 - 2^40.
    const std::pair<const char*, std::size_t> good[] = {
        {"4G", 4 * kGiB},
        {"800M", std::size_t{800} << 20},
        {"800m", std::size_t{800} << 20},
        {"64k", std::size_t{64} << 10},
        {"2T", std::size_t{2} << 40},
        {"1", 1},
        {"0012", 12},
        {"18446744073709551615", std::numeric_limits<std::size_t>::max()},
        {"16777215T", std::size_t{16777215} << 40},
    };
    for (const auto& [text, bytes] : good) EXPECT_EQ(ParseByteSize(text), bytes) << text;
}

TEST(ParseByteSize, RefusesAnythingElse) {
    // Zero is refused with or without a suffix. 16777216T is 2^24 * 2^40 = 2^64, one past the
    // largest size, while the digits before the last K overflow before any scaling.
    for (const char* text :
         {"", "G", "0", "0G", "4GB", "4GiB", "4 G", " 4G", "4G ", "-1G", "+4G", "1.5G", "4X",
          "18446744073709551616", "16777216T", "99999999999999999999K"})
        EXPECT_EQ(ParseByteSize(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
}  // namespace platform
