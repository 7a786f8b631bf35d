#include "app/Thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <thread>

#include "app/MarkQueue.h"
#include "app/PassChain.h"
#include "app/StatePlane.h"
#include "image/Cimg.h"

// The engine: Hilditch's passes over a plane of states (StatePlane), run as
// a chain (PassChain), each pass handing its marks to the next in a
// MarkQueue.
//
// What a pass decides. A pixel's decision depends only on its eight
// neighbours, so a pass decides only the pixels whose neighbourhood may have
// changed the answer since they were last decided: the first pass every
// black pixel with a white edge neighbour (no other is a border pixel);
// each later pass the black neighbours of the marks the pass before it
// made, which it whitens. A neighbour turning from black to marked within a
// pass never makes a pixel removable (the edge, end-point and connectivity
// tests see no difference, and the other two can only fail where they
// held), so a pixel found to stay is not decided again until a neighbour
// turns white. A pass's work is thus the marks of the pass before and the
// pixels around them, whatever the size of the picture: it goes from one
// row with marks to the next without looking at the rows between.
//
// What a pass reads, and when marks are whitened. Deciding row q reads rows
// q - 1 .. q + 1: row q - 1 with this pass's marks, row q with its marks up
// to the pixel, rows q + 1 and below as the pass before left them. The marks
// the pass before made in row q + 1 are whitened by this pass just before it
// decides row q: the pass before has then decided row q + 2, the last row
// that reads them. So each pass follows the one before a few rows behind
// (PassChain::kLag), and the result is the one of whole passes in turn.
//
// The picture is left alone until the chain ends: the plane remembers which
// pixels were whitened, and one sweep writes them back in raster order.

namespace {

constexpr std::uint32_t kEnd = MarkQueue::kEnd;

// About this many pixels of rows per turn of the first two passes, and
// marks per turn of a later pass: enough to make a turn worth its
// bookkeeping, few enough that the rows stay in the cache.
constexpr std::size_t kPixelsPerTurn = 32 * 4096;
constexpr std::size_t kMaxRowsPerTurn = 32;
// A pass whose marks wait unread beyond this many words (4 bytes each), or
// four rows of marks if more, lets the next pass catch up: this bounds the
// memory the marks take beside the plane.
constexpr std::size_t kUnreadWords = 1 << 16;

class Thinner final : public PassWork {
public:
    Thinner(Cimg& store, int width, int height, ThinningProgress* progress)
        : plane_(width, height),
          store_(store),
          progress_(progress),
          rowsPerTurn_(std::clamp<std::size_t>(kPixelsPerTurn / static_cast<std::size_t>(width), 1, kMaxRowsPerTurn)),
          unreadLimit_(std::max(kUnreadWords, 4 * (static_cast<std::size_t>(width) + 3))) {
        if (progress_) progress_->rows.store(height, std::memory_order_relaxed);
        // The first row taken makes the picture private and 24-bit, before
        // any second thread asks for rows.
        store_.Row(0);
        for (std::size_t k = 0; k < PassChain::kSlots; ++k) queues_.emplace_back(pool_);
    }

    int Run(int threads) {
        PassChain chain(Rows(), *this, progress_);
        chain_ = &chain;
        const bool sideBySide = threads > 1 && SideBySideFits();
        if (sideBySide) RunSideBySide(chain, [&](int thread) { chain.Run(thread); });
        else chain.Run(-1);
        // Until the write-back the store's pixels are untouched.
        if (chain.StopAsked()) return 0;
        if (sideBySide) {
            const std::size_t middle = Rows() / 2;
            RunSideBySide(chain, [&](int thread) {
                if (thread == 0) WriteBackRows(1, middle);
                else WriteBackRows(middle + 1, Rows());
            });
        } else {
            WriteBackRows(1, Rows());
        }
        return chain.LastPass();
    }

    void Begin(int pass, std::size_t slot) override {
        if (pass > 0) queues_[slot].Reset();
    }

    Advanced Continue(int pass, std::size_t slot, std::size_t done, std::size_t limit, bool followed) override {
        if (pass == 0) return MakeRows(done, limit);
        MarkQueue& out = queues_[slot];
        if (followed && out.Unread() > unreadLimit_) return {done, false};
        Advanced advanced = pass == 1 ? FirstPass(out, done, limit)
                                      : LaterPass(queues_[PassChain::SlotOf(pass - 1)], out, done, limit);
        out.Publish();
        return advanced;
    }

private:
    std::size_t Rows() const { return static_cast<std::size_t>(plane_.Height()); }
    std::size_t Width() const { return static_cast<std::size_t>(plane_.Width()); }

    // Rows far enough apart that the two threads never write the same
    // cache line of the plane, and enough of them for the passes to overlap.
    bool SideBySideFits() const { return plane_.Stride() >= 64 && Rows() > 4 * PassChain::kLag; }

