#include "app/Thinning.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "app/Neighbourhood.h"
#include "image/Cimg.h"
#include "platform/raster/LargeMemory.h"

// ---------------------------------------------------------------------------
// The conditions, on a neighbourhood code

namespace {

// The neighbours in each state as eight bits, bit k for N_k.
struct Rings {
    unsigned white = 0;
    unsigned black = 0;
    unsigned marked = 0;

    explicit Rings(NeighbourhoodCode code) {
        for (int k = 0; k < 8; ++k) {
            switch (NeighbourState(code, k)) {
                case State::White: white |= 1u << k; break;
                case State::Black: black |= 1u << k; break;
                case State::Marked: marked |= 1u << k; break;
                case State::Neither: break;
            }
        }
    }
};

constexpr unsigned kEdgeNeighbours = 0b01010101;  // N_0, N_2, N_4, N_6

// The connectivity number of a ring of white bits: for d = 0, 2, 4, 6 add
// a - a*b*c, with a, b, c whether N_d, N_d+1 and N_d+2 are white.
int ConnectivityOfWhite(unsigned white) {
    int sum = 0;
    for (int d = 0; d < 8; d += 2) {
        const unsigned a = (white >> d) & 1;
        const unsigned b = (white >> ((d + 1) % 8)) & 1;
        const unsigned c = (white >> ((d + 2) % 8)) & 1;
        sum += static_cast<int>(a - a * b * c);
    }
    return sum;
}

bool IsBorder(const Rings& n) { return (n.white & kEdgeNeighbours) != 0; }
bool IsNotEndPoint(const Rings& n) { return std::popcount(n.black | n.marked) >= 2; }
bool IsNotIsolated(const Rings& n) { return n.black != 0; }
// Outside the picture and the marks count as not white.
bool KeepsConnectivity(const Rings& n) { return ConnectivityOfWhite(n.white) == 1; }

// Each marked neighbour in turn taken as white must leave the number at 1,
// so that a line two pixels wide does not lose both sides in one pass.
bool KeepsWidthTwoLines(const Rings& n) {
    for (int k = 0; k < 8; ++k)
        if ((n.marked >> k & 1) && ConnectivityOfWhite(n.white | 1u << k) != 1) return false;
    return true;
}

}  // namespace

bool IsBorder(NeighbourhoodCode code) { return IsBorder(Rings(code)); }
bool IsNotEndPoint(NeighbourhoodCode code) { return IsNotEndPoint(Rings(code)); }
bool IsNotIsolated(NeighbourhoodCode code) { return IsNotIsolated(Rings(code)); }
int ConnectivityNumber(NeighbourhoodCode code) { return ConnectivityOfWhite(Rings(code).white); }
bool KeepsConnectivity(NeighbourhoodCode code) { return KeepsConnectivity(Rings(code)); }
bool KeepsWidthTwoLines(NeighbourhoodCode code) { return KeepsWidthTwoLines(Rings(code)); }

bool Removable(NeighbourhoodCode code) {
    const Rings n(code);
    return IsBorder(n) && IsNotEndPoint(n) && IsNotIsolated(n) && KeepsConnectivity(n) && KeepsWidthTwoLines(n);
}

// ---------------------------------------------------------------------------
// The engine

namespace {

// One bit per neighbourhood code: 8 KiB, small enough to stay in the cache.
//
// The engine reads the neighbours a row at a time, so the table is indexed
// by a row-ordered code, two bits a neighbour:
//
//   bits  0- 5: the row above, left to right     N3 N2 N1
//   bits  6- 9: left, then right                 N4 .. N0
//   bits 10-15: the row below, left to right     N5 N6 N7
class RemovalTable {
public:
    RemovalTable() {
        for (int code = 0; code < kNeighbourhoodCodes; ++code)
            if (Removable(static_cast<NeighbourhoodCode>(code))) {
                const unsigned index = RowOrdered(static_cast<NeighbourhoodCode>(code));
                bits_[index >> 6] |= 1ull << (index & 63);
            }
    }
    bool operator[](unsigned index) const { return (bits_[index >> 6] >> (index & 63)) & 1; }

