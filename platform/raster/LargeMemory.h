#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// Zeroed memory for pictures and the planes worked on them. Pages cost
// nothing until written, and big blocks are offered huge pages: filling
// memory page by page costs more than reading a picture file. Null when the
// system has no memory to give.
void* AllocateZeroed(std::size_t bytes) noexcept;
void FreeZeroed(void* block) noexcept;

// A fixed number of zeroed items of a plain type.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit ZeroedArray(std::size_t count)
        : items_(static_cast<T*>(AllocateZeroed(count * sizeof(T)))), count_(count) {
        if (count > 0 && !items_) throw std::bad_alloc();
    }

    T& operator[](std::size_t i) noexcept { return items_[i]; }
    const T& operator[](std::size_t i) const noexcept { return items_[i]; }
    T* data() noexcept { return items_.get(); }
    std::size_t size() const noexcept { return count_; }

private:
    struct Free {
        void operator()(T* block) const noexcept { FreeZeroed(block); }
    };
    std::unique_ptr<T[], Free> items_;
    std::size_t count_;
};

}  // namespace platform
