#include "app/engine/Thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "app/engine/BandedPasses.h"
#include "app/engine/BorderGuess.h"
#include "app/engine/DensePasses.h"
#include "app/engine/LightPasses.h"
#include "app/engine/MarkQueue.h"
#include "app/engine/PassChain.h"
#include "app/engine/PictureRows.h"
#include "app/engine/SparseWalk.h"
#include "app/engine/StatePlane.h"
#include "app/engine/Threads.h"
#include "image/Cimg.h"

// On x86-64 the store's red bytes are gathered sixteen at a time by SSSE3's
// shuffle where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#define CORVANEL_SHUFFLED_BYTES [[gnu::target("ssse3")]]
#endif

// The engine: Hilditch's passes over a plane of states (StatePlane), run as
// a chain (PassChain), each pass handing its marks to the next in a
// MarkQueue.
//
// What a pass decides. A pixel's decision depends only on its eight
// neighbours, so a pass decides only the pixels whose neighbourhood may have
// changed the answer since they were last decided: the first pass every
// black pixel with a white edge neighbour (no other is a border pixel);
// each later pass the black neighbours of the marks the pass before it
// made, now white. A neighbour turning from black to marked within a
// pass never makes a pixel removable (the edge, end-point and connectivity
// tests see no difference, and the other two can only fail where they
// held), so a pixel found to stay is not decided again until a neighbour
// turns white. A later pass's work is thus the marks of the pass before and
// the pixels around them, whatever the size of the picture: it goes from
// one mark to the next without looking at the rows or columns between, and
// each pixel it removes was decided a bounded number of times.
//
// What a pass reads, and when marks are whitened. Deciding a pixel of row q
// reads rows q - 1 .. q + 1: row q - 1 with this pass's marks, row q with
// its marks up to the pixel, row q + 1 as the pass before left it. A pass
// whitens its own marks once it has gone past the last pixel that reads
// them, a row and a pixel later, while those rows are still in the cache;
// so when it has decided row q + 2, its marks up to row q + 1 are white. A
// pass may decide row q once the pass before has decided row q + 2
// (PassChain::kLag): each pass follows the one before a few rows behind,
// and the result is the one of whole passes in turn. The pixels and marks a
// pass wrote reach the next pass, on either thread, with the steps it
// publishes (PassChain).
//
// Once a pass makes few marks (kSparse, kMostToFollow), the chain hands
// it over and the passes after it run one after another on this thread
// (LightPasses), deciding the same pixels with less bookkeeping; with two
// threads, those that still mark many run in two bands of rows, one on each
// thread (BandedPasses).
//
// Unless told otherwise (ChooseDensePasses), the chain runs only for a
// picture whose first pass looks to mark fewer than the chain follows
// (GuessBorderPixels): there its first pass costs less. Otherwise the first
// passes, and each pass after one that still marked a large share of the
// picture, run on bit-planes 64 pixels a step (DensePasses, on two threads a
// pass behind the other), filled straight from the picture, and the passes
// after them light, from the marks the last dense pass left, on a plane
// made from the bit-planes only then.
//
// The picture is left alone until the passes end: the plane (or the
// bit-planes) remembers which pixels were whitened, and one sweep writes
// them back in raster order.

namespace {

// About this many pixels of rows per turn of the first two passes, and
// windows of a later pass: enough to make a turn worth its bookkeeping, few
// enough that the rows stay in the cache.
constexpr std::size_t kPixelsPerTurn = 32 * 4096;
constexpr std::size_t kMaxRowsPerTurn = 32;
constexpr std::size_t kWindowsPerTurn = 512;
// A later pass whitens its marks by this many at least.
constexpr std::uint64_t kMarksToWhiten = 32;
// A pass whose marks wait unread beyond this many (8 bytes each), or four
// rows of marks if more, lets the next pass catch up: this bounds the memory
// the marks take beside the plane.
constexpr std::size_t kUnreadMarks = 1 << 15;
// The chain follows a pass with another once it has made a kSparse-th of
// the plane's cells in marks, or kMostToFollow; the rest run in turn. Until
// then the pass runs unfollowed and its queue holds every mark it made, to
// the end of the chain: hence the cap, without which a picture of tens of
// passes took more than a byte per pixel in queues.
constexpr std::size_t kSparse = 256;
constexpr std::size_t kMostToFollow = 4096;
// Light passes run in two bands on two threads from a pass of kSparse-th of
// the cells or kMostToBand marks on (about ten microseconds of work a band,
// against a few hand-offs between the threads), until one marks fewer than
// half that.
constexpr std::size_t kMostToBand = 1024;
// A pass runs on bit-planes after one that marked this share of the
// picture's pixels or more.
constexpr std::uint64_t kDenseShare = 256;
// Or one that marked less than a kFading-th of what the pass before it
// marked: the end is near, and the next few dense passes, which decide only
// next to the few marks, cost less than handing over.
constexpr std::uint64_t kFading = 4;

// The marks of the pass before as centres, as far as they are counted, then
// one past every position.
struct QueueRun {
    static constexpr MarkQueue::Position kPast = MarkQueue::Position{1} << 62;

