#include "cli/MemoryNeed.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "app/engine/Thinning.h"
#include "platform/system/Error.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/Translation.h"

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max() / 4;
// A side the engine's sizes can be asked for; a larger one needs kMost.
constexpr std::uint64_t kMostSide = std::numeric_limits<int>::max() / 2;

// a * b, or kMost past it: a hostile header must not wrap round to little.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > kMost / a ? kMost : a * b;
}

// Bytes of a raster of rows padded to 4 bytes.
std::uint64_t RasterBytes(std::uint64_t width, std::uint64_t height, int bits) {
    return Times((Times(width, static_cast<std::uint64_t>(bits)) + 31) / 32 * 4, height);
}

// The depth a reader gives a file of these bits: 1, 4, 8, 24 or 32.
int ReadBits(int fileBits) {
    for (const int bits : {1, 4, 8, 24})
        if (fileBits <= bits) return bits;
    return 32;
}

std::unique_ptr<platform::MemoryBudget>& Budget() {
    static std::unique_ptr<platform::MemoryBudget> budget =
        std::make_unique<platform::MemoryBudget>(std::numeric_limits<std::size_t>::max());
    return budget;
}

std::uint64_t FileBytes(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)
               ? static_cast<std::uint64_t>(info.st_size)
               : 0;
}

}  // namespace

std::uint64_t MemoryToRun(const platform::DeclaredSize& size, const RunSteps& steps,
                          std::uint64_t inputBytes) {
    const auto w = static_cast<std::uint64_t>(size.width);
    const auto h = static_cast<std::uint64_t>(size.height);
    const int readBits = ReadBits(size.bitsPerPixel);
    const std::uint64_t read = RasterBytes(w, h, readBits);
    const bool encoded = steps.format != OutputFormat::Bmp;  // a BMP is written row by row
    std::uint64_t most = 0;
    if (steps.thin) {
        // The picture read until it is made 24-bit, then the plane, then
        // the result encoded (one bit a pixel; its buffer grows by doubling).
        const std::uint64_t plane =
            (w > kMostSide || h > kMostSide
                 ? kMost
                 : ThinningBytes(static_cast<int>(w), static_cast<int>(h))) +
            (steps.graph ? Times(w, h) : 0);
        const std::uint64_t written = encoded ? Times(w, h) / 4 : 0;
        const std::uint64_t widened = readBits == 24 ? 0 : read;
        most = RasterBytes(w, h, 24) + std::max({widened, plane, written});
    } else {
        most = read + (encoded ? Times(read, 2) : 0);
    }
    return std::min(kMost, most + inputBytes);
}

void SetRunMemory(std::size_t bytes) {
    Budget() = std::make_unique<platform::MemoryBudget>(bytes);
}

platform::MemoryBudget& RunMemory() {
    return *Budget();
}

platform::MemoryBudget::Share TakeMemoryFor(const std::string& readName, bool copied,
                                            const RunSteps& steps) {
    platform::MemoryBudget& budget = RunMemory();
    const std::optional<platform::DeclaredSize> size = platform::ReadDeclaredSize(readName);
    if (!size) return budget.Take(budget.Total());
    const bool inMemory = copied || size->format == platform::PictureFormat::Jpeg;
    const std::uint64_t need = MemoryToRun(*size, steps, inMemory ? FileBytes(readName) : 0);
    if (need > budget.Total())
        throw platform::Error(
            platform::NameInMessage(readName) + ": its picture of " + std::to_string(size->width) +
                " x " + std::to_string(size->height) + " pixels needs " + platform::MiB(need),
            platform::Reason::TooLarge);
    return budget.Take(static_cast<std::size_t>(need));
}