    // Runs work(0) here and work(1) on a second thread; an error on either
    // stops the other and comes out here.
    template <typename Work>
    static void RunSideBySide(PassChain& chain, Work work) {
        std::exception_ptr helperError;
        std::thread helper([&] {
            try {
                work(1);
            } catch (...) {
                helperError = std::current_exception();
                chain.Abort();
            }
        });
        try {
            work(0);
        } catch (...) {
            chain.Abort();
            helper.join();
            throw;
        }
        helper.join();
        if (helperError) std::rethrow_exception(helperError);
    }

    // ---- Pass 0: plane rows from picture rows

    Advanced MakeRows(std::size_t done, std::size_t limit) {
        const std::size_t last = std::min(limit, done + rowsPerTurn_);
        for (std::size_t r = done + 1; r <= last; ++r) ConvertRow(r);
        return {last, true};
    }

    void ConvertRow(std::size_t r) {
        static const auto cellOf = [] {
            std::array<Cell, 256> table{};
            for (int v = 0; v < 256; ++v) table[v] = static_cast<Cell>(StateOfValue(static_cast<std::uint8_t>(v)));
            return table;
        }();
        const std::uint8_t* red = store_.Row(static_cast<int>(r) - 1) + 2;
        Cell* cells = plane_.Row(r);
        const std::size_t width = Width();
        cells[0] = cells[width + 1] = Cell::Neither;
        for (std::size_t x = 0; x < width; ++x) cells[x + 1] = cellOf[red[3 * x]];
    }

    // ---- Pass 1: every black pixel with a white edge neighbour

    Advanced FirstPass(MarkQueue& out, std::size_t done, std::size_t limit) {
        bool marked = false;
        const std::size_t last = std::min(limit, done + rowsPerTurn_);
        while (done < last && !chain_->StopAsked()) marked |= MarkFirstPassRow(++done, out);
        return {done, marked};
    }

    // Decides the black pixels of the row that have a white edge neighbour,
    // in order, eight at a time; marks already in the picture go into the
    // queue with the pass's own, to be whitened with them.
    bool MarkFirstPassRow(std::size_t r, MarkQueue& out) {
        bool marked = false;
        const std::size_t s = plane_.Stride();
        Cell* row = plane_.Row(r);
        const std::size_t end = Width() + 1;
        out.BeginRow(static_cast<std::uint32_t>(r));
        for (std::size_t group = 1; group < end; group += 8) {
            const Cell* p = row + group;
            const std::uint64_t whiteAround = StatePlane::Whites(StatePlane::Load8(p - 1)) |
                                              StatePlane::Whites(StatePlane::Load8(p + 1)) |
                                              StatePlane::Whites(StatePlane::Load8(p - s)) |
                                              StatePlane::Whites(StatePlane::Load8(p + s));
            const std::uint64_t here = StatePlane::Load8(p);
            std::uint64_t due = (StatePlane::Blacks(here) & whiteAround) | StatePlane::Marked(here);
            if (end - group < 8) due &= (1ull << (8 * (end - group))) - 1;
            for (; due != 0; due &= due - 1) {
                const std::size_t x = group + static_cast<std::size_t>(std::countr_zero(due)) / 8;
                if (row[x] == Cell::Marked) out.Add(static_cast<std::uint32_t>(x));
                else marked |= MarkIfRemovable(row, x, out);
            }
        }
        out.EndRow();
        return marked;
    }

    bool MarkIfRemovable(Cell* row, std::size_t x, MarkQueue& out) {
        if (!removable_.Bit(StatePlane::CodeAt(row + x, plane_.Stride()))) return false;
        row[x] = Cell::Marked;
        out.Add(static_cast<std::uint32_t>(x));
        return true;
    }

    // ---- Later passes: around the marks of the pass before

    // Goes from one row with work to the next: a row is decided when the
    // pass before marked in it or next to it.
    Advanced LaterPass(MarkQueue& in, MarkQueue& out, std::size_t done, std::size_t limit) {
        bool marked = false;
        std::size_t work = 0;
        for (std::size_t steps = 0; steps < kMaxRowsPerTurn && work < kPixelsPerTurn; ++steps) {
            // The next row with work: a row of marks is needed by the steps
            // of the row before it, its own and the row after it.
            const std::uint32_t* next = in.Next();
            std::size_t r;
            if (in.Holds(static_cast<std::uint32_t>(done)) || in.Holds(static_cast<std::uint32_t>(done + 1))) r = done + 1;
            else if (next) r = std::max<std::size_t>(done + 1, next[0] - 1);
            else return {limit, marked};  // the rows of marks up to limit + 1 are all counted
            if (r > limit) return {limit, marked};
            if (chain_->StopAsked()) break;
            for (; next && next[0] <= r + 1; next = in.Next()) {
                work += Whiten(next[0], next + 2);
                in.Take();
            }
            const std::uint32_t* columns[3];
            in.Around(static_cast<std::uint32_t>(r), columns);
            marked |= DecideNearMarks(r, columns, out);
            in.Release(static_cast<std::uint32_t>(r));
            done = r;
        }
        return {done, marked};
    }

    // Returns the number of marks whitened.
    std::size_t Whiten(std::uint32_t r, const std::uint32_t* columns) {
        Cell* row = plane_.Row(r);
        const std::uint32_t* c = columns;
        for (; *c != kEnd; ++c) row[*c] = Cell::Whitened;
        return static_cast<std::size_t>(c - columns);
    }