    QueueRun(MarkQueue::View marks, std::uint64_t first, std::uint64_t counted,
             MarkQueue::Position shift)
        : marks(marks), k(first), counted(counted), centre(At(first, shift)) {}
    void Next(MarkQueue::Position shift) { centre = At(++k, shift); }
    MarkQueue::Position At(std::uint64_t index, MarkQueue::Position shift) const {
        return index < counted ? marks.At(index) + shift : kPast;
    }

    MarkQueue::View marks;
    std::uint64_t k;
    std::uint64_t counted;
    MarkQueue::Position centre;
};

class Thinner final : public PassWork {
public:
    Thinner(PictureRows& rows, int width, int height, ThinningProgress* progress, ThreadPlan& plan,
            Edge edge)
        : plan_(plan),
          width_(width),
          height_(height),
          edge_(edge),
          rows_(rows),
          progress_(progress),
          rowsPerTurn_(std::clamp<std::size_t>(kPixelsPerTurn / static_cast<std::size_t>(width), 1,
                                               kMaxRowsPerTurn)),
          unreadLimit_(std::max(kUnreadMarks, 4 * static_cast<std::size_t>(width))) {
        if (progress_) progress_->rows.store(height, std::memory_order_relaxed);
    }

    int Run(int threads) {
        switch (DensePassesChosen()) {
            case DenseChoice::Always:
                return RunDense(threads);
            case DenseChoice::Never:
                return RunChain(threads);
            case DenseChoice::ByShare:
                break;
        }
        // The chain follows a first pass of this many marks or more: below,
        // it hands over at once, and its first pass costs less than the
        // bit-planes' would with what they take to make and to leave.
        const std::uint64_t border =
            GuessBorderPixels(rows_, static_cast<int>(Width()), static_cast<int>(Rows()), edge_);
        return border < MarksToFollow() ? RunChain(threads) : RunDense(threads);
    }

    void Begin(int pass, std::size_t slot) override {
        if (pass > 0) queues_[slot].Reset();
    }

    Advanced Continue(int pass, std::size_t slot, std::size_t done, std::size_t limit,
                      bool followed) override {
        if (pass == 0) return MakeRows(done, limit);
        MarkQueue& out = queues_[slot];
        if (followed && out.Unread() > unreadLimit_) return {done, false};
        Advanced advanced = pass == 1
                                ? FirstPass(out, done, limit)
                                : LaterPass(queues_[PassChain::SlotOf(pass - 1)], out, done, limit);
        out.Publish();
        return advanced;
    }

private:
    std::size_t Rows() const { return static_cast<std::size_t>(height_); }
    std::size_t Width() const { return static_cast<std::size_t>(width_); }
    std::size_t Stride() const { return Width() + 2; }
    Cell Frame() const { return FrameOf(edge_); }

    void MakePlane(platform::Writing writing) { plane_.emplace(width_, height_, Frame(), writing); }

    // Rows far enough apart that the two threads never write the same
    // cache line of the plane, and enough of them for the passes to overlap.
    bool SideBySideFits() const { return Stride() >= 64 && Rows() > 4 * PassChain::kLag; }

    // Runs work(0) here and work(1) on a second thread; an error on either
    // stops the other and comes out here.
    template <typename Work>
    static void RunSideBySide(PassChain& chain, Work work) {
        RunTwo([&] { work(0); }, [&] { work(1); }, [&] { chain.Abort(); });
    }

    // ---- The chain, and the light passes after it

