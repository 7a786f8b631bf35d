#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/BandedPasses.h"
#include "app/engine/LightPasses.h"
#include "app/engine/StatePlane.h"
#include "app/engine/Thinning.h"
#include "support/ScriptedThreads.h"

namespace {

using Position = LightPasses::Position;

// A plane from rows of text: '#' black, anything else white.
struct Picture {
    explicit Picture(const std::vector<std::string>& rows)
        : plane(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())) {
        const std::size_t width = rows[0].size();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Cell* cells = plane.Row(r + 1);
            cells[0] = cells[width + 1] = Cell::Neither;
            for (std::size_t x = 0; x < width; ++x)
                cells[x + 1] = rows[r][x] == '#' ? Cell::Black : Cell::White;
        }
    }

    // Runs the first pass: with every white cell as a mark of the pass
    // before, the light pass decides exactly the black pixels with a white
    // edge neighbour, as the first pass does.
    void FirstPass(LightPasses& passes) {
        const std::size_t s = plane.Stride();
        for (std::size_t r = 1; r <= static_cast<std::size_t>(plane.Height()); ++r)
            for (std::size_t x = 1; x <= static_cast<std::size_t>(plane.Width()); ++x)
                if (plane.Row(r)[x] == Cell::White) passes.Before().Append(r * s + x);
        std::size_t marked = 0;
        ASSERT_TRUE(passes.Next(kNeverStops, marked));
        ASSERT_GT(marked, 0u);
    }

    std::vector<std::uint8_t> Cells() const {
        const std::size_t s = plane.Stride();
        const auto* first = reinterpret_cast<const std::uint8_t*>(plane.Row(1));
        return {first, first + s * static_cast<std::size_t>(plane.Height())};
    }

    static inline const std::atomic<bool> kNeverStops{false};
    StatePlane plane;
};

// Runs the passes from `first` on one thread until one marks nothing, and
// returns that pass.
int AloneUntilNoneMarks(LightPasses& passes, int first) {
    for (int pass = first;; ++pass) {
        std::size_t marked = 0;
        EXPECT_TRUE(passes.Next(Picture::kNeverStops, marked));
        if (marked == 0) return pass;
    }
}

// Passes on one thread until one marks nothing: the judge.
struct OneThread {
    explicit OneThread(const std::vector<std::string>& rows) : picture(rows) {
        LightPasses passes(picture.plane, Removal());
        picture.FirstPass(passes);
        last = AloneUntilNoneMarks(passes, 2);
    }
    Picture picture;
    int last = 0;
};

std::vector<std::string> SquareWithHoles(int side, const std::vector<std::pair<int, int>>& holes) {
    std::vector<std::string> rows(static_cast<std::size_t>(side), std::string(side, '#'));
    for (const auto& [x, y] : holes) rows[y][x] = '.';
    return rows;
}

std::vector<std::string> Blobs(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(width, '.'));
    for (int k = 0; k < 12; ++k) {
        const int cx = static_cast<int>(random() % width), cy = static_cast<int>(random() % height);
        const int radius = 4 + static_cast<int>(random() % 14);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) rows[y][x] = '#';
    }
    return rows;
}

// The bands go on however little of the processor they have: the tests
// run beside other work.
ThreadPlan& AnyShare() {
    static ScriptedThreads plan;
    return plan;
}

struct Case {
    const char* name;
    std::vector<std::string> rows;
};

std::vector<Case> Cases() {
    return {
        {"square with a hole in the middle", SquareWithHoles(61, {{30, 30}})},
        {"square with a hole near a corner", SquareWithHoles(50, {{4, 44}})},
        {"square with three holes", SquareWithHoles(64, {{10, 12}, {40, 20}, {25, 55}})},
        {"blobs", Blobs(90, 70, 1)},
        {"more blobs", Blobs(70, 90, 2)},
    };
}

