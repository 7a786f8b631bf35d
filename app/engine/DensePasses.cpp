#include "app/engine/DensePasses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/engine/BitCount.h"
#include "app/engine/CarryChain.h"
#include "app/engine/PictureRows.h"
#include "app/engine/RemovalCircuit.h"
#include "app/engine/Threads.h"

static_assert(sizeof(std::uint64_t) * 8 == 64, "a word holds 64 pixels");
static_assert(static_cast<int>(Cell::White) == 0 && static_cast<int>(Cell::Black) == 1 &&
                  static_cast<int>(Cell::Marked) == 2 && static_cast<int>(Cell::Whitened) == 4,
              "cells are read and written as these byte values");

namespace {

std::atomic<DenseChoice> chosen{DenseChoice::ByShare};
std::atomic<int> wordsLimit{8};

// The most words a step the processor and the limit allow.
int DenseStep() {
    const int limit = wordsLimit.load(std::memory_order_relaxed);
#ifdef CORVANEL_WIDE_WORDS
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    static const bool widest = wide && __builtin_cpu_supports("avx512f");
    if (limit >= 8 && widest) return 8;
    if (limit >= 4 && wide) return 4;
#else
    (void)limit;
#endif
    return 2;
}

using Word = std::uint64_t;

// Bit i set where cell i of the 64 from p has the value `value`.
Word CellsEqual(const Cell* p, Cell value) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    Word bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= static_cast<Word>(
                    static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, wanted))))
                << (16 * k);
    }
    return bits;
#else
    Word bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<Word>(p[i] == value) << i;
    return bits;
#endif
}

// Byte k of kBytesOf[b] is 0xFF where bit k of b is set.
constexpr auto kBytesOf = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            if (b >> k & 1) table[b] |= 0xFFull << (8 * k);
    return table;
}();

unsigned Count(Word bits) {
    return static_cast<unsigned>(BitsSet(bits));
}

using circuit::Word2;

template <class W>
constexpr int kLanes = sizeof(W) / sizeof(Word);

// W from the words at p onwards, and lane l of it.
template <class W>
[[gnu::always_inline]] inline W Load(const Word* p) {
    if constexpr (std::is_same_v<W, Word>) {
        return *p;
    } else {
        W v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
}
template <class W>
[[gnu::always_inline]] inline Word Lane(W v, int l) {
    if constexpr (std::is_same_v<W, Word>) {
        return v;
    } else {
        return v[l];
    }
}
template <class W>
[[gnu::always_inline]] inline void Store(Word* p, W v) {
    std::memcpy(p, &v, sizeof v);
}

// The neighbour to the left (x - 1) and to the right (x + 1) of each bit of
// the words at p, across the words beside them.
template <class W>
[[gnu::always_inline]] inline W Left(const Word* p) {
    return Load<W>(p) << 1 | Load<W>(p - 1) >> 63;
}
template <class W>
[[gnu::always_inline]] inline W Right(const Word* p) {
    return Load<W>(p) >> 1 | Load<W>(p + 1) << 63;
}

// Word i of rows r - 1, r and r + 1 of the white plane; the black and the
// marked plane of a row are `plane` and twice `plane` words on.
struct RowsAround {
    const Word* up;
    const Word* here;
    const Word* down;
    std::ptrdiff_t plane;
};

// Word i of rows r - 1, r and r + 1 of a plane of what a pass whitened.
struct RowRing {
    const Word* up;
    const Word* here;
    const Word* down;
};

// The ring of the pixels of the words from i on, read from the planes as
// the circuit asks for it. Without marks in the picture, a pass finds marks
// only in the row above and to the left (its own): none in N0 and N4 .. N7.
template <class W, bool kAnyMarks>
struct PlaneRing {
    RowsAround at;

    [[gnu::always_inline]] W Of(std::ptrdiff_t p, int k) const {
        const std::ptrdiff_t o = p * at.plane;
        switch (k) {
            case 0:
                return Right<W>(at.here + o);
            case 1:
                return Right<W>(at.up + o);
            case 2:
                return Load<W>(at.up + o);
            case 3:
                return Left<W>(at.up + o);
            case 4:
                return Left<W>(at.here + o);
            case 5:
                return Left<W>(at.down + o);
            case 6:
                return Load<W>(at.down + o);
            default:
                return Right<W>(at.down + o);
        }
    }
    [[gnu::always_inline]] W White(int k) const { return Of(0, k); }
    [[gnu::always_inline]] W Black(int k) const { return Of(1, k); }
    [[gnu::always_inline]] W Marked(int k) const {
        if (!kAnyMarks && (k == 0 || k >= 4)) return W{};
        return Of(2, k);
    }
};

// The pixels of the words from i on (`at` at word i, a lane of W each) that
// may go: black, with a white edge neighbour and, after the first pass, next
// to a pixel the pass before whitened (`before`, its rows r - 1 .. r + 1 at
// word i). Everywhere else the decision is "stays", and so is the carry.
template <class W, bool kFirst>
[[gnu::always_inline]] inline W MayGo(const RowsAround& at, const RowRing& before) {
    const Word* white = at.here;
    W centre = Load<W>(white + at.plane);
    if constexpr (!kFirst) {
        // Thinning.cpp: a pixel stays unless a neighbour was whitened.
        const auto whitenedAt = [&](std::ptrdiff_t j) {
            return Load<W>(before.up + j) | Load<W>(before.here + j) | Load<W>(before.down + j);
        };
        const W near = whitenedAt(0);
        centre &= near | near << 1 | near >> 1 | whitenedAt(-1) >> 63 | whitenedAt(1) << 63;
    }
    return centre & (Left<W>(white) | Right<W>(white) | Load<W>(at.up) | Load<W>(at.down));
}

}  // namespace