    int RunChain(int threads) {
        MakePlane(platform::Writing::Whole);
        queues_.reset(new MarkQueue[PassChain::kSlots]);
        PassChain chain(Rows(), *this, progress_, MarksToFollow(), plan_);
        chain_ = &chain;
        const bool sideBySide = threads > 1 && SideBySideFits() && plan_.MayAddThread(0);
        if (sideBySide)
            RunSideBySide(chain, [&](int thread) { chain.Run(thread); });
        else
            chain.Run(-1);
        // Until the write-back the store's pixels are untouched.
        if (chain.StopAsked()) return 0;
        int last = chain.LastPass();
        if (last == 0) {
            last = InTurn(chain.HandedOver(), threads);
            if (last == 0) return 0;
        }
        // A second thread put aside would hold up the join by a time slice.
        if (sideBySide && !chain.HelperBehind() && plan_.MayAddThread(last)) {
            const std::size_t middle = Rows() / 2;
            RunSideBySide(chain, [&](int thread) {
                if (thread == 0)
                    WriteBackRows(1, middle);
                else
                    WriteBackRows(middle + 1, Rows());
            });
        } else {
            WriteBackRows(1, Rows());
        }
        return last;
    }

    // ---- Pass 0: plane rows from picture rows

    Advanced MakeRows(std::size_t done, std::size_t limit) {
        const std::size_t last = std::min(limit, done + rowsPerTurn_);
        while (done < last && !chain_->StopAsked()) ConvertRow(++done);
        return {done, true};
    }

    void ConvertRow(std::size_t r) {
        Cell* cells = plane_->Row(r);
        const std::size_t width = Width();
        cells[0] = cells[width + 1] = plane_->Frame();
        rows_.Fill(r - 1, 0, cells + 1, width);
    }

    // ---- Pass 1: every black pixel with a white edge neighbour

    Advanced FirstPass(MarkQueue& out, std::size_t done, std::size_t limit) {
        std::uint64_t marked = 0;
        const std::size_t s = plane_->Stride();
        const std::size_t last = std::min(limit, done + rowsPerTurn_);
        while (done < last && !chain_->StopAsked()) {
            marked += MarkFirstPassRow(++done, out);
            // Row done - 1 is read no more.
            WhitenOwnMarks(out, out.Append(0), done == Rows() ? ~MarkQueue::Position{0} : done * s);
        }
        return {done, marked};
    }

    // Whitens the pass's own marks before `end`: the pass reads them no more,
    // and the next pass must see them white.
    void WhitenOwnMarks(MarkQueue& out, const MarkQueue::Appender& marks, MarkQueue::Position end) {
        Cell* const plane = plane_->Row(0);
        MarkQueue::Position p;
        for (std::uint64_t& k = out.OwnWhitened(); k < marks.count && (p = marks.At(k)) < end; ++k)
            plane[p] = Cell::Whitened;
    }

    // Decides the black pixels of the row that have a white edge neighbour,
    // in order, eight at a time; marks already in the picture go into the
    // queue with the pass's own, to be whitened with them.
    std::uint64_t MarkFirstPassRow(std::size_t r, MarkQueue& out) {
        std::uint64_t marked = 0;
        const std::size_t s = plane_->Stride();
        Cell* const row = plane_->Row(r);
        const std::size_t rowStart = r * s;
        const std::size_t end = Width() + 1;
        for (std::size_t group = 1; group < end; group += 8) {
            const Cell* p = row + group;
            const std::uint64_t whiteAround = StatePlane::Whites(StatePlane::Load8(p - 1)) |
                                              StatePlane::Whites(StatePlane::Load8(p + 1)) |
                                              StatePlane::Whites(StatePlane::Load8(p - s)) |
                                              StatePlane::Whites(StatePlane::Load8(p + s));
            const std::uint64_t here = StatePlane::Load8(p);
            std::uint64_t due = (StatePlane::Blacks(here) & whiteAround) | StatePlane::Marked(here);
            if (end - group < 8) due &= (1ull << (8 * (end - group))) - 1;
            if (due == 0) continue;
            MarkQueue::Appender appender = out.Append(8);
            for (; due != 0; due &= due - 1) {
                const std::size_t x = group + static_cast<std::size_t>(std::countr_zero(due)) / 8;
                const bool given = row[x] == Cell::Marked;
                const std::uint64_t goes = given ? 0 : Decide(removable_, row + x, s);
                appender.Put(rowStart + x, given | goes);
                marked += goes;
            }
            out.Commit(appender);
        }
        return marked;
    }

