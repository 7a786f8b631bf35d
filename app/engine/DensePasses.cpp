#include "app/engine/DensePasses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <thread>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The set bits of a word (std::popcount is a library call without the
// processor's instruction).
unsigned Count(Word bits) {
    bits -= bits >> 1 & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + (bits >> 2 & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((bits * 0x0101010101010101ull) >> 56);
}

// The neighbour to the left (x - 1) and to the right (x + 1) of each bit of
// word p[0], across the words beside it.
Word Left(const Word* p) {
    return p[0] << 1 | p[-1] >> 63;
}
Word Right(const Word* p) {
    return p[0] >> 1 | p[1] << 63;
}

}  // namespace

void ChooseDensePasses(DenseChoice choice) {
    chosen.store(choice, std::memory_order_relaxed);
}
DenseChoice DensePassesChosen() {
    return chosen.load(std::memory_order_relaxed);
}

std::size_t DensePasses::MostBytes(int width, int height) {
    const std::size_t wordsPerRow = (static_cast<std::size_t>(width) + 63) / 64;
    const std::size_t rows = static_cast<std::size_t>(height) + 2;
    constexpr std::size_t kMadePlanes = 3;  // a step of two passes, and the one before
    return (3 + kMadePlanes) * (wordsPerRow + 2) * rows * sizeof(Word) +
           static_cast<std::size_t>(height);  // the rows whitened
}

DensePasses::DensePasses(const StatePlane& plane)
    : width_(plane.Width()),
      height_(plane.Height()),
      wordsPerRow_((static_cast<std::size_t>(plane.Width()) + 63) / 64),
      rowWords_(3 * (wordsPerRow_ + 2)),
      words_(rowWords_ * (static_cast<std::size_t>(plane.Height()) + 2), platform::Writing::Whole),
      whitened_(static_cast<std::size_t>(plane.Height())) {
    // The last word of a row holds only the pixels within the width.
    const unsigned tail = static_cast<unsigned>(width_) % 64;
    inRow_ = tail == 0 ? ~Word{0} : (Word{1} << tail) - 1;
    const Word inRow = inRow_;
    Word marks = 0;
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        // Cells past the row's end are read (the frame and the next row, or
        // the plane's spare cells) and masked off.
        const Cell* cells = plane.Row(static_cast<std::size_t>(r) + 1) + 1;
        Word* white = At(r, kWhite);
        Word* black = At(r, kBlack);
        Word* marked = At(r, kMarked);
        for (std::size_t i = 0; i < wordsPerRow_; ++i) {
            const Word keep = i + 1 == wordsPerRow_ ? inRow : ~Word{0};
            white[i] = CellsEqual(cells + 64 * i, Cell::White) & keep;
            black[i] = CellsEqual(cells + 64 * i, Cell::Black) & keep;
            marked[i] = CellsEqual(cells + 64 * i, Cell::Marked) & keep;
            marks |= marked[i];
        }
    }
    anyMarks_ = marks != 0;
    // A white frame: the rows above and below, the words beside each row
    // and the bits past its width.
    if (plane.Row(0)[0] == Cell::White) {
        for (std::ptrdiff_t r : {std::ptrdiff_t{-1}, static_cast<std::ptrdiff_t>(height_)})
            for (std::ptrdiff_t i = -1; i <= static_cast<std::ptrdiff_t>(wordsPerRow_); ++i)
                At(r, kWhite)[i] = ~Word{0};
        for (std::ptrdiff_t r = 0; r < height_; ++r) {
            Word* white = At(r, kWhite);
            white[-1] = white[wordsPerRow_] = ~Word{0};
            white[wordsPerRow_ - 1] |= ~inRow_;
        }
    }
}

DensePasses::Outcome DensePasses::Run(int threads, const std::atomic<bool>& stop,
                                      ThinningProgress* progress, const GoesOn& goesOn) {
    Schedule schedule{goesOn, threads >= 2 ? 2 : 1};
    // A pass reads what the pass before whitened while, on two threads, the
    // pass before that may still run.
    const int planes = schedule.step + 1;
    while (madePlanes_.size() < static_cast<std::size_t>(planes))
        madePlanes_.emplace_back((wordsPerRow_ + 2) * (static_cast<std::size_t>(height_) + 2),
                                 platform::Writing::Whole);
    if (schedule.step == 1) {
        RunPasses(1, schedule, stop, progress);
    } else {
        // Odd passes here, even ones on a second thread, each a few rows
        // behind the one before.
        // Nothing in a pass throws: there is nothing to stop on an error.
        RunTwo([&] { RunPasses(1, schedule, stop, progress); },
               [&] { RunPasses(2, schedule, stop, progress); }, [] {});
    }
    if (stop.load(std::memory_order_relaxed)) return {0, false};
    const int ended = schedule.ended.load(std::memory_order_relaxed);
    if (ended != 0) return {ended, true};
    return {schedule.last.load(std::memory_order_relaxed), false};
}

