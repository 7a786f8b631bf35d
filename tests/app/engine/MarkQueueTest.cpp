#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "app/engine/MarkQueue.h"

namespace {

using Position = MarkQueue::Position;

void Add(MarkQueue& queue, Position position) {
    MarkQueue::Appender appender = queue.Append(1);
    appender.Put(position, 1);
    queue.Commit(appender);
}

std::vector<Position> ReadAll(MarkQueue& queue) {
    std::vector<Position> positions;
    const std::uint64_t counted = queue.Counted();
    for (std::uint64_t k = 0; k < counted; ++k) positions.push_back(queue.Read().At(k));
    return positions;
}

TEST(MarkQueue, TheReaderSeesWhatIsKeptOnceItIsPublished) {
    MarkQueue queue;
    queue.Reset();
    EXPECT_EQ(queue.Counted(), 0u);
    Add(queue, 5);
    MarkQueue::Appender appender = queue.Append(3);
    appender.Put(9, 0);  // decided to stay: not kept
    appender.Put(11, 1);
    appender.Put(12, 0);
    queue.Commit(appender);
    EXPECT_EQ(queue.Counted(), 0u) << "nothing is seen before it is published";
    queue.Publish();
    EXPECT_EQ(ReadAll(queue), (std::vector<Position>{5, 11}));
    Add(queue, 40);
    EXPECT_EQ(queue.Counted(), 2u);
    queue.Publish();
    EXPECT_EQ(ReadAll(queue), (std::vector<Position>{5, 11, 40}));
}

// With nothing released the ring grows and keeps every position; with the
// reader releasing as it goes the slots are used again. Either way the
// reader reads back what was added.
TEST(MarkQueue, PositionsSurviveGrowingAndReuseOfTheRing) {
    for (const std::uint64_t lag : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{1000}}) {
        MarkQueue queue;
        queue.Reset();
        queue.Reset();
        std::uint64_t read = 0, needed = 0;
        bool allRight = true;
        for (Position p = 0; p < 100000; ++p) {
            Add(queue, 3 * p + 1);
            if (p % 17 != 0) continue;
            queue.Publish();
            const std::uint64_t counted = queue.Counted();
            // Reads what is new, and reads again what it has not released.
            for (std::uint64_t k = lag == 0 ? read : needed; k < counted; ++k)
                allRight &= queue.Read().At(k) == 3 * k + 1;
            read = counted;
            if (lag != 0 && read > lag) {
                needed = read - lag;
                queue.Release(needed);
            }
        }
        queue.Publish();
        for (std::uint64_t k = needed; k < queue.Counted(); ++k)
            allRight &= queue.Read().At(k) == 3 * k + 1;
        EXPECT_TRUE(allRight) << "lag " << lag;
        EXPECT_EQ(queue.Unread(), 100000u - needed) << "lag " << lag;
    }
}

// A queue used again for a later pass starts empty, whatever the pass
// before left in it, read or not, however big its ring grew.
TEST(MarkQueue, ResetEmptiesTheQueueForTheNextPass) {
    MarkQueue queue;
    queue.Reset();
    for (Position p = 0; p < 50000; ++p) Add(queue, p);
    queue.Publish();
    ASSERT_EQ(queue.Counted(), 50000u);
    queue.Release(10);
    queue.ReaderCursors().below = 20;
    queue.Reset();
    EXPECT_EQ(queue.Counted(), 0u);
    EXPECT_EQ(queue.Unread(), 0u);
    EXPECT_EQ(queue.ReaderCursors().below, 0u);
    Add(queue, 77);
    queue.Publish();
    EXPECT_EQ(ReadAll(queue), std::vector<Position>{77});
}

// One thread adds and publishes while another reads, rereads the positions
// it still holds and releases the older ones, as two passes on two threads
// do; the ring grows and is reused under the reader.
TEST(MarkQueue, AWriterAndAReaderOnTwoThreads) {
    MarkQueue queue;
    queue.Reset();
    constexpr Position kPositions = 300000;
    std::thread writer([&] {
        for (Position p = 0; p < kPositions; ++p) {
            MarkQueue::Appender appender = queue.Append(2);
            appender.Put(2 * p, 1);
            appender.Put(7, 0);
            queue.Commit(appender);
            if (p % 5 == 0) queue.Publish();
        }
        queue.Publish();
    });
    bool allRight = true;
    std::uint64_t checked = 0, needed = 0;
    while (checked < kPositions && allRight) {
        const std::uint64_t counted = queue.Counted();
        if (counted == checked) {
            std::this_thread::yield();
            continue;
        }
        const MarkQueue::View view = queue.Read();
        for (std::uint64_t k = needed; k < counted; ++k) allRight &= view.At(k) == 2 * k;
        checked = counted;
        needed = checked > 64 ? checked - 64 : 0;
        queue.Release(needed);
    }
    writer.join();
    EXPECT_TRUE(allRight) << "at " << checked;
    EXPECT_EQ(queue.Counted(), kPositions);
}

}  // namespace