    // 1 if the black cell goes, and then marks it; else 0.
    static std::uint64_t Decide(const RemovalTable& removable, Cell* cell, std::size_t stride) {
        const unsigned goes = removable.Goes(cell, stride);
        *cell = static_cast<Cell>(static_cast<unsigned>(Cell::Black) + goes);  // black or marked
        return goes;
    }

    // ---- Later passes: around the marks of the pass before

    // Decides, in raster order, the black pixels next to a mark of the pass
    // before (SparseWalk), going from one to the next without looking at
    // the pixels between, from where the turn before stopped.
    Advanced LaterPass(MarkQueue& in, MarkQueue& out, std::size_t done, std::size_t limit) {
        const std::size_t s = plane_->Stride();
        const RemovalTable& removable = removable_;
        Cell* const plane = plane_->Row(0);
        // Every mark of the pass before up to row limit + 1 is counted.
        const std::uint64_t counted = in.Counted();
        const MarkQueue::View marks = in.Read();
        MarkQueue::Cursors& at = in.ReaderCursors();
        // The cursors: `above` takes the marks of the row above the one
        // decided (centres mark + s), `below` those of the row below.
        QueueRun below{marks, at.below, counted, -s};
        // Centres before the row are taken, or are the marks of row 1 seen
        // from the row above, the frame: nothing to decide there.
        while (below.centre < (done + 1) * s) below.Next(-s);
        const MarkQueue::Position stop = (limit + 1) * s;  // decides only positions below
        SparseWalk<QueueRun> walk(s, below, QueueRun{marks, at.level, counted, 0},
                                  QueueRun{marks, at.above, counted, s}, stop);
        std::uint64_t marked = 0;
        MarkQueue::Appender appender = out.Append(64);
        for (std::size_t windows = 0;; ++windows) {
            // The next window, and whether it is still this turn's.
            const MarkQueue::Position base = walk.First() - 1;
            if (base >= stop) {
                done = limit;
                break;
            }
            // A turn ends between rows, once it has finished one.
            if (walk.Carried() == 0 &&
                ((windows >= kWindowsPerTurn && base / s - 1 > done) || chain_->StopAsked())) {
                done = base / s - 1;  // every row before the window's is decided
                break;
            }
            if (!appender.Fits(64)) {
                out.Commit(appender);
                appender = out.Append(64);
            }
            std::uint64_t due = walk.Take() & StatePlane::BlackBits(plane + base);
            for (; due != 0; due &= due - 1) {
                const MarkQueue::Position x = base + static_cast<unsigned>(std::countr_zero(due));
                const std::uint64_t goes = Decide(removable, plane + x, s);
                appender.Put(x, goes);
                marked += goes;
            }
            // Now and then, the marks this pass reads no more.
            if (appender.count - out.OwnWhitened() >= kMarksToWhiten)
                WhitenOwnMarks(out, appender, ReadNoMoreBefore(base));
        }
        WhitenOwnMarks(out, appender,
                       done == Rows() ? QueueRun::kPast : ReadNoMoreBefore((done + 1) * s));
        out.Commit(appender);
        at = {walk.Down().k, walk.Level().k, walk.Up().k};
        in.Release(at.above);
        return {done, marked};
    }

    // ---- Light passes, one after another

    // A kSparse-th of the plane's cells, or `most` if fewer.
    std::size_t SparseShare(std::size_t most) const {
        return std::min(Stride() * (Rows() + 2) / kSparse, most);
    }
    std::uint64_t MarksToFollow() const { return SparseShare(kMostToFollow); }
    // A light pass this big or bigger is worth two threads, in bands.
    std::size_t MarksToBand() const { return SparseShare(kMostToBand); }

