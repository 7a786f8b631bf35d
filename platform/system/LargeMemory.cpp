#include "platform/system/LargeMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::uintptr_t kPage = 4096;

// AddressSanitizer guards the ends of the blocks the allocator gives, not of
// those mapped here: under it every block comes from the allocator.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckedEnds = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kCheckedEnds = true;
#else
constexpr bool kCheckedEnds = false;
#endif
#else
constexpr bool kCheckedEnds = false;
#endif

// Blocks this big are mapped on their own, starting on a huge page, so that
// all of them but a small tail can come in huge pages: on a virtual machine a
// small page also costs a trip to the host when it is first touched, even
// after the kernel has handed it over, and a plane of a few megapixels took
// longer to touch than to thin.
bool MappedAlone(std::size_t bytes) {
    return !kCheckedEnds && bytes >= kHugePage;
}

// The huge pages a block is given: each one the block fills at least half
// of, so that no more than a third of a block is memory it does not use.
std::size_t HugePart(std::size_t bytes) {
    return (bytes + kHugePage / 2) & ~(kHugePage - 1);
}

std::size_t MappedLength(std::size_t bytes) {
    return std::max<std::size_t>((bytes + kPage - 1) & ~(kPage - 1), HugePart(bytes));
}

// `length` bytes of fresh zeroed pages starting on a huge page, or null.
void* MapOnHugePage(std::size_t length) {
    void* const raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    // What lies before and after the block goes back.
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t after = start + kHugePage - aligned;
    if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + length), after);
    return reinterpret_cast<void*>(aligned);
}

// Advice only: where huge pages, or pages at once, are not to be had, the
// pages come as they are written.
void Advise(void* begin, std::size_t length, int advice) {
    if (length > 0) ::madvise(begin, length, advice);
}

}  // namespace

void* AllocateZeroed(std::size_t bytes, Writing writing) noexcept {
    if (!MappedAlone(bytes)) {
        void* const block = std::calloc(bytes == 0 ? 1 : bytes, 1);
#ifdef MADV_POPULATE_WRITE
        const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPage - 1);
        if (block != nullptr && writing == Writing::Whole && end > begin)
            Advise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
        return block;
    }
    const std::size_t length = MappedLength(bytes);
    void* const block = MapOnHugePage(length);
    if (block == nullptr) return nullptr;
    Advise(block, HugePart(bytes), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (writing == Writing::Whole) Advise(block, length, MADV_POPULATE_WRITE);
#endif
    return block;
}

namespace {

// Advises the whole units (pages or huge pages) inside the block.
void AdviseWhole(void* block, std::size_t bytes, std::uintptr_t unit, int advice) noexcept {
    if (block == nullptr) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (start + unit - 1) & ~(unit - 1);
    const std::uintptr_t end = (start + bytes) & ~(unit - 1);
    if (end > begin) Advise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void OfferHugePages(void* block, std::size_t bytes) noexcept {
    AdviseWhole(block, bytes, kHugePage, MADV_HUGEPAGE);
}

void TakePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    AdviseWhole(block, bytes, kPage, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void FreeZeroed(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (MappedAlone(bytes))
        ::munmap(block, MappedLength(bytes));
    else
        std::free(block);
}

void GiveBackPages(void* begin, std::size_t bytes) noexcept {
    AdviseWhole(begin, bytes, kPage, MADV_DONTNEED);
}

}  // namespace platform