void DensePasses::RunPasses(int first, Schedule& schedule, const std::atomic<bool>& stop,
                            ThinningProgress* progress) {
    for (int pass = first; pass <= schedule.last.load(std::memory_order_relaxed);
         pass += schedule.step) {
        // The oldest pass running is reported: the first here, each later one
        // once the pass before it ends.
        if (progress && pass == 1) progress->pass.store(pass, std::memory_order_relaxed);
        const std::atomic<std::int64_t>* before =
            schedule.step == 2 && pass > 1 ? &schedule.ready[(pass - 1) % 3] : nullptr;
        if (!Pass(pass, schedule, stop, progress, before)) return;
    }
}

// The rows the pass before has made ready (`before`, null if it has ended):
// deciding row r reads rows r - 1 .. r + 1, and they are ready once the pass
// before has whitened its marks there.
bool DensePasses::Pass(int pass, Schedule& schedule, const std::atomic<bool>& stop,
                       ThinningProgress* progress, const std::atomic<std::int64_t>* before) {
    // Rows are published as pass * (height + 1) + rows: the count only
    // grows, so the pass after never mistakes one of an older pass for it.
    std::atomic<std::int64_t>& ready = schedule.ready[pass % 3];
    const std::int64_t base = static_cast<std::int64_t>(pass) * (height_ + 1);
    platform::ZeroedArray<Word>& made = MadePlane(pass);
    const platform::ZeroedArray<Word>& madeBefore = MadePlane(pass - 1);
    std::uint64_t marked = 0;
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const std::int64_t rowsBefore = std::min<std::int64_t>(r + 2, height_);
        if (before && !WaitFor(*before, base - (height_ + 1) + rowsBefore, stop)) return false;
        marked += pass == 1 ? (anyMarks_ ? DecideRow<true, true>(r, made, madeBefore)
                                         : DecideRow<false, true>(r, made, madeBefore))
                            : DecideRow<false, false>(r, made, madeBefore);
        MarkRow(r, made);
        // Row r - 1 is read no more.
        WhitenMarks(r - 1);
        ready.store(base + r, std::memory_order_release);
        if (progress && progress->pass.load(std::memory_order_relaxed) == pass)
            progress->row.store(r + 1, std::memory_order_relaxed);
    }
    WhitenMarks(height_ - 1);
    Decide(pass, marked, schedule);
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
        last = std::min(last, pass + schedule.step - 1);
    }
    schedule.last.store(last, std::memory_order_relaxed);
}

template <bool kAnyMarks, bool kFirst>
std::uint64_t DensePasses::DecideRow(std::ptrdiff_t r, platform::ZeroedArray<Word>& madePlane,
                                     const platform::ZeroedArray<Word>& madeBefore) {
    const Word* upWhite = At(r - 1, kWhite);
    const Word* upBlack = At(r - 1, kBlack);
    const Word* upMarked = At(r - 1, kMarked);
    const Word* white = At(r, kWhite);
    const Word* black = At(r, kBlack);
    const Word* marked = At(r, kMarked);
    const Word* downWhite = At(r + 1, kWhite);
    const Word* downBlack = At(r + 1, kBlack);
    const Word* downMarked = At(r + 1, kMarked);
    Word* made = Made(madePlane, r);
    const Word* beforeUp = Made(madeBefore, r - 1);
    const Word* beforeHere = Made(madeBefore, r);
    const Word* beforeDown = Made(madeBefore, r + 1);
    std::uint64_t count = 0;
    bool carry = false;
    for (std::size_t i = 0; i < wordsPerRow_; ++i) {
        Word centre = black[i];
        if constexpr (!kFirst) {
            // A pixel stays unless a neighbour was whitened by the pass
            // before (Thinning.cpp).
            // Signed: the word left of the first is the frame's, at -1.
            const auto whitenedAt = [&](std::ptrdiff_t j) {
                return beforeUp[j] | beforeHere[j] | beforeDown[j];
            };
            const auto at = static_cast<std::ptrdiff_t>(i);
            const Word near = whitenedAt(at);
            centre &=
                near | near << 1 | near >> 1 | whitenedAt(at - 1) >> 63 | whitenedAt(at + 1) << 63;
        }
        const Word left = Left(white + i), right = Right(white + i);
        // Only a black pixel with a white edge neighbour may go; elsewhere
        // every decision is "stays", and so is the carry.
        if ((centre & (left | right | upWhite[i] | downWhite[i])) == 0) {
            made[i] = 0;
            carry = false;
            continue;
        }
        circuit::Ring n{};
        n.white[0] = right;
        n.white[1] = Right(upWhite + i);
        n.white[2] = upWhite[i];
        n.white[3] = Left(upWhite + i);
        n.white[4] = left;
        n.white[5] = Left(downWhite + i);
        n.white[6] = downWhite[i];
        n.white[7] = Right(downWhite + i);
        n.black[0] = Right(black + i);
        n.black[1] = Right(upBlack + i);
        n.black[2] = upBlack[i];
        n.black[3] = Left(upBlack + i);
        n.black[4] = Left(black + i);
        n.black[5] = Left(downBlack + i);
        n.black[6] = downBlack[i];
        n.black[7] = Right(downBlack + i);
        n.marked[1] = Right(upMarked + i);
        n.marked[2] = upMarked[i];
        n.marked[3] = Left(upMarked + i);
        if constexpr (kAnyMarks) {
            n.marked[0] = Right(marked + i);
            n.marked[4] = Left(marked + i);
            n.marked[5] = Left(downMarked + i);
            n.marked[6] = downMarked[i];
            n.marked[7] = Right(downMarked + i);
        }
        const circuit::Decisions d = circuit::DecisionsOf(n, black[i]);
        const Word goes = circuit::ResolveChain(d.fixed, d.value, carry);
        made[i] = goes;
        count += Count(goes);
    }
    return count;
}

