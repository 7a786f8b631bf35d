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
    // The rows the reader holds, by row number modulo this: the one being
    // decided and its two neighbours, and the slot of the row before them,
    // out of the window.
    static constexpr std::uint32_t kWindowSlots = 4;

    explicit MarkQueue(ChunkPool& pool) : pool_(&pool) {}
    MarkQueue(const MarkQueue&) = delete;
    MarkQueue& operator=(const MarkQueue&) = delete;
    ~MarkQueue();

    // Empties the queue for a new pass; neither side may be in use. Keeps
    // a chunk of the common size, so that light passes never ask the pool.
    void Reset();

    // ---- The writer

    void BeginRow(std::uint32_t row) {
        if (end_ - at_ < 4) NewChunk(4);  // row, count, kEnd, and room for a kEnd after
        rowStart_ = at_;
        at_[0] = row;
        at_ += 2;
    }
    void Add(std::uint32_t column) {
        if (end_ - at_ < 3) Grow(1);  // the column, kEnd, and room for a kEnd after
        *at_++ = column;
    }
    // Room for up to n columns written in place, kept up to Commit's end.
    std::uint32_t* Reserve(std::size_t n) {
        if (static_cast<std::size_t>(end_ - at_) < n + 2) Grow(n);
        return at_;
    }
    void Commit(std::uint32_t* end) { at_ = end; }
    // Closes the row; a row without marks is dropped.
    void EndRow() {
        const auto count = static_cast<std::uint32_t>(at_ - rowStart_ - 2);
        if (count == 0) {
            at_ = rowStart_;
            return;
        }
        rowStart_[1] = count;
        *at_++ = kEnd;
        ++rowsEnded_;
        wordsEnded_ += count + 3;
    }
    // Lets the reader take every row ended so far.
    void Publish() { published_.store(rowsEnded_, std::memory_order_release); }
    // Words of rows ended and not yet taken by the reader; the reader's
    // count may lag a little.
    std::uint64_t Unread() const { return wordsEnded_ - wordsRead_.load(std::memory_order_relaxed); }

    // ---- The reader

    // The next counted row not yet taken, as [row, count, columns..., kEnd];
    // null if there is none yet.
    const std::uint32_t* Next() {
        if (taken_ == knownPublished_) {
            knownPublished_ = published_.load(std::memory_order_acquire);
            if (taken_ == knownPublished_) return nullptr;
        }
        while (*readAt_ == kEnd) {
            readChunk_ = readChunk_->next;
            readAt_ = readChunk_->words.get();
        }
        return readAt_;
    }
    // Takes the row Next returned into the window.
    void Take() {
        const std::uint32_t words = readAt_[1] + 3;
        window_[readAt_[0] % kWindowSlots] = {readAt_[0], readAt_ + 2, readChunk_};
        readAt_ += words;
        ++taken_;
        wordsRead_.store(wordsRead_.load(std::memory_order_relaxed) + words, std::memory_order_relaxed);
    }

    // Whether row r is in the window. Once step r of the pass after has
    // taken every row up to r + 1, the window holds what it took of rows
    // r - 1, r and r + 1, and rows taken before are out of it.
    bool Holds(std::uint32_t r) const { return window_[r % kWindowSlots].row == r; }
    // The columns of rows r - 1, r and r + 1, each ending in kEnd (only kEnd
    // for a row not in the window).
    void Around(std::uint32_t r, const std::uint32_t* (&columns)[3]) const {
        columns[0] = ColumnsIfHeld(r - 1);
        columns[1] = ColumnsIfHeld(r);
        columns[2] = ColumnsIfHeld(r + 1);
    }
    // Rows below r are no longer needed: the chunks before the oldest row
    // still needed go back.
    void Release(std::uint32_t r) {
        if (readChunk_ == head_) return;
        ChunkPool::Chunk* keep = Holds(r) ? window_[r % kWindowSlots].chunk
                                 : Holds(r + 1) ? window_[(r + 1) % kWindowSlots].chunk
                                                : readChunk_;
        GiveBackBefore(keep);
    }

private:
    static constexpr std::uint32_t kNone[1] = {kEnd};

    struct Taken {
        std::uint32_t row = kEnd;  // kEnd: never held
        const std::uint32_t* columns = nullptr;
        ChunkPool::Chunk* chunk = nullptr;
    };

    void NewChunk(std::size_t words);
    void Link(ChunkPool::Chunk* chunk);
    void Grow(std::size_t columns);
    void GiveBackBefore(ChunkPool::Chunk* keep);
    const std::uint32_t* ColumnsIfHeld(std::uint32_t r) const {
        const Taken& t = window_[r % kWindowSlots];
        return t.row == r ? t.columns : kNone;
    }

    ChunkPool* pool_;
    ChunkPool::Chunk* head_ = nullptr;  // the oldest chunk held

    // The writer's side.
    alignas(64) ChunkPool::Chunk* tail_ = nullptr;
    std::uint32_t* at_ = nullptr;
    std::uint32_t* end_ = nullptr;
    std::uint32_t* rowStart_ = nullptr;
    std::uint64_t rowsEnded_ = 0;
    std::uint64_t wordsEnded_ = 0;

    alignas(64) std::atomic<std::uint64_t> published_{0};

    // The reader's side.
    alignas(64) ChunkPool::Chunk* readChunk_ = nullptr;
    const std::uint32_t* readAt_ = nullptr;
    std::uint64_t taken_ = 0;
    std::uint64_t knownPublished_ = 0;
    Taken window_[kWindowSlots];
    std::atomic<std::uint64_t> wordsRead_{0};
};