void ChooseDensePasses(DenseChoice choice) {
    chosen.store(choice, std::memory_order_relaxed);
}
DenseChoice DensePassesChosen() {
    return chosen.load(std::memory_order_relaxed);
}
void LimitDenseWords(int words) {
    wordsLimit.store(words, std::memory_order_relaxed);
}

namespace {

constexpr std::size_t WordsPerRow(int width) {
    return (static_cast<std::size_t>(width) + 63) / 64;
}

// A plane of what a pass whitened, with its frame.
std::size_t MadeWords(int width, int height) {
    return (WordsPerRow(width) + 2) * (static_cast<std::size_t>(height) + 2);
}

// The planes are given back in steps of this many bytes at least: a call a
// step.
constexpr std::size_t kGiveBackStep = std::size_t{64} << 10;
// The plane of states comes a huge page at a time (LargeMemory.h).
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

std::size_t DensePasses::MostBytes(int width, int height, int threads) {
    // A pass reads what the pass before whitened while, on two threads, the
    // pass before that may still run.
    const std::size_t madePlanes = threads >= 2 ? 3 : 2;
    // Each with its summary, a bit a word.
    const std::size_t summaryWords =
        ((WordsPerRow(width) + 63) / 64 + 2) * (static_cast<std::size_t>(height) + 2);
    return ((3 + madePlanes) * MadeWords(width, height) + madePlanes * summaryWords) *
               sizeof(Word) +
           WordsPerRow(width) * static_cast<std::size_t>(height) * sizeof(Word) +
           static_cast<std::size_t>(height);  // the rows whitened
}

std::size_t DensePasses::HandOverBytes(int width, int height, int threads) {
    // Each thread holds what it has not yet given back of the two blocks (a
    // step and a page at each end) beside its rows still to make, and the
    // plane's huge page it writes in; the planes of what the passes whitened
    // are gone.
    const std::size_t held = static_cast<std::size_t>(std::max(threads, 1)) *
                             (2 * (kGiveBackStep + 2 * 4096) + kHugePage);
    return std::min(held, MostBytes(width, height, 1));
}

// The words of a row made ready for the carry (circuit::ChainWord), in the
// order of the row: its own for each thread.
struct DensePasses::ReadyWords {
    explicit ReadyWords(std::size_t words)
        : ifBeforeStays(words + 1), ifBeforeGoes(words + 1), word(words + 1) {}
    std::vector<Word> ifBeforeStays, ifBeforeGoes;
    std::vector<std::size_t> word;
};

DensePasses::DensePasses(int width, int height, Cell frame)
    : width_(width),
      height_(height),
      wordsPerRow_(WordsPerRow(width)),
      rowWords_(3 * (wordsPerRow_ + 2)),
      words_(rowWords_ * (static_cast<std::size_t>(height) + 2), platform::Writing::Whole),
      wasWhite_(wordsPerRow_ * static_cast<std::size_t>(height), platform::Writing::Whole),
      whitened_(static_cast<std::size_t>(height)),
      frame_(frame) {
    // The last word of a row holds only the pixels within the width.
    const unsigned tail = static_cast<unsigned>(width_) % 64;
    inRow_ = tail == 0 ? ~Word{0} : (Word{1} << tail) - 1;
    // A white frame: the rows above and below (each row sets its own ends).
    if (frame_ == Cell::White)
        for (std::ptrdiff_t r : {std::ptrdiff_t{-1}, static_cast<std::ptrdiff_t>(height_)})
            for (std::ptrdiff_t i = -1; i <= static_cast<std::ptrdiff_t>(wordsPerRow_); ++i)
                At(r, kWhite)[i] = ~Word{0};
}

template <typename Work>
void DensePasses::OnRows(int threads, Work work) const {
    const std::ptrdiff_t rows = height_;
    if (threads < 2 || rows < 2) {
        work(std::ptrdiff_t{0}, rows);
        return;
    }
    // Nothing here throws but the rows' own work, whose error comes out here.
    RunTwo([&] { work(std::ptrdiff_t{0}, rows / 2); }, [&] { work(rows / 2, rows); }, [] {});
}

bool DensePasses::Fill(PictureRows& rows, int threads, const std::atomic<bool>& stop) {
    Word marks[2] = {0, 0};
    OnRows(threads, [&](std::ptrdiff_t first, std::ptrdiff_t end) {
        FillRows(rows, first, end, stop, marks[first == 0 ? 0 : 1]);
    });
    anyMarks_ = (marks[0] | marks[1]) != 0;
    return !stop.load(std::memory_order_relaxed);
}

// Each row goes through a row of cells, which stays in the cache.
void DensePasses::FillRows(PictureRows& rows, std::ptrdiff_t first, std::ptrdiff_t end,
                           const std::atomic<bool>& stop, Word& marks) {
    // Cells past the row's end are read a word at a time and masked off.
    std::vector<Cell> cells(64 * wordsPerRow_, Cell::White);
    const bool whiteFrame = frame_ == Cell::White;
    for (std::ptrdiff_t r = first; r < end; ++r) {
        if (stop.load(std::memory_order_relaxed)) return;
        rows.Fill(static_cast<std::size_t>(r), 0, cells.data(), static_cast<std::size_t>(width_));
        Word* white = At(r, kWhite);
        Word* black = At(r, kBlack);
        Word* marked = At(r, kMarked);
        Word* was = &wasWhite_[static_cast<std::size_t>(r) * wordsPerRow_];
        for (std::size_t i = 0; i < wordsPerRow_; ++i) {
            const Cell* p = cells.data() + 64 * i;
            const Word keep = i + 1 == wordsPerRow_ ? inRow_ : ~Word{0};
            white[i] = was[i] = CellsEqual(p, Cell::White) & keep;
            black[i] = CellsEqual(p, Cell::Black) & keep;
            marked[i] = CellsEqual(p, Cell::Marked) & keep;
            marks |= marked[i];
        }
        // A white frame: the words beside the row and the bits past its width.
        if (whiteFrame) {
            white[-1] = white[wordsPerRow_] = ~Word{0};
            white[wordsPerRow_ - 1] |= ~inRow_;
        }
    }
}

DensePasses::Outcome DensePasses::Run(int threads, const std::atomic<bool>& stop,
                                      ThinningProgress* progress, const GoesOn& goesOn,
                                      ThreadPlan& plan) {
    Schedule schedule{goesOn, threads >= 2 ? 2 : 1};
    step_ = DenseStep();
    // A pass reads what the pass before whitened while, on two threads, the
    // pass before that may still run.
    const int planes = schedule.step + 1;
    summaryWords_ = (wordsPerRow_ + 63) / 64;
    while (madePlanes_.size() < static_cast<std::size_t>(planes)) {
        madePlanes_.emplace_back((wordsPerRow_ + 2) * (static_cast<std::size_t>(height_) + 2),
                                 platform::Writing::Whole);
        summaries_.emplace_back((summaryWords_ + 2) * (static_cast<std::size_t>(height_) + 2),
                                platform::Writing::Whole);
    }
    if (schedule.step == 1) {
        RunPasses(1, schedule, stop, progress, nullptr);
    } else {
        // Odd passes here, even ones on a second thread, each a few rows
        // behind the one before.
        // Nothing in a pass throws: there is nothing to stop on an error.
        RunTwo([&] { RunPasses(1, schedule, stop, progress, nullptr); },
               [&] {
                   const std::unique_ptr<HelperWatch> watch = plan.WatchHelper();
                   RunPasses(2, schedule, stop, progress, watch.get());
               },
               [] {});
    }
    if (stop.load(std::memory_order_relaxed)) return {0, false};
    const int ended = schedule.ended.load(std::memory_order_relaxed);
    if (ended != 0) return {ended, true};
    return {schedule.last.load(std::memory_order_relaxed), false};
}

void DensePasses::RunPasses(int first, Schedule& schedule, const std::atomic<bool>& stop,
                            ThinningProgress* progress, HelperWatch* watch) {
    for (int pass = first; pass <= schedule.last.load(std::memory_order_relaxed);
         pass += StepAfter(pass, schedule)) {
        // The oldest pass running is reported: the first here, each later one
        // once the pass before it ends.
        if (progress && pass == 1) progress->pass.store(pass, std::memory_order_relaxed);
        const std::atomic<std::int64_t>* before =
            schedule.step == 2 && pass > 1 ? &schedule.ready[(pass - 1) % 3] : nullptr;
        if (!Pass(pass, schedule, stop, progress, before, watch)) return;
        if (watch && schedule.alone.load(std::memory_order_relaxed) != 0) return;
    }
}

// The passes between those a thread runs: two on two threads, one once the
// second thread has left (from the pass after its last on). The first
// thread reads it only after the second's last pass has published its rows.
int DensePasses::StepAfter(int pass, const Schedule& schedule) {
    const int alone = schedule.alone.load(std::memory_order_relaxed);
    return alone != 0 && pass + 1 >= alone ? 1 : schedule.step;
}

// The rows the pass before has made ready (`before`, null if it has ended):
// deciding row r reads rows r - 1 .. r + 1, and they are ready once the pass
// before has whitened its marks there.
bool DensePasses::Pass(int pass, Schedule& schedule, const std::atomic<bool>& stop,
                       ThinningProgress* progress, const std::atomic<std::int64_t>* before,
                       HelperWatch* watch) {
    // Rows are published as pass * (height + 1) + rows: the count only
    // grows, so the pass after never mistakes one of an older pass for it.
    std::atomic<std::int64_t>& ready = schedule.ready[pass % 3];
    const std::int64_t base = static_cast<std::int64_t>(pass) * (height_ + 1);
    std::uint64_t marked = 0;
    ReadyWords words(wordsPerRow_);
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const std::int64_t rowsBefore = std::min<std::int64_t>(r + 2, height_);
        if (before && !WaitFor(*before, base - (height_ + 1) + rowsBefore, stop)) return false;
        marked += pass == 1 ? (anyMarks_ ? DecideRow<true, true>(pass, r, words)
                                         : DecideRow<false, true>(pass, r, words))
                            : DecideRow<false, false>(pass, r, words);
        // DecideRow has marked row r and whitened row r - 1.
        MarkRow(pass, r, pass == 1 && anyMarks_);
        ready.store(base + r, std::memory_order_release);
        if (progress && progress->pass.load(std::memory_order_relaxed) == pass)
            progress->row.store(r + 1, std::memory_order_relaxed);
    }
    WhitenMarks(pass, height_ - 1);
    Decide(pass, marked, schedule);
    // A second thread kept from the processor holds up every pass after its
    // own: found so, it leaves after this pass, and says so before the pass
    // after this one can have read its last rows.
    if (watch && watch->Behind()) schedule.alone.store(pass + 2, std::memory_order_relaxed);
    if (progress && pass < schedule.last.load(std::memory_order_relaxed)) {
        progress->pass.store(pass + 1, std::memory_order_relaxed);
        progress->row.store(0, std::memory_order_relaxed);
    }
    ready.store(base + height_, std::memory_order_release);
    return true;
}

