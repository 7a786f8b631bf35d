/*
 * Moves chunks of words between a locked free list and each queue's linked chain. Reset leaves the
 * chain with one chunk and puts both cursors at its start, so it must come before any reading. The
 * writer then extends the chain at its tail, while the reader gives chunks back from its head.
 */
#include "app/MarkQueue.h"

#include <algorithm>
#include <cstring>

ChunkPool::~ChunkPool() {
    while (Chunk* chunk = free_) {
        free_ = chunk->next;
        delete chunk;
    }
}

ChunkPool::Chunk* ChunkPool::Take(std::size_t words) {
    // The list holds only chunks of exactly kChunkWords, so a bigger request skips it.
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
    if (!kept) kept = pool_->Take(ChunkPool::kChunkWords);
    kept->next = nullptr;
    head_ = tail_ = readChunk_ = kept;
    at_ = kept->words.get();
    end_ = at_ + kept->capacity;
    rowStart_ = nullptr;
    readAt_ = at_;
    rowsEnded_ = wordsEnded_ = 0;
    published_.store(0, std::memory_order_relaxed);
    taken_ = knownPublished_ = 0;
    wordsRead_.store(0, std::memory_order_relaxed);
    for (Taken& t : window_) t = Taken{};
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

// The row being written moves whole to a chunk with room for twice as many
// columns as it will hold.
void MarkQueue::Grow(std::size_t columns) {
    const std::size_t rowWords = static_cast<std::size_t>(at_ - rowStart_);
    // For a row with 1000 columns so far, rowWords is 1002 and Grow(1) takes 2 * 1005 = 2010
    // words.
    ChunkPool::Chunk* chunk = pool_->Take(2 * (rowWords + columns + 2));
    std::memcpy(chunk->words.get(), rowStart_, rowWords * sizeof *at_);
    // The copy must come first: Link writes kEnd at the rewound at_, over the old row's first
    // word, which sends the reader on to the new chunk.
    at_ = rowStart_;
    Link(chunk);
    rowStart_ = at_;
    at_ += rowWords;
}

void MarkQueue::GiveBackBefore(ChunkPool::Chunk* keep) {
    while (head_ != keep) {
        ChunkPool::Chunk* next = head_->next;
        pool_->Give(head_);
        head_ = next;
    }
    // With the chain empty, a stale tail_ would make Link write into a chunk already given back.
    if (!keep) tail_ = nullptr;
}
