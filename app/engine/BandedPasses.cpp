#include "app/engine/BandedPasses.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "app/engine/Progress.h"

namespace {

using Position = BandedPasses::Position;
constexpr Position kEnd = LightPasses::kEnd;

const std::atomic<bool> kNeverStops{false};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

BandedPasses::BandedPasses(StatePlane& plane, const RemovalTable& removable,
                           ThinningProgress* progress, std::size_t few, ThreadPlan& plan)
    : plane_(plane),
      progress_(progress),
      stop_(progress ? progress->stop : kNeverStops),
      few_(std::max<std::size_t>(few, 1)),
      plan_(plan),
      lower_(plane, removable) {}

std::size_t BandedPasses::Split(const LightPasses::Marks& marks, std::size_t stride) {
    return marks.Count() == 0 ? 0 : marks.Begin()[marks.Count() / 2] / stride;
}

BandedPasses::Outcome BandedPasses::Run(LightPasses& here, int first, std::size_t split) {
    const std::size_t s = plane_.Stride();
    split_ = split;
    behind_ = false;
    upperDone_.store(first - 1, std::memory_order_relaxed);
    edge_.store(first - 1, std::memory_order_relaxed);
    lowerDone_.store(first - 1, std::memory_order_relaxed);
    lastPass_.store(0, std::memory_order_relaxed);
    lastBanded_.store(INT_MAX, std::memory_order_relaxed);
    aborted_.store(false, std::memory_order_relaxed);
    // The marks of the pass before, cut: the lower band reads them from row
    // S - 1 on, the upper band up to row S.
    LightPasses::Marks& before = here.Before();
    const auto at = [&](std::size_t row) {
        const Position* const marks = before.Begin();
        return static_cast<std::size_t>(std::lower_bound(marks, marks + before.Count(), row * s) -
                                        marks);
    };
    lower_.Before().Clear();
    lower_.Before().Append(before.Begin() + at(split - 1), before.Count() - at(split - 1));
    before.Keep(at(split + 1));

    RunTwo([&] { Upper(here, first); }, [&] { Lower(first); },
           [&] { aborted_.store(true, std::memory_order_relaxed); });
    if (aborted_.load(std::memory_order_relaxed)) return {true, 0, 0, false};
    if (const int last = lastPass_.load(std::memory_order_relaxed); last != 0)
        return {false, last, 0, false};
    // Both bands have run the last pass: the upper band's marks of row S - 1
    // are read no more, and the next pass reads both bands' marks.
    Cell* const plane = plane_.Row(0);
    for (std::size_t k = at(split - 1); k < before.Count(); ++k)
        plane[before.Begin()[k]] = Cell::Whitened;
    before.Append(lower_.Before().Begin(), lower_.Before().Count());
    return {false, 0, lastBanded_.load(std::memory_order_relaxed) + 1, behind_};
}

void BandedPasses::Upper(LightPasses& passes, int first) {
    const std::size_t s = plane_.Stride();
    const Position rowS = split_ * s;
    // Up to here a window reads no further than row S - 2.
    const Position early = (split_ - 2) * s > 66 ? (split_ - 2) * s - 66 : 0;
    for (int pass = first;; ++pass) {
        if (pass >= first + 2) {
            if (!Wait(lowerDone_, pass - 2)) return aborted_.store(true, std::memory_order_relaxed);
            if (pass > lastBanded_.load(std::memory_order_acquire)) return;
        }
        if (progress_) progress_->pass.store(pass, std::memory_order_relaxed);
        // The first pass has every mark of the pass before up to row S.
        const bool fed = pass > first;
        passes.Begin(fed ? rowS : kEnd, s, rowS);
        if (fed) {
            if (!passes.DecideBefore(early, stop_) || !Wait(edge_, pass - 1))
                return aborted_.store(true, std::memory_order_relaxed);
            // The lower band has decided row S: row S - 1's marks of the
            // pass before are read as marks no more.
            Cell* const plane = plane_.Row(0);
            const LightPasses::Marks& before = passes.Before();
            for (std::size_t k = before.Count(); k > 0 && before.Begin()[k - 1] >= rowS - s; --k)
                plane[before.Begin()[k - 1]] = Cell::Whitened;
            const std::vector<Position>& row = lowerRow_[(pass - 1) % 2];
            passes.Arrived(row.data(), row.size(), kEnd);
        }
        if (!passes.DecideBefore(kEnd, stop_))
            return aborted_.store(true, std::memory_order_relaxed);
        passes.End(rowS - s);
        CopyMarks(passes.Before(), rowS - s, rowS, upperRow_[pass % 2]);
        upperCount_[pass % 2] = passes.Before().Count();
        upperDone_.store(pass, std::memory_order_release);
    }
}

void BandedPasses::Lower(int first) {
    const std::size_t s = plane_.Stride();
    const Position rowS = split_ * s;
    // The upper band decides row S - 1 from row S, and its sixteen-cell reads
    // reach a window further.
    const Position settled = rowS + s + 64;
    LightPasses& passes = lower_;
    const std::unique_ptr<HelperWatch> watch = plan_.WatchHelper();
    for (int pass = first;; ++pass) {
        if (!Wait(upperDone_, pass)) return aborted_.store(true, std::memory_order_relaxed);
        // The upper band's marks of row S - 1 are centres for row S.
        if (pass > first) {
            const std::vector<Position>& row = upperRow_[(pass - 1) % 2];
            passes.Before().Prepend(row.data(), row.size());
        }
        passes.Begin(kEnd, rowS, kEnd);
        for (bool told = false; !told || passes.Decided() != kEnd;) {
            if (!passes.DecideBefore(kEnd, stop_, 1))
                return aborted_.store(true, std::memory_order_relaxed);
            if (!told && passes.Decided() >= settled + s + 2) {
                // The cells the upper band may read are final: this band
                // reads its marks there no more.
                passes.WhitenBefore(settled);
                CopyMarks(passes.Made(), rowS, rowS + s, lowerRow_[pass % 2]);
                edge_.store(pass, std::memory_order_release);
                told = true;
            }
        }
        passes.End();
        const std::size_t marked = upperCount_[pass % 2] + passes.Before().Count();
        // Once the last pass on two threads is known, it stays.
        if (marked == 0) lastPass_.store(pass, std::memory_order_relaxed);
        const bool behind = watch->Behind();
        if ((marked < few_ || behind) && lastBanded_.load(std::memory_order_relaxed) == INT_MAX) {
            behind_ = behind;
            lastBanded_.store(marked == 0 ? pass : pass + 1, std::memory_order_relaxed);
        }
        lowerDone_.store(pass, std::memory_order_release);
        if (pass + 1 > lastBanded_.load(std::memory_order_relaxed)) return;
    }
}

// Waits for the other band; false if the work is to stop.
bool BandedPasses::Wait(const std::atomic<int>& counter, int atLeast) {
    for (unsigned idle = 0; counter.load(std::memory_order_acquire) < atLeast; ++idle) {
        if (aborted_.load(std::memory_order_relaxed) || stop_.load(std::memory_order_relaxed))
            return false;
        // The other band is mostly a few microseconds away; after about ten,
        // the core goes to whatever else the machine runs (spinning longer
        // made a busy machine fifteen times slower here).
        if (idle > 256)
            std::this_thread::yield();
        else
            Pause();
    }
    return true;
}

void BandedPasses::CopyMarks(const LightPasses::Marks& marks, Position from, Position to,
                             std::vector<Position>& into) {
    const Position* const begin = marks.Begin();
    const Position* const end = begin + marks.Count();
    into.assign(std::lower_bound(begin, end, from), std::lower_bound(begin, end, to));
}