    static unsigned RowOrdered(NeighbourhoodCode code) {
        constexpr int kSlotOf[8] = {4, 2, 1, 0, 3, 5, 6, 7};  // slot of N_k in the row order
        unsigned index = 0;
        for (int k = 0; k < 8; ++k) index |= static_cast<unsigned>(NeighbourState(code, k)) << (2 * kSlotOf[k]);
        return index;
    }

private:
    std::uint64_t bits_[kNeighbourhoodCodes / 64] = {};
};

const RemovalTable& Removal() {
    static const RemovalTable table;
    return table;
}

constexpr auto kWhiteState = static_cast<std::uint8_t>(State::White);
constexpr auto kBlackState = static_cast<std::uint8_t>(State::Black);
constexpr auto kMarkedState = static_cast<std::uint8_t>(State::Marked);
constexpr auto kNeitherState = static_cast<std::uint8_t>(State::Neither);

// A set of positions in a plane of rows, one bit each, taken out a row at a
// time in raster order. A second level of bits, one per word, lets a walk
// skip empty stretches at once.
//
// With two threads, each works on rows of its own, but the second-level
// words span rows of both; shared() makes their updates atomic.
class PositionSet {
public:
    PositionSet(std::size_t rows, std::size_t stride)
        : stride_(stride),
          words_((rows * stride + 63) / 64),
          summary_((words_.size() + 63) / 64 * kSpread) {}

    void Share(bool shared) { shared_ = shared; }

    void Add(std::size_t i) {
        const std::size_t w = i >> 6;
        words_[w] |= 1ull << (i & 63);
        const std::uint64_t bit = 1ull << (w & 63);
        std::uint64_t& summary = Summary(w >> 6);
        if (Load(summary) & bit) return;
        if (shared_) std::atomic_ref<std::uint64_t>(summary).fetch_or(bit, std::memory_order_relaxed);
        else summary |= bit;
    }

    // Calls visit(i) for every member of the row in increasing order,
    // removing each before its visit. A visit may add members to this row
    // only ahead of itself; the walk meets them.
    template <typename Visit>
    void DrainRow(std::size_t row, Visit visit) {
        ForEachWordOfRow(row, [&](std::size_t w, std::uint64_t inRow) {
            while (const std::uint64_t bits = words_[w] & inRow) {
                words_[w] &= ~(bits & -bits);
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            }
            // The word may still hold members of the neighbouring rows.
            if (words_[w] == 0) ClearSummary(w);
        });
    }

    // The first row from firstRow to lastRow that has a member; lastRow + 1
    // if none has.
    std::size_t FirstRowWithMembers(std::size_t firstRow, std::size_t lastRow) const {
        const std::size_t begin = firstRow * stride_, end = (lastRow + 1) * stride_;
        for (std::size_t w = begin >> 6; w * 64 < end;) {
            const std::uint64_t due = Load(Summary(w >> 6)) & (~0ull << (w & 63));
            if (due == 0) {
                w = (w | 63) + 1;
                continue;
            }
            w = (w & ~std::size_t{63}) + static_cast<std::size_t>(std::countr_zero(due));
            if (w * 64 >= end) break;  // past the last row, maybe another thread's
            std::uint64_t bits = words_[w];
            if (w == begin >> 6) bits &= ~0ull << (begin & 63);
            if (bits != 0) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                return i < end ? i / stride_ : lastRow + 1;
            }
            ++w;
        }
        return lastRow + 1;
    }