    // Runs the passes after `handed` one after another, in two bands on two
    // threads while they mark many (BandedPasses); returns the last, or 0 if
    // stopped. Bands slowed by other work on the machine are tried again
    // after some passes alone, twice as many each time they are slowed at
    // once.
    int InTurn(int handed, int threads, LightPasses::Marks* given = nullptr) {
        LightPasses passes(*plane_, removable_);
        if (given) {
            passes.Before() = std::move(*given);
        } else {
            MarkQueue& queue = queues_[PassChain::SlotOf(handed)];
            const std::uint64_t count = queue.Counted();
            const MarkQueue::View view = queue.Read();
            LightPasses::Marks& marks = passes.Before();
            marks.Reserve(count);
            for (std::uint64_t k = 0; k < count; ++k) marks.Append(view.At(k));
        }
        queues_.reset();
        const std::atomic<bool>& stop = StopFlag();
        const std::size_t many = MarksToBand();
        std::unique_ptr<BandedPasses> banded;
        BackOff backOff;
        for (int pass = handed + 1;; ++pass) {
            if (progress_) progress_->pass.store(pass, std::memory_order_relaxed);
            std::size_t marked = 0;
            if (!passes.Next(stop, marked)) return 0;
            if (marked == 0) return pass;
            if (threads < 2 || marked < many || !backOff.MayTry(pass)) continue;
            const std::size_t split = BandedPasses::Split(passes.Before(), plane_->Stride());
            if (split < 2 || split > Rows()) continue;
            // A try costs a thread's start and the passes until it is
            // judged: none where the plan says the thread would wait.
            if (!plan_.MayAddThread(pass)) {
                backOff.Refused(pass);
                continue;
            }
            if (!banded)
                banded =
                    std::make_unique<BandedPasses>(*plane_, removable_, progress_, many / 2, plan_);
            const BandedPasses::Outcome outcome = banded->Run(passes, pass + 1, split);
            if (outcome.stopped) return 0;
            if (outcome.last != 0) return outcome.last;
            if (outcome.behind) backOff.Behind(pass + 1, outcome.next);
            pass = outcome.next - 1;
        }
    }

    // ---- Dense passes first (DensePasses), then light ones

    // The first passes run on bit-planes, and so does each pass after one
    // that marked a kDenseShare-th of the picture or more (always or never,
    // if so chosen); the passes after the first that does not run light
    // (InTurn), from the marks it left, on a plane made from the bit-planes.
    int RunDense(int threads) {
        const std::atomic<bool>& stop = StopFlag();
        const bool always = DensePassesChosen() == DenseChoice::Always;
        const std::uint64_t dense = Width() * Rows() / kDenseShare;
        const auto goesOn = [&](int pass, std::uint64_t marked, std::uint64_t before) {
            return always || marked >= dense || (pass > 1 && marked * kFading < before);
        };
        // Two threads where the chain would run them side by side.
        const int passThreads = threads > 1 && SideBySideFits() && plan_.MayAddThread(0) ? 2 : 1;
        LightPasses::Marks marks;
        int pass = 0;
        {
            DensePasses passes(width_, height_, Frame());
            if (!passes.Fill(rows_, passThreads, stop)) return 0;
            const DensePasses::Outcome outcome =
                passes.Run(passThreads, stop, progress_, goesOn, plan_);
            if (outcome.last == 0) return 0;
            pass = outcome.last;
            if (outcome.ended) {
                if (progress_) progress_->pass.store(pass, std::memory_order_relaxed);
                passes.WriteBack(rows_, WriteBackThreads(threads, pass));
                return pass;
            }
            // The plane's pages come as HandOver writes its rows, while the
            // bit-planes' go back.
            MakePlane(platform::Writing::Sparse);
            passes.HandOver(pass, marks, *plane_, passThreads);
        }
        pass = InTurn(pass, threads, &marks);
        if (pass == 0) return 0;
        if (WriteBackThreads(threads, pass) == 2) {
            const std::size_t middle = Rows() / 2;
            RunTwo([&] { WriteBackRows(1, middle); }, [&] { WriteBackRows(middle + 1, Rows()); },
                   [] {});
        } else {
            WriteBackRows(1, Rows());
        }
        return pass;
    }

    // Two threads for the write-back where the passes could run side by side
    // and the plan allows one after the last pass.
    int WriteBackThreads(int threads, int last) {
        return threads > 1 && SideBySideFits() && plan_.MayAddThread(last) ? 2 : 1;
    }

    const std::atomic<bool>& StopFlag() const {
        static const std::atomic<bool> kNeverStops{false};
        return progress_ ? progress_->stop : kNeverStops;
    }

    // The marks before this position are read by no decision from `next` on:
    // deciding a pixel reads back a row and a pixel. In the first row that
    // is none (the bound must not wrap round to the end of the queue).
    MarkQueue::Position ReadNoMoreBefore(MarkQueue::Position next) const {
        const MarkQueue::Position reach = plane_->Stride() + 1;
        return next > reach ? next - reach : 0;
    }

    // ---- The write-back

