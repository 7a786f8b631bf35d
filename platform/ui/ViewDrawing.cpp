/*
 * Fills a rectangle of a zoomed picture with 32-bit pixels. DrawView chooses a source level, turns
 * the wanted screen columns and rows into ranges of that level's cells, and hands both lists to
 * one of three loops: over the picture's own rows, over single points of it, or over a pyramid
 * level. DrawOverOpened runs DrawView twice and merges the results. Nothing is kept between calls,
 * and out needs room for area.height rows spaced outStride pixels apart.
 */
#include "platform/ui/ViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/RowSpans.h"

namespace platform {

namespace {

std::uint32_t Rgb(int red, int green, int blue) {
    return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 |
           static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue);
}

// The cells [first, last] of one axis at the level drawn from.
struct Cells {
    int first = 0;
    int last = 0;
};

// Which level to draw from: the coarsest that is still at least as fine as
// the screen in both directions.
int LevelFor(const ViewSource& source, int shownWidth, int shownHeight) {
    // Level 0 is the picture itself. For 4000 columns shown as 900, and rows in the same ratio,
    // the factor is about 4.4 and the floor of its logarithm 2: 1000 cells, still no fewer than
    // 900. Taking the smaller ratio keeps the less shrunk axis from being drawn too coarsely.
    if (source.pyramid == nullptr) return 0;
    const double across = static_cast<double>(source.picture->Width()) / shownWidth;
    const double down = static_cast<double>(source.picture->Height()) / shownHeight;
    const double factor = std::min(across, down);
    if (factor < 2) return 0;
    const int level = static_cast<int>(std::floor(std::log2(factor)));
    return std::min(level, source.pyramid->Levels());
}

std::vector<Cells> AxisCells(int from, int count, int length, int shownLength, int level,
                             int levelLength, bool firstOnly) {
    std::vector<Cells> cells(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The span is in picture columns; shifting by level gives cells, as each level halves the
        // one before. With 4000 shown as 900 at level 2, screen column 2 has span [8, 13) and
        // cells 2 to 3, column 3 has [13, 17) and cells 3 to 4, so neighbours can share a cell.
        // Only the upper end is clamped, so from must not be negative.
        const Span span = SourceSpan(from + i, length, shownLength);
        const int first = std::min(span.first >> level, levelLength - 1);
        const int last = firstOnly ? first : std::min((span.end - 1) >> level, levelLength - 1);
        cells[static_cast<std::size_t>(i)] = {first, last};
    }
    return cells;
}

// The rows of the picture itself, as blue, green, red bytes for the columns
// drawn; the last few are kept, as neighbouring screen rows share them.
class PictureRowCache {
public:
    // Entries are replaced in turn, so with one more than rowsAtOnce a pointer from Row stays good
    // through rowsAtOnce further loads. DrawFromPicture relies on this to hold all lines of a
    // block at once.
    PictureRowCache(const TBitmap& picture, int from, int to, std::size_t rowsAtOnce)
        : reader_(picture), from_(from), to_(to), entries_(rowsAtOnce + 1) {}