    // Calls visit(i) for every member of the row, leaving the set as it is.
    template <typename Visit>
    void ForEachInRow(std::size_t row, Visit visit) const {
        ForEachWordOfRow(row, [&](std::size_t w, std::uint64_t inRow) {
            for (std::uint64_t bits = words_[w] & inRow; bits != 0; bits &= bits - 1)
                visit(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        });
    }

private:
    // Second-level word k, a cache line to itself: two threads work a few
    // rows apart, and the words of nearby rows would share lines.
    std::uint64_t& Summary(std::size_t k) { return summary_[k * kSpread]; }
    const std::uint64_t& Summary(std::size_t k) const { return summary_[k * kSpread]; }
    static constexpr std::size_t kSpread = 64 / sizeof(std::uint64_t);

    std::uint64_t Load(const std::uint64_t& summary) const {
        if (shared_) return std::atomic_ref<const std::uint64_t>(summary).load(std::memory_order_relaxed);
        return summary;
    }

    void ClearSummary(std::size_t w) {
        const std::uint64_t keep = ~(1ull << (w & 63));
        std::uint64_t& summary = Summary(w >> 6);
        if (shared_) std::atomic_ref<std::uint64_t>(summary).fetch_and(keep, std::memory_order_relaxed);
        else summary &= keep;
    }

    // Calls each(w, inRow) for the words of the row that may hold members,
    // in order; inRow masks out the bits of the neighbouring rows that share
    // the row's first and last word. each may add members ahead in the row.
    template <typename Each>
    void ForEachWordOfRow(std::size_t row, Each each) const {
        const std::size_t begin = row * stride_, end = begin + stride_;
        const std::size_t first = begin >> 6, last = (end - 1) >> 6;
        const std::uint64_t head = ~0ull << (begin & 63);
        const std::uint64_t tail = ~0ull >> (63 - ((end - 1) & 63));
        for (std::size_t sw = first >> 6; sw <= last >> 6; ++sw) {
            // The words of this second-level word that lie in the row.
            std::uint64_t range = ~0ull;
            if (sw == first >> 6) range &= ~0ull << (first & 63);
            if (sw == last >> 6) range &= ~0ull >> (63 - (last & 63));
            while (const std::uint64_t due = Load(Summary(sw)) & range) {
                const int j = std::countr_zero(due);
                range &= ~(1ull << j);
                const std::size_t w = sw * 64 + static_cast<std::size_t>(j);
                each(w, (w == first ? head : ~0ull) & (w == last ? tail : ~0ull));
            }
        }
    }

    std::size_t stride_;
    platform::ZeroedArray<std::uint64_t> words_;
    platform::ZeroedArray<std::uint64_t> summary_;  // bit w of word k: words_[64k + w] may be non-zero
    bool shared_ = false;
};

// Works on a plane of states, one byte per pixel with a frame of "neither"
// around the picture, so every pixel has eight neighbours to read. Plane row
// r holds picture row r - 1.
//
// A pixel's decision depends only on its eight neighbours, so a pass decides
// only the pixels whose neighbourhood may have changed the decision since
// they were last decided: in the first pass every black pixel; later, the
// black neighbours of the pixels whitened at the end of the pass before.
// A neighbour turning from black to marked within a pass never makes a pixel
// removable (the edge, end-point and connectivity tests see no difference,
// and the other two can only fail where they held), so a pixel found to stay
// is not decided again until a neighbour turns white.
//
// The marks of row r are whitened as soon as the pass has decided row r + 1,
// the last row that reads them. So the next pass can follow the current one
// down the picture a few rows behind.
class Thinner {
public:
    Thinner(Cimg& store, int width, int height, ThinningProgress* progress)
        : width_(width),
          height_(height),
          stride_(static_cast<std::size_t>(width) + 2),
          // Spare bytes at the end: states are read up to eight at a time.
          plane_(stride_ * (static_cast<std::size_t>(height) + 2) + 16),
          toDecide_(static_cast<std::size_t>(height) + 2, stride_),
          whitened_(static_cast<std::size_t>(height) + 2, stride_),
          store_(store),
          progress_(progress) {
        if (progress_) progress_->rows.store(height, std::memory_order_relaxed);
        // The first row taken makes the picture private and 24-bit, before
        // any second thread asks for rows.
        store_.Row(0);
        // The frame rows above and below; each made row sets its own ends.
        std::memset(&plane_[0], kNeitherState, stride_);
        std::memset(&plane_[RowStart(RowCount() + 1)], kNeitherState, stride_);
    }