bool DensePasses::WaitFor(const std::atomic<std::int64_t>& ready, std::int64_t rows,
                          const std::atomic<bool>& stop) {
    for (int spins = 0; ready.load(std::memory_order_acquire) < rows; ++spins) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (spins > 64) std::this_thread::yield();
    }
    return true;
}

// Whether a pass follows: before the pass publishes its last rows, so the
// pass after it, which waits for them, finds what was decided.
void DensePasses::Decide(int pass, std::uint64_t marked, Schedule& schedule) {
    schedule.marks[pass % 4].store(marked, std::memory_order_relaxed);
    const std::uint64_t markedBefore =
        pass > 1 ? schedule.marks[(pass - 1) % 4].load(std::memory_order_relaxed) : 0;
    int last = schedule.last.load(std::memory_order_relaxed);
    if (marked == 0) {
        if (schedule.ended.load(std::memory_order_relaxed) == 0)
            schedule.ended.store(pass, std::memory_order_relaxed);
        last = std::min(last, pass);
    } else if (!schedule.goesOn(pass, marked, markedBefore)) {
        // The pass after this one has already started on the other thread.
        last = std::min(last, pass + StepAfter(pass, schedule) - 1);
    }
    schedule.last.store(last, std::memory_order_relaxed);
}

template <bool kAnyMarks, bool kFirst>
std::uint64_t DensePasses::DecideRow(int pass, std::ptrdiff_t r, ReadyWords& ready) {
#ifdef CORVANEL_WIDE_WORDS
    if (step_ == 8) return DecideRowWidest<kAnyMarks, kFirst>(pass, r, ready);
    if (step_ == 4) return DecideRowWide<kAnyMarks, kFirst>(pass, r, ready);
#endif
    return DecideRowWith<Word2, kAnyMarks, kFirst>(pass, r, ready);
}