    const std::uint8_t* Row(int y) {
        for (Entry& entry : entries_)
            if (entry.y == y) return entry.bgr.data();
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.y = y;
        entry.bgr.resize(3 * static_cast<std::size_t>(to_ - from_));
        reader_.Read(y, from_, to_, entry.bgr.data());
        return entry.bgr.data();
    }
    // Where column x is in a row this returns.
    std::size_t Offset(int x) const { return 3 * static_cast<std::size_t>(x - from_); }

private:
    struct Entry {
        int y = -1;
        std::vector<std::uint8_t> bgr;
    };
    RowSpans reader_;
    int from_;
    int to_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

void DrawFromPicture(const ViewSource& source, ViewKind kind, const std::vector<Cells>& columns,
                     const std::vector<Cells>& rows, std::uint32_t* out, std::size_t outStride) {
    int most = 1;
    for (const Cells& row : rows) most = std::max(most, row.last - row.first + 1);
    PictureRowCache cache(*source.picture, columns.front().first, columns.back().last + 1,
                          static_cast<std::size_t>(most));
    std::vector<const std::uint8_t*> lines(static_cast<std::size_t>(most));
    for (std::size_t j = 0; j < rows.size(); ++j, out += outStride) {
        const int count = rows[j].last - rows[j].first + 1;
        for (int r = 0; r < count; ++r) lines[r] = cache.Row(rows[j].first + r);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::size_t a = cache.Offset(columns[i].first);
            const std::size_t b = cache.Offset(columns[i].last);
            if (kind == ViewKind::BlackAndWhite) {
                bool black = false;
                // In a black-and-white picture the three channels are equal, so the blue byte
                // alone decides.
                for (int r = 0; r < count && !black; ++r)
                    for (std::size_t x = a; x <= b && !black; x += 3) black = lines[r][x] == 0;
                out[i] = black ? kShownBlack : kShownWhite;
                continue;
            }
            int sum[3] = {0, 0, 0};
            int n = 0;
            for (int r = 0; r < count; ++r)
                for (std::size_t x = a; x <= b; x += 3, ++n)
                    for (int c = 0; c < 3; ++c) sum[c] += lines[r][x + c];
            // Adding n / 2 rounds to nearest: 10 and 11 give (21 + 1) / 2 = 11. Each range holds
            // at least one cell, so n is not 0. The sums are in blue, green, red order, hence the
            // reversed indices.
            out[i] = Rgb((sum[2] + n / 2) / n, (sum[1] + n / 2) / n, (sum[0] + n / 2) / n);
        }
    }
}

// Without a pyramid yet, a view much smaller than the picture shows one
// pixel of each block: read one by one, not the whole rows between them.
void DrawPointsFromPicture(const TBitmap& picture, const std::vector<Cells>& columns,
                           const std::vector<Cells>& rows, std::uint32_t* out,
                           std::size_t outStride) {
    RowSpans reader(picture);
    std::uint8_t bgr[3];
    // Going row by row lets the reader convert a 16 or 32 bit row once for all its columns.
    for (std::size_t j = 0; j < rows.size(); ++j, out += outStride)
        for (std::size_t i = 0; i < columns.size(); ++i) {
            reader.Read(rows[j].first, columns[i].first, columns[i].first + 1, bgr);
            out[i] = Rgb(bgr[2], bgr[1], bgr[0]);
        }
}

void DrawFromLevel(const ViewLevel& level, ViewKind kind, const std::vector<Cells>& columns,
                   const std::vector<Cells>& rows, std::uint32_t* out, std::size_t outStride) {
    const int channels = kind == ViewKind::Colour ? 3 : 1;
    for (std::size_t j = 0; j < rows.size(); ++j, out += outStride) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Cells& cols = columns[i];
            if (kind == ViewKind::BlackAndWhite) {
                // A cell shared by two screen pixels blackens both, so a thin line may widen but
                // does not vanish.
                bool black = false;
                for (int y = rows[j].first; y <= rows[j].last && !black; ++y)
                    for (int x = cols.first; x <= cols.last && !black; ++x)
                        black = level.Black(x, y);
                out[i] = black ? kShownBlack : kShownWhite;
                continue;
            }
            int sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = rows[j].first; y <= rows[j].last; ++y) {
                const std::uint8_t* row = level.Row(y);
                for (int x = cols.first; x <= cols.last; ++x, ++n)
                    for (int c = 0; c < channels; ++c) sum[c] += row[x * channels + c];
            }
            if (channels == 1) {
                const int grey = (sum[0] + n / 2) / n;
                out[i] = Rgb(grey, grey, grey);
            } else {
                out[i] = Rgb((sum[2] + n / 2) / n, (sum[1] + n / 2) / n, (sum[0] + n / 2) / n);
            }
        }
    }
}