    int Run(int threads) {
        const bool sideBySide = threads > 1 && SideBySideFits();
        for (PositionSet* set : {&toDecide_, &whitened_}) set->Share(sideBySide);
        PassChain chain(RowCount(), sideBySide ? kThreadLag : 1);
        if (!sideBySide) {
            RunPasses(chain);
            if (StopAsked()) return 0;
            WriteBackRows(1, RowCount());
            return chain.LastPass();
        }
        std::thread helper([&] { RunPasses(chain, 1); });
        RunPasses(chain, 0);
        helper.join();
        // Until the write-back the store's pixels are untouched.
        if (StopAsked()) return 0;
        const std::size_t middle = RowCount() / 2;
        std::thread lowerHalf([&] { WriteBackRows(middle + 1, RowCount()); });
        WriteBackRows(1, middle);
        lowerHalf.join();
        return chain.LastPass();
    }

private:
    std::size_t RowCount() const { return static_cast<std::size_t>(height_); }
    std::size_t RowStart(std::size_t r) const { return r * stride_; }

    // Plane row r from picture row r - 1.
    void ConvertRow(std::size_t r) {
        static const auto stateOf = [] {
            std::array<std::uint8_t, 256> table{};
            for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(StateOfValue(static_cast<std::uint8_t>(v)));
            return table;
        }();
        const std::uint8_t* red = store_.Row(static_cast<int>(r) - 1) + 2;
        std::uint8_t* states = &plane_[RowStart(r) + 1];
        states[-1] = states[width_] = kNeitherState;
        for (int x = 0; x < width_; ++x) states[x] = stateOf[red[3 * x]];
    }

    // The row-ordered code of the neighbours of plane position i.
    unsigned CodeAt(std::size_t i) const {
        const std::uint8_t* p = &plane_[i];
        const std::size_t s = stride_;
        const unsigned above = ThreeStates(p - s - 1);
        const unsigned sides = Load4(p - 1) & 0x030003;  // left in byte 0, right in byte 2
        const unsigned below = ThreeStates(p + s - 1);
        return above | ((sides | sides >> 14) & 0xF) << 6 | below << 10;
    }

    static unsigned Load4(const std::uint8_t* p) {
        std::uint32_t four;
        std::memcpy(&four, p, sizeof four);
        return four;
    }

    // Three states from three bytes, two bits each: the multiplication
    // moves bytes 0, 1 and 2 side by side at bits 12 to 17.
    static unsigned ThreeStates(const std::uint8_t* p) {
        return ((Load4(p) & 0x030303) * 0x1041) >> 12 & 0x3F;
    }

    bool IsBlack(std::size_t i) const { return plane_[i] == kBlackState; }

    void DecideIfBlack(std::size_t i) {
        if (IsBlack(i)) toDecide_.Add(i);
    }

    // A pass's marks not yet whitened: those of the row before the one
    // being decided, and those of that row.
    struct Marks {
        std::vector<std::size_t> above;
        std::vector<std::size_t> here;
    };

    bool MarkIfRemovable(std::size_t i, Marks& marks) {
        if (!IsBlack(i) || !removable_[CodeAt(i)]) return false;
        plane_[i] = kMarkedState;
        marks.here.push_back(i);
        return true;
    }

    // The first pass decides the black pixels of the row that have a white
    // edge neighbour (no other can be removed), in order; marks already in
    // the picture are whitened with the pass's own. Eight pixels at a time.
    bool MarkFirstPassRow(std::size_t r, Marks& marks) {
        bool changed = false;
        const std::size_t s = stride_;
        const std::size_t begin = RowStart(r) + 1, end = begin + static_cast<std::size_t>(width_);
        for (std::size_t group = begin; group < end; group += 8) {
            const std::uint8_t* p = &plane_[group];
            const std::uint64_t whiteAround =
                Whites(Load8(p - 1)) | Whites(Load8(p + 1)) | Whites(Load8(p - s)) | Whites(Load8(p + s));
            const std::uint64_t here = Load8(p);
            std::uint64_t due = (Blacks(here) & whiteAround) | Marked(here);
            if (end - group < 8) due &= (1ull << (8 * (end - group))) - 1;
            for (; due != 0; due &= due - 1) {
                const std::size_t i = group + static_cast<std::size_t>(std::countr_zero(due)) / 8;
                if (plane_[i] == kMarkedState) marks.here.push_back(i);
                else changed |= MarkIfRemovable(i, marks);
            }
        }
        return changed;
    }

