#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "app/engine/LightPasses.h"
#include "app/engine/Progress.h"
#include "app/engine/StatePlane.h"
#include "app/engine/Threads.h"
#include "platform/system/LargeMemory.h"

// The passes that decide a large share of the picture, run on bit-planes:
// three planes (white, black, marked), one bit a pixel, 64 pixels a word.
// A pass decides a row once the row above is decided: the circuit
// (RemovalCircuit.h) gives each pixel's decision as a function of its left
// neighbour's, and the carry chain (CarryChain.h) resolves a row of them 64
// at a time. A row is decided in two sweeps: the circuit, and the part of
// the chain that needs no carry, on several words a step (2, or 4 and 8
// with AVX2 and AVX-512); then the carry through the row, a choice a word.
// Each plane of what a pass whitened keeps a summary, a bit a word, so the
// pass after visits only the words next to one whitened in.
//
// Each row of a plane has a word of "neither" at each end, and the planes
// a row of "neither" above and below the picture, so every word has its
// neighbours to read. Bits past the picture's width are "neither" too.
//
// The planes are filled straight from the picture's rows (Fill), with a
// fourth plane of the pixels white in the picture, so that what the passes
// whitened is known without the picture. When the passes end the thinning,
// the result goes from the planes to the rows (WriteBack); when they hand
// over, they make the light passes' plane of states from the planes, giving
// the planes' memory back as it goes, and give the marks of their last pass,
// whitened, to the light passes that go on from there (HandOver).
class PictureRows;

// On x86-64 the circuit runs four words a step where the processor has
// AVX2, eight where it has AVX-512 (the rows are decided by copies of the
// code built for them).
#if defined(__x86_64__) && defined(__GNUC__)
#define CORVANEL_WIDE_WORDS [[gnu::target("avx2,bmi,bmi2,popcnt")]]
#define CORVANEL_WIDEST_WORDS [[gnu::target("avx512f,avx2,bmi,bmi2,popcnt")]]
#endif

class DensePasses {
public:
    // The planes of a width x height picture outside which lies `frame`
    // (white or neither), still to be filled.
    DensePasses(int width, int height, Cell frame);

    // The most memory the passes take for a width x height picture: the four
    // planes and the planes of what each pass whitened, two on one thread
    // and three on two.
    static std::size_t MostBytes(int width, int height, int threads);
    // The most of it still held while HandOver makes the plane of states.
    static std::size_t HandOverBytes(int width, int height, int threads);

    // Fills the planes from the picture's rows, on one thread or two (each a
    // half of the rows); false if `stop` was seen set before a row.
    bool Fill(PictureRows& rows, int threads, const std::atomic<bool>& stop);

    // Whether pass `pass`, which marked `marked` pixels after one that
    // marked `before`, is followed by another on bit-planes.
    using GoesOn = std::function<bool(int pass, std::uint64_t marked, std::uint64_t before)>;

    struct Outcome {
        int last;    // the last pass run, 0 if stopped
        bool ended;  // it marked nothing: the thinning is done
    };

    // Runs passes from the first while goesOn says so, and until one marks
    // nothing; false if `stop` was seen set before a row. With two threads,
    // each pass runs on the other thread from the one before, a few rows
    // behind it (the pass after the one goesOn stops at has already started,
    // and runs too); the second thread is watched (plan.WatchHelper()), and
    // one found behind leaves after its pass, the passes after it running on
    // this thread. Reports the pass and the rows decided in `progress`.
    Outcome Run(int threads, const std::atomic<bool>& stop, ThinningProgress* progress,
                const GoesOn& goesOn, ThreadPlan& plan);

    // Once the passes end the thinning: writes every row's result to `rows`
    // (PictureRows::PutWhitened),
    // on one thread or two (each a half of the rows).
    void WriteBack(PictureRows& rows, int threads) const;
    // Once the passes hand over after pass `pass`, the last run: appends what
    // it whitened (its marks and, in the first, the picture's) to `marks` as
    // positions in `plane`, a fresh plane of the picture's size and frame,
    // then makes each row of `plane` from the planes, on one thread or two,
    // giving the planes' memory back behind it. The passes are spent then.
    void HandOver(int pass, LightPasses::Marks& marks, StatePlane& plane, int threads);

private:
    using Word = std::uint64_t;
    enum Plane { kWhite = 0, kBlack = 1, kMarked = 2 };

    // Row r of the picture, from -1 to its height; plane p of it, from its
    // first word (the word before it is "neither").
    Word* At(std::ptrdiff_t r, Plane p) {
        return &words_[static_cast<std::size_t>(r + 1) * rowWords_ + p * (wordsPerRow_ + 2) + 1];
    }
    const Word* At(std::ptrdiff_t r, Plane p) const {
        return const_cast<DensePasses*>(this)->At(r, p);
    }

    // Row r of a plane of what a pass whitened, with a word of frame at each
    // end and a row of frame above and below.
    Word* Made(platform::ZeroedArray<Word>& plane, std::ptrdiff_t r) {
        return &plane[static_cast<std::size_t>(r + 1) * (wordsPerRow_ + 2) + 1];
    }
    const Word* Made(const platform::ZeroedArray<Word>& plane, std::ptrdiff_t r) const {
        return &plane[static_cast<std::size_t>(r + 1) * (wordsPerRow_ + 2) + 1];
    }

