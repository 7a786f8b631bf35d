#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/engine/LightPasses.h"
#include "app/engine/Threads.h"

struct ThinningProgress;

// Light passes on two threads while they mark many pixels: the rows are cut
// in two bands at row S, this thread runs every pass over the upper band,
// rows 1 .. S - 1, and a second thread over the lower band, rows S .. H, one
// pass behind. A pass decides a pixel from its row and the rows next to it,
// so the bands meet only in rows S - 1 and S, and each thread keeps its own
// rows in its own cache; handing whole passes between the cores instead
// would move every cell a pass writes from one core to the other.
//
// Pass q in raster order is the upper band's pass q, then the lower band's:
// - The lower band starts pass q once the upper band has finished it, and
//   reads row S - 1 as the upper band left it, its marks still marks. The
//   upper band whitens its marks of row S - 1 only once the lower band has
//   decided row S in that pass (and told so through `edge`).
// - The upper band's pass q + 1 decides rows up to S - 3 at once; rows S - 2
//   and S - 1 read rows S - 1 and S (and its sixteen-cell reads reach 64
//   cells into row S + 1), so it decides them once the lower band has left
//   those cells as pass q leaves them, its marks there whitened, and reads
//   them no more (`edge` reaching q). That also hands it the lower band's
//   marks of row S: their centres in row S - 1 are the upper band's.
// - The lower band's pass q + 1 takes the upper band's marks of row S - 1 in
//   pass q as centres for row S.
// - The upper band starts pass q + 2 only once the lower band has finished
//   pass q (`done`), so at most two passes are under way, and the two rows of
//   boundary marks each side keeps (by pass parity) are never overwritten
//   while read.
// Each side publishes with release what the other reads after an acquire
// of the counter that says it is there: the cells, the boundary marks and
// the counts of marks.
//
// After the lower band's pass q the total marked by pass q is known: none
// ends the thinning there; fewer than `few` makes pass q + 1 the last run on
// two threads, and the caller goes on alone from pass q + 2. So does a run
// of passes after which the plan's watch finds the lower band behind
// (`behind`): another program is taking the cores, a band then waits a time
// slice for the other pass after pass, and two threads lose to one several
// times over.
class BandedPasses {
public:
    using Position = LightPasses::Position;

    BandedPasses(StatePlane& plane, const RemovalTable& removable, ThinningProgress* progress,
                 std::size_t few, ThreadPlan& plan = MachinePlan());

    struct Outcome {
        bool stopped;  // a stop was asked, or an error came: nothing else holds
        int last;      // the pass that marked nothing, if one did; else 0
        int next;      // else the pass to run next, over here.Before()
        bool behind;   // handed back as other work held the cores
    };
    // Runs the passes from `first` on in two bands split at `split`, the
    // plane row of the lower band's first row (2 .. height). `here`
    // holds the marks of the pass before, whitened; on return, those of the
    // last pass run.
    Outcome Run(LightPasses& here, int first, std::size_t split);

    // A row at which a pass's marks are cut in two halves.
    static std::size_t Split(const LightPasses::Marks& marks, std::size_t stride);

private:
    void Upper(LightPasses& passes, int first);
    void Lower(int first);
    bool Wait(const std::atomic<int>& counter, int atLeast);
    // The marks from position `from` to `to`.
    static void CopyMarks(const LightPasses::Marks& marks, Position from, Position to,
                          std::vector<Position>& into);

    StatePlane& plane_;
    ThinningProgress* progress_;
    const std::atomic<bool>& stop_;
    std::size_t few_;
    ThreadPlan& plan_;
    LightPasses lower_;
    std::size_t split_ = 0;
    // Written by the upper band, read by the lower.
    std::vector<Position> upperRow_[2];  // its marks of row S - 1, by pass parity
    std::size_t upperCount_[2] = {};
    alignas(64) std::atomic<int> upperDone_{0};
    // Written by the lower band, read by the upper.
    std::vector<Position> lowerRow_[2];  // its marks of row S, by pass parity
    alignas(64) std::atomic<int> edge_{0};
    std::atomic<int> lowerDone_{0};
    std::atomic<int> lastPass_{0};
    std::atomic<int> lastBanded_{INT_MAX};
    std::atomic<bool> aborted_{false};
    bool behind_ = false;  // the lower band's, read once it has ended
};