#ifdef CORVANEL_WIDE_WORDS
template <bool kAnyMarks, bool kFirst>
CORVANEL_WIDE_WORDS std::uint64_t DensePasses::DecideRowWide(int pass, std::ptrdiff_t r,
                                                             ReadyWords& ready) {
    return DecideRowWith<circuit::Word4, kAnyMarks, kFirst>(pass, r, ready);
}

template <bool kAnyMarks, bool kFirst>
CORVANEL_WIDEST_WORDS std::uint64_t DensePasses::DecideRowWidest(int pass, std::ptrdiff_t r,
                                                                 ReadyWords& ready) {
    return DecideRowWith<circuit::Word8, kAnyMarks, kFirst>(pass, r, ready);
}
#endif

// W: the most words the circuit runs on in one step.
template <class W, bool kAnyMarks, bool kFirst>
[[gnu::always_inline]] inline std::uint64_t DensePasses::DecideRowWith(int pass, std::ptrdiff_t r,
                                                                       ReadyWords& ready) {
    constexpr std::size_t kStep = kLanes<W>;
    Word* made = Made(MadePlane(pass), r);
    Word* summary = Summary(pass, r);
    // op(i, V*) on the words of each 64 of a row whose bit word in `bits` (a
    // summary) is not 0, kStep a step (the row's last ones one at a time).
    const auto eachBlock = [&](const Word* bits, auto op) __attribute__((always_inline)) {
        for (std::size_t k = 0; k < summaryWords_; ++k) {
            if (bits[k] == 0) continue;
            const std::size_t end = std::min(64 * k + 64, wordsPerRow_);
            std::size_t i = 64 * k;
            for (; i + kStep <= end; i += kStep) op(i, static_cast<W*>(nullptr));
            for (; i < end; ++i) op(i, static_cast<Word*>(nullptr));
        }
    };
    // What an older pass left in the plane.
    eachBlock(
        summary, [&]<class V>(std::size_t i, V*)
                     __attribute__((always_inline)) { Store(made + i, V{}); });
    for (std::size_t k = 0; k < summaryWords_; ++k) summary[k] = 0;
    const auto plane = static_cast<std::ptrdiff_t>(wordsPerRow_ + 2);
    const RowsAround row{At(r - 1, kWhite), At(r, kWhite), At(r + 1, kWhite), plane};
    const platform::ZeroedArray<Word>& madeBefore = MadePlane(pass - 1);
    const RowRing before{Made(madeBefore, r - 1), Made(madeBefore, r), Made(madeBefore, r + 1)};
    const auto around = [&](std::size_t i) __attribute__((always_inline)) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        return RowsAround{row.up + at, row.here + at, row.down + at, plane};
    };
    const auto beforeAround = [&](std::size_t i) __attribute__((always_inline)) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        return RowRing{before.up + at, before.here + at, before.down + at};
    };
    // Bit b of the result set where word first + b may go, for words `words`
    // of the 64 from `first` (those within the row): one at a time where
    // they are few, else every word of them, kStep a step.
    const auto mayGoAmong = [&](std::size_t first, Word words) __attribute__((always_inline)) {
        Word mayGo = 0;
        if (Count(words) < 16) {
            for (; words != 0; words &= words - 1) {
                const auto b = static_cast<unsigned>(std::countr_zero(words));
                const Word bits = MayGo<Word, kFirst>(around(first + b), beforeAround(first + b));
                mayGo |= static_cast<Word>(bits != 0) << b;
            }
            return mayGo;
        }
        const std::size_t end = std::min(first + 64, wordsPerRow_);
        std::size_t i = first;
        for (; i + kStep <= end; i += kStep) {
            const W bits = MayGo<W, kFirst>(around(i), beforeAround(i));
            for (std::size_t l = 0; l < kStep; ++l)
                mayGo |= static_cast<Word>(Lane(bits, static_cast<int>(l)) != 0) << (i - first + l);
        }
        for (; i < end; ++i) {
            const Word bits = MayGo<Word, kFirst>(around(i), beforeAround(i));
            mayGo |= static_cast<Word>(bits != 0) << (i - first);
        }
        return mayGo & words;
    };
    // The circuit on the words from i on, one a lane of V, and the part of
    // the chain that needs no carry.
    std::size_t slots = 0;
    const auto prepare = [&]<class V>(std::size_t i, V*) __attribute__((always_inline)) {
        const RowsAround at = around(i);
        const V black = Load<V>(at.here + plane);
        const circuit::Decisions d = circuit::DecisionsOf(PlaneRing<V, kAnyMarks>{at}, black);
        const circuit::ChainWord<V> chain = circuit::PrepareChain(d.fixed, d.value);
        Store(&ready.ifBeforeStays[slots], chain.ifBeforeStays);
        Store(&ready.ifBeforeGoes[slots], chain.ifBeforeGoes);
        for (int l = 0; l < kLanes<V>; ++l) ready.word[slots + l] = i + l;
        slots += kLanes<V>;
    };
    // The words that may go are found first, without a branch for each, and
    // then made ready kStep a step from each (the others whether they may
    // go or not; near the row's end fewer).
    std::size_t next = 0;  // the word after the last made ready
    const auto prepareAmong = [&](std::size_t k, Word words) __attribute__((always_inline)) {
        const std::size_t first = 64 * k;
        // Four words a step or more, the circuit costs about what finding the
        // words that may go does: it runs on every word near the marks
        // (measured).
        Word mayGo = kStep >= 4 ? words : mayGoAmong(first, words);
        // Made ready with words of the 64 before.
        if (next > first) mayGo &= ~Word{0} << (next - first);
        while (mayGo != 0) {
            const auto b = static_cast<unsigned>(std::countr_zero(mayGo));
            const std::size_t i = first + b;
            if (i + kStep <= wordsPerRow_) {
                prepare(i, static_cast<W*>(nullptr));
                next = i + kStep;
            } else if (i + 2 <= wordsPerRow_) {
                prepare(i, static_cast<Word2*>(nullptr));
                next = i + 2;
            } else {
                prepare(i, static_cast<Word*>(nullptr));
                next = i + 1;
            }
            mayGo = next - first >= 64 ? 0 : mayGo & ~Word{0} << (next - first);
        }
    };
    const unsigned tail = static_cast<unsigned>(wordsPerRow_ % 64);
    const Word inLast = tail == 0 ? ~Word{0} : (Word{1} << tail) - 1;
    // Then the carry through them, in order: a word between two of them
    // decides nothing, and its carry is "stays".
    const auto resolve = [&]() __attribute__((always_inline)) {
        std::uint64_t count = 0;
        bool carry = false;
        std::size_t after = 0;  // the word after the last resolved
        // The summary's word of the words resolved last, kept here until
        // they reach the next.
        std::size_t k = 0;
        Word decided = 0;
        for (std::size_t s = 0; s < slots; ++s) {
            const std::size_t i = ready.word[s];
            carry = carry && i == after;
            const Word goes = circuit::ResolveChain(
                circuit::ChainWord<Word>{ready.ifBeforeStays[s], ready.ifBeforeGoes[s]}, carry);
            made[i] = goes;
            if (i / 64 != k) {
                summary[k] |= decided;
                k = i / 64;
                decided = 0;
            }
            decided |= static_cast<Word>(goes != 0) << (i % 64);
            // The AVX2 and AVX-512 builds have the processor's count of bits.
            if constexpr (kStep >= 4)
                count += static_cast<unsigned>(__builtin_popcountll(goes));
            else
                count += Count(goes);
            after = i + 1;
        }
        summary[k] |= decided;
        return count;
    };
    // The row is read no more: its decisions go from black to marked (with
    // marks in the picture, MarkRow takes those too); and row r - 1, read
    // by no decision from here on, is whitened.
    const auto markAndWhiten = [&]() __attribute__((always_inline)) {
        // Row r - 1 first, while the row's decisions reach the cache.
        if (r > 0) {
            Word* white = At(r - 1, kWhite);
            Word* marked = At(r - 1, kMarked);
            eachBlock(
                Summary(pass, r - 1), [&]<class V>(std::size_t i,
                                                   V*) __attribute__((always_inline)) {
                    Store(white + i, Load<V>(white + i) | Load<V>(marked + i));
                    Store(marked + i, V{});
                });
        }
        if constexpr (!kAnyMarks) {
            Word* black = At(r, kBlack);
            Word* marked = At(r, kMarked);
            eachBlock(
                summary, [&]<class V>(std::size_t i, V*) __attribute__((always_inline)) {
                    const V goes = Load<V>(made + i);
                    Store(black + i, Load<V>(black + i) & ~goes);
                    // Row r holds no marks before: the pass before whitened them.
                    Store(marked + i, goes);
                });
        }
    };
    if constexpr (kFirst) {
        for (std::size_t k = 0; k < summaryWords_; ++k)
            prepareAmong(k, k + 1 == summaryWords_ ? inLast : ~Word{0});
        const std::uint64_t count = resolve();
        markAndWhiten();
        return count;
    }
    // The words next to one the pass before whitened in, in rows r - 1 ..
    // r + 1.
    const Word* upSummary = Summary(pass - 1, r - 1);
    const Word* hereSummary = Summary(pass - 1, r);
    const Word* downSummary = Summary(pass - 1, r + 1);
    const auto near = [&](std::ptrdiff_t k) {
        return upSummary[k] | hereSummary[k] | downSummary[k];
    };
    for (std::size_t k = 0; k < summaryWords_; ++k) {
        const auto at = static_cast<std::ptrdiff_t>(k);
        const Word n = near(at);
        const Word words = n | n << 1 | n >> 1 | near(at - 1) >> 63 | near(at + 1) << 63;
        if (words != 0) prepareAmong(k, k + 1 == summaryWords_ ? words & inLast : words);
    }
    const std::uint64_t count = resolve();
    markAndWhiten();
    return count;
}

