#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Pixel memory above the limit is refused, as a system refuses a raster it
// cannot create; it keeps a hostile header from taking the machine's memory.
// The window keeps the default; the command line may set another before it
// reads anything.
inline constexpr std::size_t kDefaultMaxPixelBytes = std::size_t{1} << 30;
std::size_t MaxPixelBytes() noexcept;
void SetMaxPixelBytes(std::size_t bytes) noexcept;

// Choosing MaxPixelBytes() for a program that may take the machine's memory
// for one big picture, as the command line does; the window keeps the
// default.

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t PhysicalMemoryBytes();

// A quarter of physicalBytes, never less than kDefaultMaxPixelBytes (and
// never more than a size_t holds).
std::size_t MaxPixelBytesFor(std::uint64_t physicalBytes);

// A size as a user writes it: a whole number of bytes, or followed by one of
// K, M, G, T (either case) for that many KiB, MiB, GiB, TiB. Nothing when the
// text is anything else, 0, or past what a size_t holds.
std::optional<std::size_t> ParseByteSize(std::string_view text);

}  // namespace platform
