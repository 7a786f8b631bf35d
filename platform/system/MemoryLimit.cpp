/*
 * Keeps the limit on pixel memory in two places, a process-wide atomic and a per-thread override
 * that MaxPixelBytes looks at first. The rest works out values for it: DefaultMaxMemory derives
 * one from the usable memory, and ParseByteSize reads one from text.
 */
#include "platform/system/MemoryLimit.h"

#include "platform/system/CgroupMemory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace platform {
namespace {
std::atomic<std::size_t> maxPixelBytes{kDefaultMaxPixelBytes};
thread_local std::size_t threadMaxPixelBytes = 0;  // 0: the program's
}  // namespace

std::size_t MaxPixelBytes() noexcept {
    if (threadMaxPixelBytes != 0) return threadMaxPixelBytes;
    return maxPixelBytes.load(std::memory_order_relaxed);
}

// Keeps the value found, so nested objects restore each other's limits when destroyed in reverse
// order on the same thread. Passing 0 makes the thread follow the program's limit.
ThreadMaxPixelBytes::ThreadMaxPixelBytes(std::size_t bytes) noexcept : saved_(threadMaxPixelBytes) {
    threadMaxPixelBytes = bytes;
}
ThreadMaxPixelBytes::~ThreadMaxPixelBytes() {
    threadMaxPixelBytes = saved_;
}

std::size_t DefaultMaxMemory() {
    // A group's limit may be below the floor: half of it is the most then.
    const std::uint64_t usable = UsableMemoryBytes();
    const std::size_t share = MaxPixelBytesFor(usable);
    // Half of 0 would be a limit of 0; the share, here the 1 GiB floor, stands instead.
    if (usable == 0) return share;
    // With 16 GiB usable the quarter, 4 GiB, is below the half and is kept; with 1 GiB the floor
    // gives 1 GiB and the half cuts it to 512 MiB.
    return static_cast<std::size_t>(std::min<std::uint64_t>(share, usable / 2));
}
void SetMaxPixelBytes(std::size_t bytes) noexcept {
    maxPixelBytes.store(bytes, std::memory_order_relaxed);
}

std::uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::size_t MaxPixelBytesFor(std::uint64_t physicalBytes) {
    const std::uint64_t share = std::max<std::uint64_t>(physicalBytes / 4, kDefaultMaxPixelBytes);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(share, std::numeric_limits<std::size_t>::max()));
}

std::string MiB(std::uint64_t bytes) {
    // Adding one byte less than a MiB before the shift rounds up: 1 byte gives "1 MiB", 0 gives "0
    // MiB".
    return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

std::optional<std::size_t> ParseByteSize(std::string_view text) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    std::size_t digits = 0;
    std::size_t value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const std::size_t digit = static_cast<std::size_t>(text[digits] - '0');
        // Tested before multiplying, since an unsigned overflow would wrap unnoticed: value * 10 +
        // digit fits exactly when value is at most this quotient.
        if (value > (kLargest - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (digits == 0 || value == 0) return std::nullopt;
    const std::string_view suffix = text.substr(digits);
    if (suffix.empty()) return value;
    if (suffix.size() != 1) return std::nullopt;
    int shift = 0;
    switch (suffix[0]) {
        case 'k':
        case 'K':
            shift = 10;
            break;
        case 'm':
        case 'M':
            shift = 20;
            break;
        case 'g':
        case 'G':
            shift = 30;
            break;
        case 't':
        case 'T':
            shift = 40;
            break;
        default:
            return std::nullopt;
    }
    // The shift would drop high bits silently, so the largest value that survives it is compared
    // first.
    if (value > (kLargest >> shift)) return std::nullopt;
    return value << shift;
}

}  // namespace platform