// With marks in the picture (`all`), the row's decisions go from black to
// marked here, and the row's marks, its own and the picture's, are what the
// pass whitens there (elsewhere DecideRow has marked them).
void DensePasses::MarkRow(int pass, std::ptrdiff_t r, bool all) {
    Word* summary = Summary(pass, r);
    if (all) {
        Word* made = Made(MadePlane(pass), r);
        Word* black = At(r, kBlack);
        Word* marked = At(r, kMarked);
        for (std::size_t i = 0; i < wordsPerRow_; ++i) {
            black[i] &= ~made[i];
            marked[i] |= made[i];
            made[i] = marked[i];
            if (made[i] != 0) summary[i / 64] |= Word{1} << (i % 64);
        }
    }
    Word any = 0;
    for (std::size_t k = 0; k < summaryWords_; ++k) any |= summary[k];
    whitened_[static_cast<std::size_t>(r)] |= any != 0;
}

// The marks of row r, which lie in the words of its summary, whitened: the
// last row's, once the pass has decided it (DecideRow whitens the others).
void DensePasses::WhitenMarks(int pass, std::ptrdiff_t r) {
    Word* white = At(r, kWhite);
    Word* marked = At(r, kMarked);
    const Word* summary = Summary(pass, r);
    for (std::size_t k = 0; k < summaryWords_; ++k)
        for (Word bits = summary[k]; bits != 0; bits &= bits - 1) {
            const std::size_t i = 64 * k + static_cast<std::size_t>(std::countr_zero(bits));
            white[i] |= marked[i];
            marked[i] = 0;
        }
}