// Every cut of the rows, from the first that leaves the upper band a row to
// the last row, with passes until one marks nothing: the same pixels and the
// same passes as on one thread.
TEST(BandedPasses, EveryCutOfTheRowsThinsAsOneThreadDoes) {
    for (const Case& c : Cases()) {
        const OneThread judged(c.rows);
        const int height = static_cast<int>(c.rows.size());
        for (int split = 2; split <= height; ++split) {
            Picture picture(c.rows);
            LightPasses here(picture.plane, Removal());
            picture.FirstPass(here);
            BandedPasses banded(picture.plane, Removal(), nullptr, 0, AnyShare());
            const BandedPasses::Outcome outcome =
                banded.Run(here, 2, static_cast<std::size_t>(split));
            ASSERT_FALSE(outcome.stopped) << c.name << ", cut at " << split;
            ASSERT_EQ(outcome.last, judged.last) << c.name << ", cut at " << split;
            ASSERT_EQ(picture.Cells(), judged.picture.Cells()) << c.name << ", cut at " << split;
        }
    }
}

// Handed back once a pass marks few: the pass after it is the last on two
// threads, and one thread goes on from there over the marks of both bands.
TEST(BandedPasses, HandsBackAfterAPassThatMarksFew) {
    for (const Case& c : Cases()) {
        const OneThread judged(c.rows);
        Picture picture(c.rows);
        LightPasses here(picture.plane, Removal());
        picture.FirstPass(here);
        const std::size_t split = c.rows.size() / 2;
        BandedPasses banded(picture.plane, Removal(), nullptr, 40, AnyShare());
        int pass = 2;
        for (int rounds = 0;; ++rounds) {
            ASSERT_LT(rounds, 1000) << c.name;
            const BandedPasses::Outcome outcome = banded.Run(here, pass, split);
            ASSERT_FALSE(outcome.stopped) << c.name;
            if (outcome.last != 0) {
                pass = outcome.last;
                break;
            }
            // One pass alone, then the bands again.
            std::size_t marked = 0;
            ASSERT_TRUE(here.Next(Picture::kNeverStops, marked));
            pass = outcome.next + 1;
            if (marked == 0) {
                pass = outcome.next;
                break;
            }
        }
        EXPECT_EQ(pass, judged.last) << c.name;
        EXPECT_EQ(picture.Cells(), judged.picture.Cells()) << c.name;
    }
}

// Bands whose lower band is found behind after its third pass hand back
// there, say so, and one thread goes on from there as from any other
// hand-back.
TEST(BandedPasses, HandsBackWhenBehind) {
    for (const Case& c : Cases()) {
        const OneThread judged(c.rows);
        Picture picture(c.rows);
        LightPasses here(picture.plane, Removal());
        picture.FirstPass(here);
        ScriptedThreads plan({.behindAfter = 3});
        BandedPasses banded(picture.plane, Removal(), nullptr, 0, plan);
        const BandedPasses::Outcome outcome = banded.Run(here, 2, c.rows.size() / 2);
        ASSERT_FALSE(outcome.stopped) << c.name;
        int last = outcome.last;
        if (judged.last > 5) {
            // Passes 2, 3, 4 banded, the last of them judged behind, and
            // pass 5 too, as after any judgement.
            EXPECT_EQ(last, 0) << c.name;
            EXPECT_EQ(outcome.next, 6) << c.name;
        }
        if (last == 0) {
            EXPECT_TRUE(outcome.behind) << c.name;
            last = AloneUntilNoneMarks(here, outcome.next);
        }
        EXPECT_EQ(last, judged.last) << c.name;
        EXPECT_EQ(picture.Cells(), judged.picture.Cells()) << c.name;
    }
}

// A stop asked for, before the bands start or while they run, ends both, and
// Run says so.
TEST(BandedPasses, AStopEndsBothBands) {
    const std::vector<std::string> rows = SquareWithHoles(1500, {{750, 750}});
    for (const bool atOnce : {true, false}) {
        Picture picture(rows);
        LightPasses here(picture.plane, Removal());
        picture.FirstPass(here);
        ThinningProgress progress;
        progress.stop = atOnce;
        BandedPasses banded(picture.plane, Removal(), &progress, 0, AnyShare());
        // The bands take tens of milliseconds over this square.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            progress.stop = true;
        });
        EXPECT_TRUE(banded.Run(here, 2, 750).stopped) << (atOnce ? "at once" : "while running");
        stopper.join();
    }
}

}  // namespace