// The row's decisions: black to marked. The row's marks, its own and any
// from the picture, are what the pass whitens there.
void DensePasses::MarkRow(std::ptrdiff_t r, platform::ZeroedArray<Word>& madePlane) {
    Word* made = Made(madePlane, r);
    Word* black = At(r, kBlack);
    Word* marked = At(r, kMarked);
    Word any = 0;
    for (std::size_t i = 0; i < wordsPerRow_; ++i) {
        black[i] &= ~made[i];
        marked[i] |= made[i];
        made[i] = marked[i];
        any |= marked[i];
    }
    whitened_[static_cast<std::size_t>(r)] |= any != 0;
}

void DensePasses::WhitenMarks(std::ptrdiff_t r) {
    if (r < 0) return;
    Word* white = At(r, kWhite);
    Word* marked = At(r, kMarked);
    for (std::size_t i = 0; i < wordsPerRow_; ++i) {
        white[i] |= marked[i];
        marked[i] = 0;
    }
}

// White now and not in the plane, which the passes leave as it was until
// they end: whitened. Bits past the width are left out (the frame may be
// white).
DensePasses::Word DensePasses::Gone(const Word* white, const Cell* cells, std::size_t i) const {
    const Word keep = i + 1 == wordsPerRow_ ? inRow_ : ~Word{0};
    return white[i] & ~CellsEqual(cells + 64 * i, Cell::White) & keep;
}

// The 64 cells from p made Whitened where `gone` has a bit.
void DensePasses::WhitenCells(Cell* p, Word gone) {
    for (int k = 0; k < 8 && gone != 0; ++k, gone >>= 8) {
        const unsigned eight = static_cast<unsigned>(gone) & 0xFF;
        if (eight == 0) continue;
        std::uint64_t bytes;
        std::memcpy(&bytes, p + 8 * k, sizeof bytes);
        const std::uint64_t mask = kBytesOf[eight];
        bytes = (bytes & ~mask) | (mask & 0x0404040404040404ull);
        std::memcpy(p + 8 * k, &bytes, sizeof bytes);
    }
}

void DensePasses::WhitenInto(StatePlane& plane) const {
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        if (!whitened_[static_cast<std::size_t>(r)]) continue;
        Cell* cells = plane.Row(static_cast<std::size_t>(r) + 1) + 1;
        const Word* white = At(r, kWhite);
        for (std::size_t i = 0; i < wordsPerRow_; ++i)
            WhitenCells(cells + 64 * i, Gone(white, cells, i));
    }
}

void DensePasses::WriteBack(PictureRows& rows, StatePlane& plane) const {
    std::vector<Word> gone(wordsPerRow_);
    const std::size_t width = static_cast<std::size_t>(width_);
    for (std::ptrdiff_t r = 0; r < height_; ++r) {
        const Word* white = At(r, kWhite);
        Cell* cells = plane.Row(static_cast<std::size_t>(r) + 1) + 1;
        for (std::size_t i = 0; i < wordsPerRow_; ++i)
            gone[i] = whitened_[static_cast<std::size_t>(r)] ? Gone(white, cells, i) : 0;
        if (rows.PutWhitened(static_cast<std::size_t>(r), gone.data(), width)) continue;
        for (std::size_t i = 0; i < wordsPerRow_; ++i) WhitenCells(cells + 64 * i, gone[i]);
        rows.Put(static_cast<std::size_t>(r), cells, width);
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