DensePasses::Word DensePasses::Gone(std::ptrdiff_t r, std::size_t i) const {
    // Bits past the width are left out (the frame may be white).
    const Word keep = i + 1 == wordsPerRow_ ? inRow_ : ~Word{0};
    return At(r, kWhite)[i] & ~wasWhite_[static_cast<std::size_t>(r) * wordsPerRow_ + i] & keep;
}

// Row r's cells as the light passes and PictureRows::Put read them: black,
// marked, white, whitened (white now, not in the picture) or neither.
void DensePasses::CellsOfRow(std::ptrdiff_t r, Cell* cells) const {
    const Word* white = At(r, kWhite);
    const Word* black = At(r, kBlack);
    const Word* marked = At(r, kMarked);
    const Word* was = &wasWhite_[static_cast<std::size_t>(r) * wordsPerRow_];
    const std::size_t width = static_cast<std::size_t>(width_);
    for (std::size_t i = 0; i < wordsPerRow_; ++i) {
        const Word w = white[i], b = black[i], m = marked[i], gone = w & ~was[i];
        const Word neither = ~(w | b | m);
        // Most words of a picture are all white or all black.
        if (64 * i + 64 <= width && (m | gone | neither) == 0 && (w == 0 || b == 0)) {
            std::memset(cells + 64 * i, static_cast<int>(w == 0 ? Cell::Black : Cell::White), 64);
            continue;
        }
        // Eight cells at a time; the row's last ones one by one, so that no
        // cell past the width is written.
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t x = 64 * i + 8 * k;
            if (x >= width) break;
            const auto byte = [&](Word bits) { return kBytesOf[(bits >> (8 * k)) & 0xFF]; };
            const std::uint64_t eight =
                (byte(b) & 0x0101010101010101ull) | (byte(m) & 0x0202020202020202ull) |
                (byte(neither) & 0x0303030303030303ull) | (byte(gone) & 0x0404040404040404ull);
            if (x + 8 <= width)
                std::memcpy(cells + x, &eight, sizeof eight);
            else
                std::memcpy(cells + x, &eight, width - x);
        }
    }
}