    // Eight states side by side; each test leaves bit 0 of a byte set where
    // the state is the one asked for. States are 0 to 3, two bits each.
    static std::uint64_t Load8(const std::uint8_t* p) {
        std::uint64_t eight;
        std::memcpy(&eight, p, sizeof eight);
        return eight;
    }
    static constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
    static std::uint64_t Whites(std::uint64_t states) { return ~(states | states >> 1) & kLowBits; }
    static std::uint64_t Blacks(std::uint64_t states) { return states & ~(states >> 1) & kLowBits; }
    static std::uint64_t Marked(std::uint64_t states) { return states >> 1 & ~states & kLowBits; }

    // Later passes decide only the pixels due in the row.
    bool MarkRow(std::size_t r, Marks& marks) {
        bool changed = false;
        toDecide_.DrainRow(r, [&](std::size_t i) { changed |= MarkIfRemovable(i, marks); });
        return changed;
    }

    // Whitens marks; their black neighbours are decided again in the next
    // pass.
    void EraseMarked(std::vector<std::size_t>& marks) {
        const std::size_t s = stride_;
        for (const std::size_t i : marks) {
            plane_[i] = kWhiteState;
            whitened_.Add(i);
            DecideIfBlack(i - s - 1);
            DecideIfBlack(i - s);
            DecideIfBlack(i - s + 1);
            DecideIfBlack(i - 1);
            DecideIfBlack(i + 1);
            DecideIfBlack(i + s - 1);
            DecideIfBlack(i + s);
            DecideIfBlack(i + s + 1);
        }
        marks.clear();
    }

    // -----------------------------------------------------------------------
    // Passes in a chain. Pass 0 turns picture rows into plane rows; pass p
    // may decide row q once pass p - 1 has whitened (or, for pass 0, made)
    // row q + 1: from then on pass p - 1 touches only rows below, and rows up
    // to q + 1 hold what it left. So the passes run down the picture
    // together a few rows apart, all working while the rows are in the
    // cache. Pass p + 1 starts once pass p has marked anything; the first
    // pass to mark nothing is the last.
    //
    // With two threads, any thread may advance any of the first passes that
    // is free, a few rows at a time, so the threads share the heavy early
    // passes however the work falls. Later passes come in blocks, each
    // block held by one thread: a pass reads the rows the pass before it
    // has just written, and when that pass ran on the other core every row
    // it touched has to move between the caches. Thick figures need
    // hundreds of light passes, where those moves cost more than the second
    // thread gains.

    // With two threads, a pass deciding row q writes rows q - 2 to q and
    // reads up to q + 1, while the pass before it, having whitened row e,
    // writes from row e on. Two rows of lag keep them apart, and rows of at
    // least 64 pixels keep their bit words apart.
    static constexpr std::size_t kThreadLag = 2;
    static constexpr std::size_t kRowsPerTurn = 32;
    // Passes started but not finished; a pass waits to start beyond this.
    static constexpr int kPassesInFlight = 512;
    // Passes either thread may take; after them, blocks of passes taken in
    // turn by one thread and the other.
    static constexpr int kSharedPasses = 8;
    static constexpr int kPassesPerBlock = 16;

    // Whether the thread may advance the pass; thread -1 works alone.
    static bool TakesPass(int thread, int pass) {
        return thread < 0 || pass < kSharedPasses || (pass - kSharedPasses) / kPassesPerBlock % 2 == thread;
    }

    bool SideBySideFits() const {
        return stride_ >= 64 && RowCount() > 4 * kThreadLag;
    }

    // Makes row r of the pass, or decides it and whitens the marks of row
    // r - 1, which no later decision of the pass reads. True if it marked
    // anything (pass 0 counts as marking, so pass 1 follows it).
    bool AdvanceRow(int pass, std::size_t r, Marks& marks) {
        if (pass == 0) {
            ConvertRow(r);
            return true;
        }
        const bool changed = pass == 1 ? MarkFirstPassRow(r, marks) : MarkRow(r, marks);
        EraseMarked(marks.above);
        std::swap(marks.above, marks.here);
        if (r == RowCount()) EraseMarked(marks.above);
        return changed;
    }

