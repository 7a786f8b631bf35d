#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "app/MarkQueue.h"

namespace {

using Row = std::vector<std::uint32_t>;

// Writes rows r = first, first + 1, ... with the given columns (an empty one
// is dropped by the queue) and publishes them.
void WriteRows(MarkQueue& queue, std::uint32_t first, const std::vector<Row>& rows) {
    for (std::size_t k = 0; k < rows.size(); ++k) {
        queue.BeginRow(first + static_cast<std::uint32_t>(k));
        for (const std::uint32_t column : rows[k]) queue.Add(column);
        queue.EndRow();
    }
    queue.Publish();
}

Row ColumnsOf(const std::uint32_t* columns) {
    Row row;
    for (; *columns != MarkQueue::kEnd; ++columns) row.push_back(*columns);
    return row;
}

// Takes every counted row, as (row number, columns).
std::vector<std::pair<std::uint32_t, Row>> TakeAll(MarkQueue& queue) {
    std::vector<std::pair<std::uint32_t, Row>> taken;
    while (const std::uint32_t* next = queue.Next()) {
        taken.emplace_back(next[0], ColumnsOf(next + 2));
        queue.Take();
        queue.Release(next[0]);
    }
    return taken;
}

TEST(MarkQueue, ReaderGetsTheRowsWithMarksInOrderOnceTheyArePublished) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    EXPECT_EQ(queue.Next(), nullptr);

    queue.BeginRow(1);
    queue.Add(3);
    queue.EndRow();
    EXPECT_EQ(queue.Next(), nullptr) << "a row is seen only once published";
    queue.Publish();
    WriteRows(queue, 2, {{}, {1, 2, 9}, {}, {7}});

    const auto taken = TakeAll(queue);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], (std::pair<std::uint32_t, Row>{1, {3}}));
    EXPECT_EQ(taken[1], (std::pair<std::uint32_t, Row>{3, {1, 2, 9}}));
    EXPECT_EQ(taken[2], (std::pair<std::uint32_t, Row>{5, {7}}));
    EXPECT_EQ(queue.Next(), nullptr);
}

// Rows of every length from none to several chunks, written with Add and
// with Reserve and Commit, cross chunk boundaries and come back whole.
TEST(MarkQueue, RowsOfAnyLengthSurviveChunkBoundaries) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    std::mt19937 random(7);
    std::vector<Row> rows;
    for (int k = 0; k < 400; ++k) {
        const std::size_t length = k % 50 == 0 ? 3 * ChunkPool::kChunkWords + random() % 100 : random() % 40;
        Row row;
        for (std::uint32_t c = 1; row.size() < length; c += 1 + random() % 3) row.push_back(c);
        rows.push_back(row);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        queue.BeginRow(static_cast<std::uint32_t>(k + 1));
        std::size_t i = 0;
        if (k % 2 == 0) {
            for (; i < rows[k].size() / 2; ++i) queue.Add(rows[k][i]);
        }
        while (i < rows[k].size()) {
            std::uint32_t* at = queue.Reserve(64);
            for (std::size_t n = 0; n < 64 && i < rows[k].size(); ++n) *at++ = rows[k][i++];
            queue.Commit(at);
        }
        queue.EndRow();
        if (k % 7 == 0) queue.Publish();
    }
    queue.Publish();

    const auto taken = TakeAll(queue);
    std::vector<std::pair<std::uint32_t, Row>> expected;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (!rows[k].empty()) expected.emplace_back(static_cast<std::uint32_t>(k + 1), rows[k]);
    EXPECT_EQ(taken, expected);
}