void DensePasses::WriteBack(PictureRows& rows, int threads) const {
    OnRows(threads, [&](std::ptrdiff_t first, std::ptrdiff_t end) { WriteRows(rows, first, end); });
}

void DensePasses::WriteRows(PictureRows& rows, std::ptrdiff_t first, std::ptrdiff_t end) const {
    std::vector<Word> gone(wordsPerRow_);
    const std::size_t width = static_cast<std::size_t>(width_);
    for (std::ptrdiff_t r = first; r < end; ++r) {
        const bool any = whitened_[static_cast<std::size_t>(r)] != 0;
        for (std::size_t i = 0; i < wordsPerRow_; ++i) gone[i] = any ? Gone(r, i) : 0;
        rows.PutWhitened(static_cast<std::size_t>(r), gone.data(), width);
    }
}

void DensePasses::HandOver(int pass, LightPasses::Marks& marks, StatePlane& plane, int threads) {
    LastMarks(pass, marks, plane.Stride());
    // What the passes whitened is read no more: it goes before the plane
    // of states comes (given back first: a block the allocator keeps when
    // freed would stay in memory beside the plane).
    for (platform::ZeroedArray<Word>& made : madePlanes_) made.GiveBack(0, made.size());
    for (platform::ZeroedArray<Word>& summary : summaries_) summary.GiveBack(0, summary.size());
    madePlanes_.clear();
    summaries_.clear();
    OnRows(threads, [&](std::ptrdiff_t first, std::ptrdiff_t end) { MakeRows(plane, first, end); });
}