    // What every pass in flight tells the threads, a cache line each.
    struct alignas(64) PassSlot {
        std::atomic<int> pass{-1};            // the pass held, once ready
        std::atomic<bool> busy{false};        // a thread is advancing it
        std::atomic<std::size_t> decided{0};  // rows decided (pass 0: made)
        std::atomic<std::size_t> whitened{0}; // rows whitened (pass 0: made)
        std::atomic<bool> changed{false};
        std::atomic<bool> finished{false};
        Marks marks;  // only for the thread holding the pass
    };

    class PassChain {
    public:
        PassChain(std::size_t rows, std::size_t lag) : rows_(rows), lag_(lag), slots_(kPassesInFlight + 2) {
            Prepare(0);
        }

        std::size_t Rows() const { return rows_; }
        std::size_t Lag() const { return lag_; }
        PassSlot& Slot(int pass) { return slots_[static_cast<std::size_t>(pass) % slots_.size()]; }
        int Oldest() const { return oldest_.load(std::memory_order_acquire); }
        int Newest() const { return newest_.load(std::memory_order_acquire); }
        int LastPass() const { return lastPass_.load(std::memory_order_acquire); }
        bool Ended() const {
            const int last = LastPass();
            return last != 0 && Oldest() > last;
        }

        // The number of rows the pass may have decided by now.
        std::size_t Limit(int pass) {
            if (pass == 0) return rows_;
            PassSlot& before = Slot(pass - 1);
            if (before.finished.load(std::memory_order_acquire)) return rows_;
            const std::size_t whitened = before.whitened.load(std::memory_order_acquire);
            return whitened > lag_ ? whitened - lag_ : 0;
        }

        // Starts the pass after the newest once the newest has marked
        // something; one thread wins.
        void StartNext() {
            int newest = Newest();
            if (LastPass() != 0 || newest - Oldest() + 1 >= kPassesInFlight) return;
            PassSlot& slot = Slot(newest);
            if (slot.pass.load(std::memory_order_acquire) != newest ||
                !slot.changed.load(std::memory_order_acquire))
                return;
            if (newest_.compare_exchange_strong(newest, newest + 1)) Prepare(newest + 1);
        }

        void Finish(int pass, bool changed) {
            if (!changed) lastPass_.store(pass, std::memory_order_release);
            Slot(pass).finished.store(true, std::memory_order_release);
        }

        // Lets go of finished passes at the old end of the chain.
        void Retire() {
            for (int oldest = Oldest(); oldest <= Newest(); ++oldest) {
                PassSlot& slot = Slot(oldest);
                if (slot.pass.load(std::memory_order_acquire) != oldest ||
                    !slot.finished.load(std::memory_order_acquire) ||
                    !oldest_.compare_exchange_strong(oldest, oldest + 1))
                    return;
            }
        }

    private:
        void Prepare(int pass) {
            PassSlot& slot = Slot(pass);
            slot.decided.store(0, std::memory_order_relaxed);
            slot.whitened.store(0, std::memory_order_relaxed);
            slot.changed.store(false, std::memory_order_relaxed);
            slot.finished.store(false, std::memory_order_relaxed);
            slot.busy.store(false, std::memory_order_relaxed);
            slot.pass.store(pass, std::memory_order_release);
        }

        std::size_t rows_;
        std::size_t lag_;
        std::vector<PassSlot> slots_;
        std::atomic<int> oldest_{0};
        std::atomic<int> newest_{0};
        std::atomic<int> lastPass_{0};
    };

    // Advances whatever pass is free and may go on, until the chain ends.
    // Works down the chain from the oldest pass to the newest, advancing
    // each that may go on; then starts the next pass if it is due and comes
    // round again. Each pass looked at touches only its own slot and the one
    // before it, so two threads seldom meet.
    void RunPasses(PassChain& chain, int thread = -1) {
        int idleRounds = 0;
        bool progressed = false;
        for (int pass = chain.Oldest(); !chain.Ended() && !StopAsked(); ++pass) {
            if (pass <= chain.Newest()) {
                if (TakesPass(thread, pass)) progressed |= TryAdvance(chain, pass);
                continue;
            }
            chain.StartNext();
            chain.Retire();
            pass = chain.Oldest() - 1;
            idleRounds = progressed ? 0 : idleRounds + 1;
            progressed = false;
            // Waiting on the other thread.
            if (idleRounds > 16) std::this_thread::yield();
        }
    }

