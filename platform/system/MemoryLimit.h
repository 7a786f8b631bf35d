#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Pixel memory above the limit is refused, as a system refuses a raster it
// cannot create; it keeps a hostile header from taking the machine's memory.
// The window keeps the default; the command line may set another before it
// reads anything.
inline constexpr std::size_t kDefaultMaxPixelBytes = std::size_t{1} << 30;
std::size_t MaxPixelBytes() noexcept;
void SetMaxPixelBytes(std::size_t bytes) noexcept;

// While it lives, MaxPixelBytes() on the thread that made it says `bytes`:
// a call that brings its own limit (the Python module's max_memory) beside
// calls on other threads with theirs.
class ThreadMaxPixelBytes {
public:
    explicit ThreadMaxPixelBytes(std::size_t bytes) noexcept;
    ~ThreadMaxPixelBytes();
    ThreadMaxPixelBytes(const ThreadMaxPixelBytes&) = delete;
    ThreadMaxPixelBytes& operator=(const ThreadMaxPixelBytes&) = delete;

private:
    std::size_t saved_;
};

// Choosing MaxPixelBytes() for a program that may take the machine's memory
// for one big picture, as the command line does; the window keeps the
// default.

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// The default for a program that may take the machine's memory: a share
// of what the process may really use (UsableMemoryBytes() in
// CgroupMemory.h), MaxPixelBytesFor it but never more than its half.
std::size_t DefaultMaxMemory();

// A quarter of physicalBytes, never less than kDefaultMaxPixelBytes (and
// never more than a size_t holds).
std::size_t MaxPixelBytesFor(std::uint64_t physicalBytes);

// A size as a user writes it: a whole number of bytes, or followed by one of
// K, M, G, T (either case) for that many KiB, MiB, GiB, TiB. Nothing when the
// text is anything else, 0, or past what a size_t holds.
std::optional<std::size_t> ParseByteSize(std::string_view text);

// "4 MiB": a size in messages, rounded up.
std::string MiB(std::uint64_t bytes);

}  // namespace platform