    void WriteBackRows(std::size_t first, std::size_t last) {
        for (std::size_t r = first; r <= last; ++r) rows_.Put(r - 1, plane_->Row(r) + 1, Width());
    }

    ThreadPlan& plan_;
    const RemovalTable& removable_ = Removal();
    int width_;
    int height_;
    Edge edge_;
    std::optional<StatePlane> plane_;  // made as the passes need it
    PictureRows& rows_;
    ThinningProgress* progress_;
    std::size_t rowsPerTurn_;
    std::size_t unreadLimit_;
    std::unique_ptr<MarkQueue[]> queues_;  // one per slot of the chain
    PassChain* chain_ = nullptr;
};

// The store's 24-bit rows: a pixel's state from its red byte, and only the
// whitened pixels written back.
class StoreRows final : public PictureRows {
public:
    explicit StoreRows(Cimg& store) : store_(store) {
        // Before any second thread asks for rows.
        store_.MakePrivate24Bit();
    }

    void Fill(std::size_t row, std::size_t from, Cell* cells, std::size_t count) override {
        static const auto cellOf = [] {
            std::array<Cell, 256> table{};
            for (int v = 0; v < 256; ++v)
                table[v] = static_cast<Cell>(StateOfValue(static_cast<std::uint8_t>(v)));
            return table;
        }();
        const std::uint8_t* pixels = store_.Row(static_cast<int>(row)) + 3 * from;
        std::size_t x = 0;
#ifdef CORVANEL_SHUFFLED_BYTES
        static const bool shuffles = __builtin_cpu_supports("ssse3");
        if (shuffles)
            for (; x + 16 <= count; x += 16) SixteenCells(pixels + 3 * x, cells + x);
#endif
        const std::uint8_t* red = pixels + 2;
#pragma GCC unroll 8
        for (; x < count; ++x) cells[x] = cellOf[red[3 * x]];
    }

    // Whitens in the picture what was whitened in the plane, eight pixels
    // at a time where the row has eight more.
    void Put(std::size_t row, const Cell* cells, std::size_t width) override {
        std::uint8_t* pixels = nullptr;
        std::size_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const std::uint64_t gone = StatePlane::Whitened(StatePlane::Load8(cells + x));
            if (gone == 0) continue;
            if (!pixels) pixels = store_.Row(static_cast<int>(row));
            // The pixels are read to be whitened here and there along the
            // row, too sparsely for the processor to fetch them ahead.
            if (x + kAhead < width) __builtin_prefetch(pixels + 3 * (x + kAhead), 1);
            WhitenEight(pixels + 3 * x, StatePlane::GatherLowBits(gone));
        }
        for (; x < width; ++x) {
            if (cells[x] != Cell::Whitened) continue;
            if (!pixels) pixels = store_.Row(static_cast<int>(row));
            pixels[3 * x] = pixels[3 * x + 1] = pixels[3 * x + 2] = kWhite;
        }
    }

    void PutWhitened(std::size_t row, const std::uint64_t* whitened, std::size_t width) override {
        std::uint8_t* pixels = nullptr;
        for (std::size_t x = 0; x < width; x += 8) {
            if (x % 64 == 0 && whitened[x / 64] == 0) {
                x += 56;  // the word's other seven bytes are clear too
                continue;
            }
            const unsigned eight = static_cast<unsigned>(whitened[x / 64] >> (x % 64)) & 0xFF;
            if (eight == 0) continue;
            if (!pixels) pixels = store_.Row(static_cast<int>(row));
            if (x + 8 <= width) {
                WhitenEight(pixels + 3 * x, eight);
                continue;
            }
            for (unsigned bits = eight; bits != 0; bits &= bits - 1) {
                const std::size_t at = 3 * (x + static_cast<std::size_t>(std::countr_zero(bits)));
                pixels[at] = pixels[at + 1] = pixels[at + 2] = kWhite;
            }
        }
    }

private:
#ifdef CORVANEL_SHUFFLED_BYTES
    // The cells of the sixteen pixels (48 bytes) from p: their red bytes
    // gathered by a shuffle, each compared with black, marked and white.
    CORVANEL_SHUFFLED_BYTES static void SixteenCells(const std::uint8_t* p, Cell* cells) {
        const auto load = [](const std::uint8_t* q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        };
        // Red is byte 2 of each pixel: bytes 2, 5, .. 47 of the 48.
        const __m128i red = _mm_or_si128(
            _mm_or_si128(
                _mm_shuffle_epi8(load(p), _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1,
                                                        -1, -1, -1, -1)),
                _mm_shuffle_epi8(load(p + 16), _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13,
                                                             -1, -1, -1, -1, -1, -1))),
            _mm_shuffle_epi8(load(p + 32), _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                                         3, 6, 9, 12, 15)));
        static_assert(kBlack == 0 && kMarked == 128 && kWhite == 255 &&
                          static_cast<int>(Cell::Neither) == 3 &&
                          static_cast<int>(Cell::Black) == 1 &&
                          static_cast<int>(Cell::Marked) == 2 && static_cast<int>(Cell::White) == 0,
                      "neither (3), less 2 for black and 1 for marked, and 0 for white");
        const __m128i black = _mm_cmpeq_epi8(red, _mm_setzero_si128());
        const __m128i marked = _mm_cmpeq_epi8(red, _mm_set1_epi8(static_cast<char>(kMarked)));
        const __m128i white = _mm_cmpeq_epi8(red, _mm_set1_epi8(static_cast<char>(kWhite)));
        const __m128i state =
            _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(3), _mm_and_si128(black, _mm_set1_epi8(2))),
                         _mm_and_si128(marked, _mm_set1_epi8(1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_andnot_si128(white, state));
    }
