#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Choosing MaxPixelBytes() for a program that may take the machine's memory
// for one big picture, as the command line does; the window keeps the
// default.
namespace platform {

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
