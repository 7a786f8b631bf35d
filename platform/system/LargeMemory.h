#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// How a block will be written: here and there (a picture whose file may
// hold less than its header promises), or all of it at once.
enum class Writing { Sparse, Whole };

// Zeroed memory for pictures and the planes worked on them. Pages cost
// nothing until written, and big blocks are offered huge pages: filling
// memory page by page costs more than reading a picture file. A block to be
// written whole gets its pages in one call rather than a fault each. Null
// when the system has no memory to give. A block goes back with the size it
// was asked for.
void* AllocateZeroed(std::size_t bytes, Writing writing = Writing::Sparse) noexcept;
void FreeZeroed(void* block, std::size_t bytes) noexcept;
// Gives the whole pages within [begin, begin + bytes) of such a block back to
// the system while the block lives on: they cost nothing again, and read as
// zero. For memory read no more, so that what comes next may take its place.
void GiveBackPages(void* begin, std::size_t bytes) noexcept;

// Offers huge pages for the part of a block (from any allocator) not yet
// written: a big output buffer then costs a fault every 2 MiB rather than
// every page. Advice only; harmless on memory already written.
void OfferHugePages(void* block, std::size_t bytes) noexcept;

// Takes the pages of a block not yet written at once, so that two threads
// may each take half of a big block's before one thread writes it all.
// Advice only, like the above.
void TakePages(void* block, std::size_t bytes) noexcept;

// A fixed number of zeroed items of a plain type.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ZeroedArray(std::size_t count, Writing writing = Writing::Sparse)
        : items_(static_cast<T*>(AllocateZeroed(count * sizeof(T), writing)), Free{count}) {
        if (count > 0 && !items_) throw std::bad_alloc();
    }

    T& operator[](std::size_t i) noexcept { return items_[i]; }
    const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    T* data() noexcept { return items_.get(); }
    const T* data() const noexcept { return items_.get(); }
    std::size_t size() const noexcept { return items_.get_deleter().count; }
    // Items [from, to) are read no more: their whole pages go back (GiveBackPages).
    void GiveBack(std::size_t from, std::size_t to) noexcept {
        if (to > from) GiveBackPages(items_.get() + from, (to - from) * sizeof(T));
    }

private:
    struct Free {
        std::size_t count;
        void operator()(T* block) const noexcept { FreeZeroed(block, count * sizeof(T)); }
    };
    std::unique_ptr<T[], Free> items_;
};

}  // namespace platform
