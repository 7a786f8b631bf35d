#include "app/MarkQueue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

ChunkPool::~ChunkPool() {
    while (Chunk* chunk = free_) {
        free_ = chunk->next;
        delete chunk;
    }
}

ChunkPool::Chunk* ChunkPool::Take(std::size_t words) {
    if (words <= kChunkWords) {
        const std::lock_guard lock(mutex_);
        if (Chunk* chunk = free_) {
            free_ = chunk->next;
            chunk->next = nullptr;
            return chunk;
        }
    }
    return new Chunk(std::max(words, kChunkWords));
}

void ChunkPool::Give(Chunk* chunk) {
    if (chunk->capacity != kChunkWords) {
        delete chunk;
        return;
    }
    const std::lock_guard lock(mutex_);
    chunk->next = free_;
    free_ = chunk;
}

MarkQueue::~MarkQueue() { GiveBackBefore(nullptr); }

void MarkQueue::Reset() {
    ChunkPool::Chunk* kept = nullptr;
    while (ChunkPool::Chunk* chunk = head_) {
        head_ = chunk->next;
        if (!kept && chunk->capacity == ChunkPool::kChunkWords) kept = chunk;
        else pool_->Give(chunk);
    }
    head_ = tail_ = kept;
    at_ = end_ = rowStart_ = nullptr;
    if (kept) {
        kept->next = nullptr;
        at_ = kept->words.get();
        end_ = at_ + kept->capacity;
    }
    rowsEnded_ = 0;
    published_.store(0, std::memory_order_relaxed);
    readChunk_ = nullptr;
    readAt_ = nullptr;
    taken_ = knownPublished_ = 0;
    windowBegin_ = windowSize_ = 0;
}

// Continues in a new chunk; a kEnd where the next row would have begun tells
// the reader to follow the link.
void MarkQueue::NewChunk(std::size_t words) { Link(pool_->Take(words)); }

void MarkQueue::Link(ChunkPool::Chunk* chunk) {
    if (tail_) {
        *at_ = kEnd;
        tail_->next = chunk;
    } else {
        head_ = chunk;
    }
    tail_ = chunk;
    at_ = chunk->words.get();
    end_ = at_ + chunk->capacity;
}

// The row being written moves whole to a chunk twice its size.
void MarkQueue::Grow() {
    const std::size_t rowWords = static_cast<std::size_t>(at_ - rowStart_);
    ChunkPool::Chunk* chunk = pool_->Take(2 * (rowWords + 3));
    std::memcpy(chunk->words.get(), rowStart_, rowWords * sizeof *at_);
    at_ = rowStart_;
    Link(chunk);
    rowStart_ = at_;
    at_ += rowWords;
}

void MarkQueue::SkipToRow() {
    if (!readChunk_) {
        readChunk_ = head_;
        readAt_ = head_->words.get();
    }
    while (*readAt_ == kEnd) {
        readChunk_ = readChunk_->next;
        readAt_ = readChunk_->words.get();
    }
}

const std::uint32_t* MarkQueue::TakeNext() {
    assert(windowSize_ <= kWindow);
    SkipToRow();
    const Taken row{readAt_[0], readAt_ + 2, readChunk_};
    readAt_ += 3 + readAt_[1];
    ++taken_;
    window_[(windowBegin_ + windowSize_) % (kWindow + 1)] = row;
    ++windowSize_;
    return row.columns;
}

void MarkQueue::Around(std::uint32_t r, const std::uint32_t*& above, const std::uint32_t*& here,
                       const std::uint32_t*& below) const {
    static constexpr std::uint32_t kNone[1] = {kEnd};
    above = here = below = kNone;
    for (std::size_t k = 0; k < windowSize_; ++k) {
        const Taken& t = window_[(windowBegin_ + k) % (kWindow + 1)];
        if (t.row + 1 == r) above = t.columns;
        else if (t.row == r) here = t.columns;
        else if (t.row == r + 1) below = t.columns;
    }
}

void MarkQueue::DropBefore(std::uint32_t r) {
    while (windowSize_ > 0 && window_[windowBegin_].row < r) {
        windowBegin_ = (windowBegin_ + 1) % (kWindow + 1);
        --windowSize_;
    }
    if (readChunk_) GiveBackBefore(windowSize_ > 0 ? window_[windowBegin_].chunk : readChunk_);
}

void MarkQueue::GiveBackBefore(ChunkPool::Chunk* keep) {
    while (head_ != keep) {
        ChunkPool::Chunk* next = head_->next;
        pool_->Give(head_);
        head_ = next;
    }
    if (!keep) tail_ = nullptr;
}
