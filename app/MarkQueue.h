#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// Chunks of words for the mark queues, taken by one thread and given back by
// another. Chunks of the common size are kept for reuse; a bigger one (for a
// row with more marks than a common chunk holds) goes back to the system.
class ChunkPool {
public:
    struct Chunk {
        explicit Chunk(std::size_t capacity) : words(new std::uint32_t[capacity]), capacity(capacity) {}
        std::unique_ptr<std::uint32_t[]> words;
        std::size_t capacity;
        Chunk* next = nullptr;
    };
    static constexpr std::size_t kChunkWords = 1024;

    ChunkPool() = default;
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    ~ChunkPool();

    // A chunk of at least this many words, linked to nothing.
    Chunk* Take(std::size_t words);
    void Give(Chunk* chunk);

private:
    std::mutex mutex_;
    Chunk* free_ = nullptr;  // linked through next
};

// The marks one pass makes, row by row in raster order, kept for the pass
// after it, which whitens them and decides their black neighbours again.
// One thread at a time writes (the marking pass), one reads (the pass after);
// they may be different threads, and change between turns.
//
// Invariants:
// - Rows are written in increasing order, each once, with at least one mark,
//   its columns increasing. A row is [row, count, columns..., kEnd], all in
//   one chunk: a row that outgrows its chunk moves whole to a bigger one, so
//   a reader gets its columns as one array ending in kEnd. kEnd where a row
//   would begin says the rows go on in the next chunk.
// - The reader takes a row only once Publish has counted it: Publish stores
//   the count with release and the reader loads it with acquire, so every
//   word of a counted row, and the link to its chunk, is visible.
// - The writer never touches a chunk again once it has written a row in a
//   later one; so the reader gives back only the chunks before the one that
//   holds the oldest row it still needs, which it has reached through a
//   counted row.
class MarkQueue {
public:
    static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
    // Rows still read, the one being decided and its two neighbours.
    static constexpr std::size_t kWindow = 3;

    explicit MarkQueue(ChunkPool& pool) : pool_(&pool) {}
    MarkQueue(const MarkQueue&) = delete;
    MarkQueue& operator=(const MarkQueue&) = delete;
    ~MarkQueue();

    // Empties the queue for a new pass; neither side may be in use. Keeps
    // one chunk of the common size, so that light passes never ask the pool.
    void Reset();

    // ---- The writer

    void BeginRow(std::uint32_t row) {
        if (end_ - at_ < 4) NewChunk(4);  // row, count, kEnd, and room for a kEnd after
        rowStart_ = at_;
        at_[0] = row;
        at_ += 2;
    }
    void Add(std::uint32_t column) {
        if (end_ - at_ < 3) Grow();  // the column, kEnd, and room for a kEnd after
        *at_++ = column;
    }
    // Closes the row; a row without marks is dropped.
    void EndRow() {
        const std::size_t count = static_cast<std::size_t>(at_ - rowStart_) - 2;
        if (count == 0) {
            at_ = rowStart_;
            return;
        }
        rowStart_[1] = static_cast<std::uint32_t>(count);
        *at_++ = kEnd;
        ++rowsEnded_;
    }
    // Lets the reader take every row ended so far.
    void Publish() { published_.store(rowsEnded_, std::memory_order_release); }

    // ---- The reader

    // Whether a counted row is left to take, and its number.
    bool HasNext() {
        if (taken_ == knownPublished_) knownPublished_ = published_.load(std::memory_order_acquire);
        return taken_ < knownPublished_;
    }
    std::uint32_t NextRow() {
        SkipToRow();
        return readAt_[0];
    }
    // Takes the next row into the window; returns its columns.
    const std::uint32_t* TakeNext();

    bool WindowEmpty() const { return windowSize_ == 0; }
    std::uint32_t FirstInWindow() const { return window_[windowBegin_].row; }
    // The columns of rows r - 1, r and r + 1, each ending in kEnd (only kEnd
    // for a row not in the window).
    void Around(std::uint32_t r, const std::uint32_t*& above, const std::uint32_t*& here,
                const std::uint32_t*& below) const;
    // Rows below r leave the window; the chunks no row in it needs go back.
    void DropBefore(std::uint32_t r);

private:
    void NewChunk(std::size_t words);
    void Link(ChunkPool::Chunk* chunk);
    void Grow();
    void SkipToRow();
    void GiveBackBefore(ChunkPool::Chunk* keep);

    ChunkPool* pool_;
    ChunkPool::Chunk* head_ = nullptr;  // the oldest chunk held

    // The writer's side.
    alignas(64) ChunkPool::Chunk* tail_ = nullptr;
    std::uint32_t* at_ = nullptr;
    std::uint32_t* end_ = nullptr;
    std::uint32_t* rowStart_ = nullptr;
    std::uint64_t rowsEnded_ = 0;

    alignas(64) std::atomic<std::uint64_t> published_{0};

    // The reader's side.
    struct Taken {
        std::uint32_t row;
        const std::uint32_t* columns;
        ChunkPool::Chunk* chunk;
    };
    alignas(64) ChunkPool::Chunk* readChunk_ = nullptr;
    const std::uint32_t* readAt_ = nullptr;
    std::uint64_t taken_ = 0;
    std::uint64_t knownPublished_ = 0;
    Taken window_[kWindow + 1] = {};
    std::size_t windowBegin_ = 0;
    std::size_t windowSize_ = 0;
};
