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
    return (3 + madePlanes) * MadeWords(width, height) * sizeof(Word) +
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
    std::vector<Cell> cells;
    const std::size_t width = static_cast<std::size_t>(width_);
    for (std::ptrdiff_t r = first; r < end; ++r) {
        const bool any = whitened_[static_cast<std::size_t>(r)] != 0;
        for (std::size_t i = 0; i < wordsPerRow_; ++i) gone[i] = any ? Gone(r, i) : 0;
        if (rows.PutWhitened(static_cast<std::size_t>(r), gone.data(), width)) continue;
        cells.resize(width);
        CellsOfRow(r, cells.data());
        rows.Put(static_cast<std::size_t>(r), cells.data(), width);
    }
}

void DensePasses::HandOver(int pass, LightPasses::Marks& marks, StatePlane& plane, int threads) {
    LastMarks(pass, marks, plane.Stride());
    // What the passes whitened is read no more: it goes before the plane
    // of states comes (given back first: a block the allocator keeps when
    // freed would stay in memory beside the plane).
    for (platform::ZeroedArray<Word>& made : madePlanes_) made.GiveBack(0, made.size());
    madePlanes_.clear();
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