    // What the passes of a Run share between the threads.
    struct Schedule {
        const GoesOn& goesOn;
        int step;                                                // between the passes a thread runs
        std::atomic<int> last{std::numeric_limits<int>::max()};  // the last pass to run
        std::atomic<int> ended{0};                               // the pass that marked nothing
        std::atomic<std::uint64_t> marks[4] = {};                // by pass, modulo 4
        std::atomic<std::int64_t> ready[3] = {};  // rows each pass has made ready, modulo 3
        // The pass from which the first thread runs every pass: the second,
        // found behind, has left (0 while it has not).
        std::atomic<int> alone{0};
    };
    void RunPasses(int first, Schedule& schedule, const std::atomic<bool>& stop,
                   ThinningProgress* progress, HelperWatch* watch);
    static int StepAfter(int pass, const Schedule& schedule);
    bool Pass(int pass, Schedule& schedule, const std::atomic<bool>& stop,
              ThinningProgress* progress, const std::atomic<std::int64_t>* before,
              HelperWatch* watch);
    static bool WaitFor(const std::atomic<std::int64_t>& ready, std::int64_t rows,
                        const std::atomic<bool>& stop);
    static void Decide(int pass, std::uint64_t marked, Schedule& schedule);

    platform::ZeroedArray<Word>& MadePlane(int pass) {
        return madePlanes_[static_cast<std::size_t>(pass) % madePlanes_.size()];
    }
    // Row r of the summary of a plane of what a pass whitened: bit j of word
    // k is set where word 64k + j of row r is not 0, and every word whose
    // bit is clear is 0. A word of frame at each end, a row above and below.
    Word* Summary(int pass, std::ptrdiff_t r) {
        auto& summary = summaries_[static_cast<std::size_t>(pass) % summaries_.size()];
        return &summary[static_cast<std::size_t>(r + 1) * (summaryWords_ + 2) + 1];
    }

    // kFirst: the first pass, which decides every black border pixel; a
    // later one only the words next to one the pass before whitened in.
    struct ReadyWords;
    template <bool kAnyMarks, bool kFirst>
    std::uint64_t DecideRow(int pass, std::ptrdiff_t r, ReadyWords& ready);
    template <class W, bool kAnyMarks, bool kFirst>
    std::uint64_t DecideRowWith(int pass, std::ptrdiff_t r, ReadyWords& ready);
#ifdef CORVANEL_WIDE_WORDS
    template <bool kAnyMarks, bool kFirst>
    CORVANEL_WIDE_WORDS std::uint64_t DecideRowWide(int pass, std::ptrdiff_t r, ReadyWords& ready);
    template <bool kAnyMarks, bool kFirst>
    CORVANEL_WIDEST_WORDS std::uint64_t DecideRowWidest(int pass, std::ptrdiff_t r,
                                                        ReadyWords& ready);
#endif
    void MarkRow(int pass, std::ptrdiff_t r, bool all);
    void WhitenMarks(int pass, std::ptrdiff_t r);

    // The feeding and the hand-over.
    void FillRows(PictureRows& rows, std::ptrdiff_t first, std::ptrdiff_t end,
                  const std::atomic<bool>& stop, Word& marks);
    // What the passes whitened in word i of row r: white now, not before.
    Word Gone(std::ptrdiff_t r, std::size_t i) const;
    void CellsOfRow(std::ptrdiff_t r, Cell* cells) const;
    void WriteRows(PictureRows& rows, std::ptrdiff_t first, std::ptrdiff_t end) const;
    void LastMarks(int pass, LightPasses::Marks& marks, std::size_t stride) const;
    void MakeRows(StatePlane& plane, std::ptrdiff_t first, std::ptrdiff_t end);
    // Runs work(first, end) on the rows [0, height), on this thread or on two.
    template <typename Work>
    void OnRows(int threads, Work work) const;
    // Where row r's words begin in the planes (its frame word first).
    std::size_t RowBegin(std::ptrdiff_t r) const {
        return static_cast<std::size_t>(r + 1) * rowWords_;
    }

    int width_;
    int height_;
    std::size_t wordsPerRow_;
    std::size_t rowWords_;  // the three planes of a row, with their frame words
    platform::ZeroedArray<Word> words_;
    // What each pass whitened (Made), by pass modulo their number: a pass
    // reads the one of the pass before while, on two threads, the pass
    // before that may still be running.
    std::vector<platform::ZeroedArray<Word>> madePlanes_;
    std::vector<platform::ZeroedArray<Word>> summaries_;  // of madePlanes_, by the same index
    std::size_t summaryWords_ = 0;                        // a row's, without the frame
    // The pixels white in the picture, row after row, no frame.
    platform::ZeroedArray<Word> wasWhite_;
    platform::ZeroedArray<std::uint8_t> whitened_;  // rows where a pixel was whitened
    Cell frame_;
    // Marks in the picture before the first pass, which it reads anywhere
    // around a pixel; later passes find marks only in the row above and to
    // the left, their own.
    bool anyMarks_ = false;
    Word inRow_ = ~Word{0};  // the bits of a row's last word within the width
    int step_ = 2;           // the most words the circuit runs on at once
};

// Which passes run on bit-planes: those that decide a large share of the
// picture (the default), every pass, or none. For tests and measurements.
enum class DenseChoice { ByShare, Always, Never };
void ChooseDensePasses(DenseChoice choice);
DenseChoice DensePassesChosen();
// The most words the dense passes run the circuit on at once: 8 (the
// default: as many as the processor can), 4 or 2. For tests and
// measurements.
void LimitDenseWords(int words);