    // Takes the pass if it is free and may go on, and advances it a few rows.
    bool TryAdvance(PassChain& chain, int pass) {
        PassSlot& slot = chain.Slot(pass);
        if (!Running(slot, pass) || chain.Limit(pass) <= slot.decided.load(std::memory_order_relaxed))
            return false;
        bool free = false;
        if (!slot.busy.compare_exchange_strong(free, true, std::memory_order_acquire)) return false;
        // Held now, the pass cannot finish under us, nor its slot or the one
        // before it be given to another pass.
        const bool advanced = Running(slot, pass) && AdvanceHeld(chain, slot, pass);
        slot.busy.store(false, std::memory_order_release);
        return advanced;
    }

    static bool Running(const PassSlot& slot, int pass) {
        return slot.pass.load(std::memory_order_acquire) == pass && !slot.finished.load(std::memory_order_acquire);
    }

    // The progress is published once per turn, not per row: the pass after
    // it reads the slot, and on the other thread every publication is a
    // cache line moving between the cores.
    bool AdvanceHeld(PassChain& chain, PassSlot& slot, int pass) {
        const std::size_t rows = chain.Rows();
        std::size_t decided = slot.decided.load(std::memory_order_relaxed);
        std::size_t whitened = decided;
        bool changed = slot.changed.load(std::memory_order_relaxed);
        for (std::size_t turn = 0; turn < kRowsPerTurn; ++turn) {
            const std::size_t limit = chain.Limit(pass);
            if (decided >= limit || StopAsked()) break;
            // With no marks waiting, rows with nothing due are passed over
            // at once: up to the limit, no more can come due in this pass.
            if (pass >= 2 && slot.marks.above.empty()) {
                const std::size_t next = toDecide_.FirstRowWithMembers(decided + 1, limit);
                if (next > limit) {
                    decided = whitened = limit;
                    break;
                }
                decided = next - 1;
            }
            const std::size_t r = ++decided;
            if (AdvanceRow(pass, r, slot.marks) && !changed) {
                changed = true;
                slot.changed.store(true, std::memory_order_release);
            }
            whitened = pass == 0 || r == rows ? r : r - 1;
        }
        const bool advanced = decided != slot.decided.load(std::memory_order_relaxed);
        if (advanced) {
            slot.decided.store(decided, std::memory_order_relaxed);
            slot.whitened.store(whitened, std::memory_order_release);
            if (progress_ && pass >= 1 && pass == chain.Oldest()) Report(pass, decided);
        }
        if (decided == rows) chain.Finish(pass, changed);
        return advanced;
    }

    bool StopAsked() const { return progress_ && progress_->stop.load(std::memory_order_relaxed); }

    void Report(int pass, std::size_t decided) {
        progress_->pass.store(pass, std::memory_order_relaxed);
        progress_->row.store(static_cast<std::int64_t>(decided), std::memory_order_relaxed);
    }

    // Whitens in the picture what was whitened in the plane, in one sweep in
    // raster order rather than a scattered write in every pass.
    void WriteBackRows(std::size_t first, std::size_t last) {
        for (std::size_t r = first; r <= last; ++r) {
            std::uint8_t* row = store_.Row(static_cast<int>(r) - 1);
            const std::size_t start = RowStart(r) + 1;
            whitened_.ForEachInRow(r, [&](std::size_t i) {
                std::uint8_t* pixel = row + 3 * (i - start);
                pixel[0] = pixel[1] = pixel[2] = kWhite;
            });
        }
    }

    const RemovalTable& removable_ = Removal();
    int width_;
    int height_;
    std::size_t stride_;
    platform::ZeroedArray<std::uint8_t> plane_;
    PositionSet toDecide_;  // pixels whose neighbourhood changed since their last decision
    PositionSet whitened_;  // every pixel whitened so far
    Cimg& store_;
    ThinningProgress* progress_;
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