// The window holds the rows taken around the one being decided (the reader
// takes rows up to one past it); a row taken long before is out of it even
// where it shares a slot with a row asked for.
TEST(MarkQueue, TheWindowHoldsTheRowsAroundTheOneDecided) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    WriteRows(queue, 1, {{5}, {}, {6}, {7}, {}, {}, {}, {8}});  // rows 1, 3, 4 and 8
    auto take = [&](std::uint32_t row) {
        const std::uint32_t* next = queue.Next();
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(next[0], row);
        queue.Take();
    };
    take(1);
    take(3);
    take(4);  // as for deciding row 3 or 4
    EXPECT_TRUE(queue.Holds(3));
    EXPECT_TRUE(queue.Holds(4));
    EXPECT_FALSE(queue.Holds(2));
    EXPECT_FALSE(queue.Holds(5)) << "row 1 sits in row 5's slot";
    const std::uint32_t* columns[3];
    queue.Around(4, columns);
    EXPECT_EQ(ColumnsOf(columns[0]), (Row{6}));
    EXPECT_EQ(ColumnsOf(columns[1]), (Row{7}));
    EXPECT_EQ(ColumnsOf(columns[2]), Row{});

    take(8);  // as for deciding row 7
    queue.Around(7, columns);
    EXPECT_EQ(ColumnsOf(columns[0]), Row{});
    EXPECT_EQ(ColumnsOf(columns[1]), Row{});
    EXPECT_EQ(ColumnsOf(columns[2]), (Row{8}));
    EXPECT_FALSE(queue.Holds(4)) << "row 8 took row 4's slot";
}

TEST(MarkQueue, UnreadCountsWhatTheReaderHasNotTaken) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    WriteRows(queue, 1, {{1, 2, 3}, {4}});
    EXPECT_EQ(queue.Unread(), 6u + 4u) << "each row also holds its number, count and end";
    ASSERT_NE(queue.Next(), nullptr);
    queue.Take();
    EXPECT_EQ(queue.Unread(), 4u);
    ASSERT_NE(queue.Next(), nullptr);
    queue.Take();
    EXPECT_EQ(queue.Unread(), 0u);
}

// A queue used again for a later pass starts empty, whatever the pass
// before left in it, read or not.
TEST(MarkQueue, ResetEmptiesTheQueueForTheNextPass) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    WriteRows(queue, 1, {Row(3000, 1), {2}, {3}});
    ASSERT_NE(queue.Next(), nullptr);
    queue.Take();
    queue.Reset();
    EXPECT_EQ(queue.Next(), nullptr);
    EXPECT_EQ(queue.Unread(), 0u);
    EXPECT_FALSE(queue.Holds(1));
    WriteRows(queue, 4, {{9}});
    const auto taken = TakeAll(queue);
    EXPECT_EQ(taken, (std::vector<std::pair<std::uint32_t, Row>>{{4, {9}}}));
}

// One thread writes and publishes while another reads and gives chunks back,
// as two passes on two threads do.
TEST(MarkQueue, AWriterAndAReaderOnTwoThreads) {
    ChunkPool pool;
    MarkQueue queue(pool);
    queue.Reset();
    constexpr std::uint32_t kRows = 20000;
    auto columnsOf = [](std::uint32_t r) {
        Row row;
        for (std::uint32_t c = 1; c <= (r * 7919) % 300; c += 1 + r % 5) row.push_back(c);
        return row;
    };
    std::thread writer([&] {
        for (std::uint32_t r = 1; r <= kRows; ++r) {
            queue.BeginRow(r);
            for (const std::uint32_t c : columnsOf(r)) queue.Add(c);
            queue.EndRow();
            if (r % 3 == 0) queue.Publish();
        }
        queue.Publish();
    });
    std::vector<std::uint32_t> rowsWithMarks;
    for (std::uint32_t r = 1; r <= kRows; ++r)
        if (!columnsOf(r).empty()) rowsWithMarks.push_back(r);
    std::size_t k = 0;
    bool allRight = true;
    while (k < rowsWithMarks.size() && allRight) {
        const std::uint32_t* next = queue.Next();
        if (!next) {
            std::this_thread::yield();
            continue;
        }
        allRight = next[0] == rowsWithMarks[k] && ColumnsOf(next + 2) == columnsOf(rowsWithMarks[k]);
        queue.Take();
        queue.Release(next[0]);
        ++k;
    }
    writer.join();
    EXPECT_TRUE(allRight) << "row " << rowsWithMarks[k - 1];
    EXPECT_EQ(queue.Next(), nullptr);
}

}  // namespace