#endif

    // Pixels ahead of those whitened that are fetched to the cache.
    static constexpr std::size_t kAhead = 128;

    // Sets to white the pixels of the eight from p whose bits are set.
    static void WhitenEight(std::uint8_t* p, unsigned eight) {
        static_assert(kWhite == 0xFF, "white is every bit of a byte set, so OR whitens");
        // The 24 bytes of eight pixels, white where a bit is set.
        static constexpr auto kWhiteBytes = [] {
            std::array<std::array<std::uint64_t, 3>, 256> table{};
            for (unsigned bits = 0; bits < 256; ++bits)
                for (unsigned byte = 0; byte < 24; ++byte)
                    if (bits >> (byte / 3) & 1)
                        table[bits][byte / 8] |= 0xFFull << (8 * (byte % 8));
            return table;
        }();
        for (int k = 0; k < 3; ++k) {
            std::uint64_t bytes;
            std::memcpy(&bytes, p + 8 * k, sizeof bytes);
            bytes |= kWhiteBytes[eight][k];
            std::memcpy(p + 8 * k, &bytes, sizeof bytes);
        }
    }

    Cimg& store_;
};

}  // namespace

int ThinRows(PictureRows& rows, int width, int height, int threads, ThinningProgress* progress,
             ThreadPlan& plan, Edge edge) {
    if (width <= 0 || height <= 0) return 1;
    return Thinner(rows, width, height, progress, plan, edge).Run(threads);
}

int Thin(Cimg& store, int W, int H, int threads, ThinningProgress* progress, ThreadPlan& plan,
         Edge edge) {
    // Bounds past the store's size would ask for rows it does not have.
    const int width = static_cast<int>(std::clamp<std::int64_t>(W, 0, store.GetWidth()));
    const int height = static_cast<int>(std::clamp<std::int64_t>(H, 0, store.GetHeight()));
    if (width == 0 || height == 0) return 1;
    StoreRows rows(store);
    return ThinRows(rows, width, height, threads, progress, plan, edge);
}

std::size_t ThinningBytes(int W, int H) {
    // The marks are a small share of the plane (MarkQueue keeps a pass's).
    const std::size_t plane = StatePlane::CellCount(W, H);
    // The bit-planes come before the plane, and go back as it is made (on
    // two threads at most).
    return std::max(plane + plane / 8 + DensePasses::HandOverBytes(W, H, 2),
                    DensePasses::MostBytes(W, H, 2));
}

int ThinningThreads(int W, int H) {
    // Measured on two cores: below about 768 x 768 pixels the threads lose
    // more in keeping out of each other's way than they gain, and so they do
    // on pictures under 256 rows, where the early passes they share run too
    // few rows apart for both to work (a strip 23 rows high loses a quarter).
    constexpr std::int64_t kSideBySideMinPixels = 768 * 768;
    constexpr int kSideBySideMinRows = 256;
    const bool bigEnough = std::int64_t{W} * H >= kSideBySideMinPixels && H >= kSideBySideMinRows;
    return bigEnough && UsableCores() >= 2 ? 2 : 1;
}