// Rows [first, end) of the plane, each from the planes, which go back behind
// them a step at a time: the pages of the plane of states come as its rows
// are written, so the two take little more than the plane at any time.
void DensePasses::MakeRows(StatePlane& plane, std::ptrdiff_t first, std::ptrdiff_t end) {
    const std::size_t width = static_cast<std::size_t>(width_);
    const std::size_t stepWords = kGiveBackStep / sizeof(Word);
    // Words before these are given back, in both blocks.
    std::size_t wordsFrom = RowBegin(first);
    std::size_t wasFrom = static_cast<std::size_t>(first) * wordsPerRow_;
    for (std::ptrdiff_t r = first; r < end; ++r) {
        Cell* cells = plane.Row(static_cast<std::size_t>(r) + 1);
        cells[0] = cells[width + 1] = plane.Frame();
        CellsOfRow(r, cells + 1);
        // The row below row r is read by nothing now but this thread's next.
        const std::size_t wordsTo = RowBegin(r + 1);
        const std::size_t wasTo = static_cast<std::size_t>(r + 1) * wordsPerRow_;
        if (wordsTo - wordsFrom >= stepWords || r + 1 == end) {
            words_.GiveBack(wordsFrom, wordsTo);
            wordsFrom = wordsTo;
        }
        if (wasTo - wasFrom >= stepWords || r + 1 == end) {
            wasWhite_.GiveBack(wasFrom, wasTo);
            wasFrom = wasTo;
        }
    }
}

void DensePasses::LastMarks(int pass, LightPasses::Marks& marks, std::size_t stride) const {
    const platform::ZeroedArray<Word>& plane =
        madePlanes_[static_cast<std::size_t>(pass) % madePlanes_.size()];
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        const Word* made = Made(plane, r);
        const std::size_t rowStart = (static_cast<std::size_t>(r) + 1) * stride + 1;
        for (std::size_t i = 0; i < wordsPerRow_; ++i)
            for (Word bits = made[i]; bits != 0; bits &= bits - 1)
                marks.Append(rowStart + 64 * i + static_cast<std::size_t>(std::countr_zero(bits)));
    }
}