    // Decides, in order, the black pixels of row r next to a mark of the
    // pass before in rows r - 1 .. r + 1. The columns of the three rows are
    // taken in windows of 64, as bits: bit i of a window at `base` stands
    // for column base - 1 + i, and a mark at column y sets the three bits
    // of columns y - 1 .. y + 1. A window decides its columns from base up
    // to the first that an untaken mark may still reach, and hands the bits
    // of the columns after it to the next window.
    bool DecideNearMarks(std::size_t r, const std::uint32_t* (&columns)[3], MarkQueue& out) {
        const std::uint32_t *above = columns[0], *here = columns[1], *below = columns[2];
        Cell* row = plane_.Row(r);
        const std::size_t s = plane_.Stride();
        std::uint64_t marked = 0;
        std::uint64_t carried = 0;  // bits of this window's columns from marks taken before
        out.BeginRow(static_cast<std::uint32_t>(r));
        for (std::uint32_t next = 0;;) {
            const std::uint32_t first = std::min({*above, *here, *below});
            if (first == kEnd) break;
            const std::uint32_t base = std::max(first - 1, next);
            const std::uint32_t last = base + 61;  // the last mark whose three bits fit
            const std::uint64_t around = carried | TakeMarks(above, base, last) | TakeMarks(here, base, last) |
                                         TakeMarks(below, base, last);
            const std::uint32_t following = std::min({*above, *here, *below});
            // Columns from base to end - 1 have all their marks taken.
            const std::uint32_t end = std::min(following - 1, base + 63);
            const std::uint64_t decided = (2ull << (end - base)) - 2;
            std::uint64_t due = around & decided & StatePlane::BlackBits(row + base - 1);
            std::uint32_t* at = out.Reserve(64);
            for (; due != 0; due &= due - 1) {
                const std::uint32_t x = base - 1 + static_cast<std::uint32_t>(std::countr_zero(due));
                const unsigned goes = removable_.Bit(StatePlane::CodeAt(row + x, s));
                row[x] = static_cast<Cell>(static_cast<unsigned>(Cell::Black) + goes);  // black or marked
                *at = x;
                at += goes;
                marked |= goes;
            }
            out.Commit(at);
            carried = end < base + 63 ? around >> (end - base) : 0;
            next = end;
        }
        out.EndRow();
        return marked != 0;
    }

    // The bits of the marks up to column `last`, which it takes.
    static std::uint64_t TakeMarks(const std::uint32_t*& columns, std::uint32_t base, std::uint32_t last) {
        std::uint64_t bits = 0;
        for (; *columns <= last; ++columns) bits |= 7ull << (*columns - base);
        return bits;
    }

    // ---- The write-back

    // Whitens in the picture what was whitened in the plane; the marks left
    // are those of a first pass that was the last, taken from the picture.
    void WriteBackRows(std::size_t first, std::size_t last) {
        const std::size_t width = Width();
        for (std::size_t r = first; r <= last; ++r) {
            const Cell* cells = plane_.Row(r) + 1;
            std::uint8_t* pixels = nullptr;
            for (std::size_t x = 0; x < width; x += 8) {
                const std::uint64_t eight = StatePlane::Load8(cells + x);
                std::uint64_t gone = (eight >> 2 | StatePlane::Marked(eight)) & StatePlane::kLowBits;
                if (width - x < 8) gone &= (1ull << (8 * (width - x))) - 1;
                if (gone == 0) continue;
                if (!pixels) pixels = store_.Row(static_cast<int>(r) - 1);
                for (; gone != 0; gone &= gone - 1) {
                    std::uint8_t* pixel = pixels + 3 * (x + static_cast<std::size_t>(std::countr_zero(gone)) / 8);
                    pixel[0] = pixel[1] = pixel[2] = kWhite;
                }
            }
        }
    }

    const RemovalTable& removable_ = Removal();
    StatePlane plane_;
    Cimg& store_;
    ThinningProgress* progress_;
    std::size_t rowsPerTurn_;
    std::size_t unreadLimit_;
    ChunkPool pool_;
    std::deque<MarkQueue> queues_;  // one per slot of the chain, after the pool they take from
    PassChain* chain_ = nullptr;
};

}  // namespace

int Thin(Cimg& store, int W, int H, int threads, ThinningProgress* progress) {
    // Bounds past the store's size would ask for rows it does not have.
    const int width = static_cast<int>(std::clamp<std::int64_t>(W, 0, store.GetWidth()));
    const int height = static_cast<int>(std::clamp<std::int64_t>(H, 0, store.GetHeight()));
    if (width == 0 || height == 0) return 1;
    return Thinner(store, width, height, progress).Run(threads);
}

int ThinningThreads(int W, int H) {
    // Measured on two cores: below about 768 x 768 pixels the threads lose
    // more in keeping out of each other's way than they gain.
    constexpr std::int64_t kSideBySideMinPixels = 768 * 768;
    const bool bigEnough = std::int64_t{W} * H >= kSideBySideMinPixels;
    return bigEnough && std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}
