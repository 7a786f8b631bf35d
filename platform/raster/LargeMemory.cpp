#include "LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

}  // namespace

void* AllocateZeroed(std::size_t bytes, Writing writing) noexcept {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) return nullptr;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPage - 1);
    if (end <= begin) return block;
    // Advice only: where huge pages, or pages at once, are not to be had, the
    // pages come as they are written.
    if (bytes >= 2 * kHugePage)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (writing == Writing::Whole)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    return block;
}

void FreeZeroed(void* block) noexcept {
    std::free(block);
}

}  // namespace platform