std::uint32_t Paler(std::uint32_t pixel) {
    std::uint32_t paler = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const std::uint32_t channel = (pixel >> shift) & 0xFF;
        // Halves the distance to white: 0 becomes 128, 200 becomes 228, 255 stays. Green and blue
        // thus end at 128 or more, so no paled pixel equals kShownRed.
        paler |= (255 - (255 - channel) / 2) << shift;
    }
    return paler;
}

}  // namespace

// When shrinking, each end is the next start: 10 columns shown as 4 give [0, 2), [2, 5), [5, 7),
// [7, 10). When enlarging, at(s + 1) may equal first, and the max keeps one column: 2 shown as 4
// give columns 0, 0, 1, 1. shownLength must not be 0.
Span SourceSpan(int s, int length, int shownLength) {
    const auto at = [&](int k) {
        // Widened before multiplying, as 60000 * 60000 is already past a 32-bit int.
        return static_cast<int>(static_cast<std::int64_t>(k) * length / shownLength);
    };
    const int first = at(s);
    return {first, std::max(first + 1, at(s + 1))};
}

void DrawView(const ViewSource& source, int shownWidth, int shownHeight, const ViewArea& area,
              std::uint32_t* out, std::size_t outStride) {
    if (source.picture == nullptr || source.picture->Empty() || area.width <= 0 || area.height <= 0)
        return;
    const TBitmap& picture = *source.picture;
    const int level = LevelFor(source, shownWidth, shownHeight);
    // The kind comes with the pyramid; until then a black-and-white picture is averaged like a
    // colour one and can show greys.
    const ViewKind kind = source.pyramid != nullptr ? source.pyramid->Kind() : ViewKind::Colour;
    const int levelWidth = level == 0 ? picture.Width() : source.pyramid->Level(level).width;
    const int levelHeight = level == 0 ? picture.Height() : source.pyramid->Level(level).height;
    // Without a pyramid, a block of more than 2 x 2 would be too slow to
    // read whole.
    const bool firstOnly = source.pyramid == nullptr && (picture.Width() >= 2 * shownWidth ||
                                                         picture.Height() >= 2 * shownHeight);
    const std::vector<Cells> columns =
        AxisCells(area.left, area.width, picture.Width(), shownWidth, level, levelWidth, firstOnly);
    const std::vector<Cells> rows = AxisCells(area.top, area.height, picture.Height(), shownHeight,
                                              level, levelHeight, firstOnly);
    // Tested first, since level is 0 as well when there is no pyramid.
    if (firstOnly)
        DrawPointsFromPicture(picture, columns, rows, out, outStride);
    else if (level == 0)
        DrawFromPicture(source, kind, columns, rows, out, outStride);
    else
        DrawFromLevel(source.pyramid->Level(level), kind, columns, rows, out, outStride);
}

void DrawOverOpened(const ViewSource& result, const ViewSource& opened, int shownWidth,
                    int shownHeight, const ViewArea& area, std::uint32_t* out,
                    std::size_t outStride) {
    if (area.width <= 0 || area.height <= 0) return;
    // The pixels start as 0, which differs from kShownBlack in the top byte, so an empty result,
    // for which DrawView writes nothing, marks nothing red.
    std::vector<std::uint32_t> lines(static_cast<std::size_t>(area.width) * area.height);
    DrawView(result, shownWidth, shownHeight, area, lines.data(), area.width);
    DrawView(opened, shownWidth, shownHeight, area, out, outStride);
    for (int y = 0; y < area.height; ++y) {
        std::uint32_t* row = out + static_cast<std::size_t>(y) * outStride;
        const std::uint32_t* line = lines.data() + static_cast<std::size_t>(y) * area.width;
        for (int x = 0; x < area.width; ++x)
            row[x] = line[x] == kShownBlack ? kShownRed : Paler(row[x]);
    }
}

}  // namespace platform
