#include "app/engine/CentreLines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "app/engine/Threads.h"
#include "platform/system/LargeMemory.h"

namespace {

using platform::PathPoint;

// From this many points on, the paths are copied into their order on two
// threads where there are two.
constexpr std::size_t kTwoThreadPoints = 1 << 16;

// A run of skeleton pixels with the node at each end (kNoNode for none).
struct Piece {
    const std::uint32_t* steps;
    std::uint32_t count;
    std::int32_t startNode, endNode;
    std::uint32_t firstX, firstY, lastX, lastY;  // its first and last pixels
};

// The pieces: branches, loops, dots, and links to the pixels of a junction
// that no branch ends at. The branches are read from the graph as they are
// asked for; the others are kept here.
class Pieces {
public:
    explicit Pieces(const SkeletonGraph& graph) : graph_(graph) {
        const SkeletonPixels& pixels = graph.Pixels();
        // Per node pixel: a branch ends there.
        std::vector<bool> reached(pixels.NodePixels(), false);
        for (const SkeletonBranch& b : graph.Branches()) {
            if (b.kind == BranchKind::Loop) continue;
            const auto steps = graph.StepsOf(b);
            reached[pixels.NodePixelNumber(steps.front())] = true;
            reached[pixels.NodePixelNumber(steps.back())] = true;
        }
        std::vector<std::pair<std::size_t, std::int32_t>> starts;  // in steps_, node
        for (std::uint32_t i = 0; i < pixels.NodePixels(); ++i) {
            if (reached[i]) continue;
            const std::uint32_t p = pixels.NodePixel(i);
            const std::int32_t node = graph.NodeOf(p);
            starts.emplace_back(steps_.size(), node);
            steps_.push_back(p);
            if (graph.Nodes()[static_cast<std::size_t>(node)].kind != NodeKind::Junction) continue;
            for (int k = 0; k < 8; ++k)
                if (pixels.Links(p) >> k & 1) {
                    steps_.push_back(pixels.Linked(p, k));
                    break;
                }
        }
        others_.reserve(starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t begin = starts[i].first;
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1].first : steps_.size();
            const std::uint32_t* const steps = steps_.data() + begin;
            const auto count = static_cast<std::uint32_t>(end - begin);
            others_.push_back({steps, count, starts[i].second, starts[i].second, pixels.X(steps[0]),
                               pixels.Y(steps[0]), pixels.X(steps[count - 1]),
                               pixels.Y(steps[count - 1])});
        }
    }

    std::size_t size() const { return graph_.Branches().size() + others_.size(); }
    Piece operator[](std::size_t i) const {
        const std::size_t branches = graph_.Branches().size();
        if (i >= branches) return others_[i - branches];
        const SkeletonBranch& b = graph_.Branches()[i];
        return {graph_.StepsOf(b).data(), b.steps, b.source, b.target, b.x0, b.y0, b.x1, b.y1};
    }

private:
    const SkeletonGraph& graph_;
    std::vector<std::uint32_t> steps_;  // of the pieces not branches
    std::vector<Piece> others_;
};

// A piece taken in one direction.
struct Taken {
    std::size_t piece;
    bool reversed;
};

class Joiner {
public:
    Joiner(const SkeletonGraph& graph, const Pieces& pieces, bool join)
        : graph_(graph),
          pieces_(pieces),
          used_(pieces.size(), false),
          begin_(join ? graph.Nodes().size() + 1 : 1, 0) {
        if (!join) return;
        // Each junction's piece ends, grouped by node.
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            for (const std::int32_t n : {pieces_[i].startNode, pieces_[i].endNode})
                if (IsJunction(n)) ++begin_[static_cast<std::size_t>(n) + 1];
        for (std::size_t i = 1; i < begin_.size(); ++i) begin_[i] += begin_[i - 1];
        ends_.resize(begin_.back());
        std::vector<std::size_t> fill(begin_.begin(), begin_.end() - 1);
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& p = pieces_[i];
            if (IsJunction(p.startNode))
                ends_[fill[static_cast<std::size_t>(p.startNode)]++] = {i, false};
            if (IsJunction(p.endNode))
                ends_[fill[static_cast<std::size_t>(p.endNode)]++] = {i, true};
        }
    }

    // The stroke that starts with piece `first`, grown at both ends.
    std::vector<Taken> StrokeFrom(std::size_t first, bool join) {
        used_[first] = true;
        std::vector<Taken> forward{{first, false}};
        if (!join) return forward;
        Grow(forward);
        std::vector<Taken> backward{{first, true}};
        Grow(backward);
        std::vector<Taken> stroke;
        for (auto it = backward.rbegin(); it + 1 != backward.rend(); ++it)
            stroke.push_back({it->piece, !it->reversed});
        stroke.insert(stroke.end(), forward.begin(), forward.end());
        return stroke;
    }

    bool Used(std::size_t piece) const { return used_[piece]; }

private:
    bool IsJunction(std::int32_t n) const {
        return n != kNoNode &&
               graph_.Nodes()[static_cast<std::size_t>(n)].kind == NodeKind::Junction;
    }

    std::uint32_t At(const Taken& t, std::uint32_t i) const {
        const Piece& p = pieces_[t.piece];
        return t.reversed ? p.steps[p.count - 1 - i] : p.steps[i];
    }

    // The direction of the last few pixels of a piece, or of its first few
    // when it is entered.
    std::pair<double, double> Heading(const Taken& t, bool atEnd) const {
        const SkeletonPixels& px = graph_.Pixels();
        const std::uint32_t count = pieces_[t.piece].count;
        const std::uint32_t back = std::min<std::uint32_t>(4, count - 1);
        const std::uint32_t a = atEnd ? At(t, count - 1 - back) : At(t, 0);
        const std::uint32_t b = atEnd ? At(t, count - 1) : At(t, back);
        const double dx = static_cast<double>(px.X(b)) - px.X(a);
        const double dy = static_cast<double>(px.Y(b)) - px.Y(a);
        const double norm = std::hypot(dx, dy);
        return norm > 0 ? std::make_pair(dx / norm, dy / norm) : std::make_pair(0.0, 0.0);
    }

    bool Touch(std::uint32_t a, std::uint32_t b) const {
        const SkeletonPixels& px = graph_.Pixels();
        const auto dx = static_cast<std::int64_t>(px.X(a)) - px.X(b);
        const auto dy = static_cast<std::int64_t>(px.Y(a)) - px.Y(b);
        return dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
    }

    // Appends, while the stroke ends at a junction, the unused piece there
    // that goes on straightest from a pixel at or beside the stroke's end.
    void Grow(std::vector<Taken>& stroke) {
        while (true) {
            const Taken& last = stroke.back();
            const Piece& p = pieces_[last.piece];
            const std::int32_t node = last.reversed ? p.startNode : p.endNode;
            if (!IsJunction(node)) return;
            const std::uint32_t endPixel = At(last, p.count - 1);
            const auto [hx, hy] = Heading(last, true);
            double best = -std::numeric_limits<double>::infinity();
            std::optional<Taken> next;
            for (std::size_t e = begin_[static_cast<std::size_t>(node)];
                 e < begin_[static_cast<std::size_t>(node) + 1]; ++e) {
                // ends_ says which end meets the node; entering there means
                // reading the piece from that end.
                const Taken candidate{ends_[e].piece, ends_[e].reversed};
                if (used_[candidate.piece]) continue;
                if (!Touch(At(candidate, 0), endPixel)) continue;
                const auto [cx, cy] = Heading(candidate, false);
                const double straightness = hx * cx + hy * cy;
                if (straightness > best) {
                    best = straightness;
                    next = candidate;
                }
            }
            if (!next) return;
            used_[next->piece] = true;
            stroke.push_back(*next);
        }
    }

    const SkeletonGraph& graph_;
    const Pieces& pieces_;
    std::vector<bool> used_;
    std::vector<std::size_t> begin_;
    std::vector<Taken> ends_;
};

// Writes the points of a stroke at `at` (the junction pixel two pieces
// share once); returns the end.
PathPoint* AppendPoints(const SkeletonGraph& graph, const Pieces& pieces,
                        std::span<const Taken> stroke, PathPoint* at) {
    const SkeletonPixels& px = graph.Pixels();
    std::uint32_t lastPixel = std::numeric_limits<std::uint32_t>::max();
    for (const Taken& t : stroke) {
        const Piece& piece = pieces[t.piece];
        // Each pixel's row from the one before it on the piece.
        std::uint32_t y = t.reversed ? piece.lastY : piece.firstY;
        for (std::uint32_t i = 0; i < piece.count; ++i) {
            const std::uint32_t p = t.reversed ? piece.steps[piece.count - 1 - i] : piece.steps[i];
            y = px.YBeside(p, y);
            if (i == 0 && p == lastPixel) continue;  // the junction pixel both share
            *at++ = {static_cast<float>(px.X(p)) + 0.5f, static_cast<float>(y) + 0.5f};
            lastPixel = p;
        }
    }
    return at;
}

// The same after `points`.
void AppendPoints(const SkeletonGraph& graph, const Pieces& pieces, std::span<const Taken> stroke,
                  decltype(platform::Polylines::points)& points) {
    std::size_t most = 0;
    for (const Taken& t : stroke) most += pieces[t.piece].count;
    const std::size_t begin = points.size();
    points.resize(begin + most);
    points.resize(static_cast<std::size_t>(
        AppendPoints(graph, pieces, stroke, points.data() + begin) - points.data()));
}

double Squared(PathPoint a, PathPoint b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The squared distance from p to the segment a-b.
double SquaredToSegment(PathPoint p, PathPoint a, PathPoint b) {
    const double length = Squared(a, b);
    if (length == 0) return Squared(p, a);
    const double t =
        std::clamp(((static_cast<double>(p.x) - a.x) * (static_cast<double>(b.x) - a.x) +
                    (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.y) - a.y)) /
                       length,
                   0.0, 1.0);
    const PathPoint on{static_cast<float>(a.x + t * (b.x - a.x)),
                       static_cast<float>(a.y + t * (b.y - a.y))};
    return Squared(p, on);
}

// Finds, among the paths not yet drawn, the start or end nearest the pen
// (the lower path first where two are as near, and its start before its
// end): the ends sit in square cells, searched in rings around the pen's
// cell, a cell only where it can hold an end as near as the nearest found.
// The cells are ranges of one array; the ends of a path drawn are moved out.
class NearestEnds {
public:
    // The ends of `paths` paths: endsOf(i) gives path i's first and last
    // points.
    template <typename EndsOf>
    NearestEnds(std::size_t paths, const EndsOf& endsOf, int width, int height)
        : done_(paths, false) {
        columns_ = std::max(1, (width + kCell - 1) / kCell);
        rows_ = std::max(1, (height + kCell - 1) / kCell);
        const std::size_t cells =
            static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
        begin_.assign(cells + 1, 0);
        for (std::size_t i = 0; i < paths; ++i) {
            const auto [first, last] = endsOf(i);
            ++begin_[CellOf(first) + 1];
            ++begin_[CellOf(last) + 1];
        }
        for (std::size_t c = 1; c <= cells; ++c) begin_[c] += begin_[c - 1];
        end_.assign(begin_.begin(), begin_.end() - 1);
        ends_.resize(begin_.back());
        for (std::size_t i = 0; i < paths; ++i) {
            const auto [first, last] = endsOf(i);
            ends_[end_[CellOf(first)]++] = {first, last, 2 * i};
            ends_[end_[CellOf(last)]++] = {last, first, 2 * i + 1};
        }
    }

    // The nearest end of a path not yet taken, then taken; `pen` moves to
    // the path's other end.
    Taken TakeNearest(PathPoint& pen) {
        const int cx = std::clamp(static_cast<int>(pen.x) / kCell, 0, columns_ - 1);
        const int cy = std::clamp(static_cast<int>(pen.y) / kCell, 0, rows_ - 1);
        Found found;
        for (int ring = 0; ring <= std::max(columns_, rows_); ++ring) {
            // Every cell of this ring is at least (ring - 1) cells away.
            const double nearestPossible = static_cast<double>(ring - 1) * kCell;
            if (ring > 0 && nearestPossible > 0 &&
                nearestPossible * nearestPossible > found.distance)
                break;
            for (int y = cy - ring; y <= cy + ring; ++y) {
                if (y < 0 || y >= rows_) continue;
                const bool edgeRow = y == cy - ring || y == cy + ring;
                for (int x = cx - ring; x <= cx + ring; x += edgeRow ? 1 : 2 * ring) {
                    if (x >= 0 && x < columns_ && SquaredToCell(pen, x, y) <= found.distance)
                        Search(Cell(x, y), pen, found);
                    if (ring == 0) break;
                }
            }
        }
        const End taken = ends_[found.at];
        ends_[found.at] = ends_[--end_[found.cell]];  // out of its cell
        done_[taken.id / 2] = true;                   // its other end goes when met
        pen = taken.other;
        return {taken.id / 2, (taken.id & 1) != 0};
    }

private:
    static constexpr int kCell = 32;

    struct End {
        PathPoint at;
        PathPoint other;  // the path's other end
        std::size_t id;   // 2 * path, + 1 for its last point
    };

    struct Found {
        double distance = std::numeric_limits<double>::infinity();
        std::size_t id = std::numeric_limits<std::size_t>::max();
        std::size_t cell = 0, at = 0;
    };

    std::size_t Cell(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x);
    }
    std::size_t CellOf(PathPoint p) const {
        return Cell(std::clamp(static_cast<int>(p.x) / kCell, 0, columns_ - 1),
                    std::clamp(static_cast<int>(p.y) / kCell, 0, rows_ - 1));
    }

    // The squared distance from p to cell (x, y); the cells at the sides
    // reach beyond them, as ends outside are put in them.
    double SquaredToCell(PathPoint p, int x, int y) const {
        const auto gap = [](double at, int cell, int cells) {
            const double low = static_cast<double>(cell) * kCell, high = low + kCell;
            if (cell > 0 && at < low) return low - at;
            if (cell + 1 < cells && at > high) return at - high;
            return 0.0;
        };
        const double gx = gap(p.x, x, columns_), gy = gap(p.y, y, rows_);
        return gx * gx + gy * gy;
    }

    void Search(std::size_t cell, PathPoint pen, Found& found) {
        for (std::size_t e = begin_[cell]; e < end_[cell];) {
            const End& end = ends_[e];
            if (done_[end.id / 2]) {
                ends_[e] = ends_[--end_[cell]];  // drawn: moved out of the cell
                continue;
            }
            const double d = Squared(pen, end.at);
            if (d < found.distance || (d == found.distance && end.id < found.id))
                found = {d, end.id, cell, e};
            ++e;
        }
    }

    std::vector<bool> done_;
    int columns_, rows_;
    std::vector<std::size_t> begin_, end_;  // cell c: ends_[begin_[c] .. end_[c])
    std::vector<End> ends_;
};

// The paths in the order the pen takes them, from the top left corner.
template <typename EndsOf>
std::vector<Taken> Order(std::size_t paths, const EndsOf& endsOf, const SkeletonPixels& px) {
    std::vector<Taken> order;
    order.reserve(paths);
    NearestEnds nearest(paths, endsOf, px.Width(), px.Height());
    PathPoint pen{0.0f, 0.0f};
    for (std::size_t n = 0; n < paths; ++n) order.push_back(nearest.TakeNearest(pen));
    return order;
}

// The paths in `order`: sizeOf(i) points path i has, put(taken, at)
// writes them at `at`; in two halves where there are two threads.
template <typename SizeOf, typename Put>
platform::Polylines InOrder(const std::vector<Taken>& order, const SizeOf& sizeOf, const Put& put,
                            ThreadPlan& plan) {
    platform::Polylines lines;
    lines.ends.reserve(order.size());
    std::size_t total = 0;
    for (const Taken& t : order) lines.ends.push_back(total += sizeOf(t.piece));
    lines.points.reserve(total);
    platform::OfferHugePages(lines.points.data(), total * sizeof(PathPoint));
    lines.points.resize(total);
    const auto write = [&](std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to; ++n)
            put(order[n], lines.points.data() + (n == 0 ? 0 : lines.ends[n - 1]));
    };
    if (total >= kTwoThreadPoints) {
        // The first path of the second half: where half the points are reached.
        const auto middle = static_cast<std::size_t>(
            std::upper_bound(lines.ends.begin(), lines.ends.end(), total / 2) - lines.ends.begin());
        RunHalves(
            plan, [&] { write(0, middle); }, [&] { write(middle, order.size()); });
    } else {
        write(0, order.size());
    }
    return lines;
}

// The paths in the order the pen takes them (endsOf(i): path i's first
// and last points), each written into its place (sizeOf(i) points,
// put(taken, at)) as soon as its place is known: where there are two
// threads, the points are written on the second behind the order found
// on the first.
template <typename EndsOf, typename SizeOf, typename Put>
platform::Polylines WrittenAsOrdered(std::size_t paths, const EndsOf& endsOf, const SizeOf& sizeOf,
                                     const Put& put, const SkeletonPixels& px, ThreadPlan& plan) {
    platform::Polylines lines;
    std::size_t total = 0;
    for (std::size_t i = 0; i < paths; ++i) total += sizeOf(i);
    lines.ends.resize(paths);
    lines.points.reserve(total);
    platform::OfferHugePages(lines.points.data(), total * sizeof(PathPoint));
    lines.points.resize(total);
    std::vector<Taken> order(paths);
    std::atomic<std::size_t> ordered{0};  // order[0 .. ordered) are found
    std::atomic<bool> stopped{false};
    const auto findOrder = [&] {
        NearestEnds nearest(paths, endsOf, px.Width(), px.Height());
        PathPoint pen{0.0f, 0.0f};
        for (std::size_t n = 0; n < paths; ++n) {
            order[n] = nearest.TakeNearest(pen);
            if (n % 256 == 255 || n + 1 == paths) ordered.store(n + 1, std::memory_order_release);
        }
    };
    const auto write = [&] {
        // The points' pages first, while the first paths are sought.
        platform::TakePages(lines.points.data(), total * sizeof(PathPoint));
        std::size_t at = 0;
        for (std::size_t n = 0; n < paths;) {
            const std::size_t found = ordered.load(std::memory_order_acquire);
            if (found == n) {
                if (stopped.load(std::memory_order_relaxed)) return;
                std::this_thread::yield();
                continue;
            }
            for (; n < found; ++n) {
                put(order[n], lines.points.data() + at);
                lines.ends[n] = at += sizeOf(order[n].piece);
            }
        }
    };
    if (total >= kTwoThreadPoints && plan.MayAddThread(0)) {
        RunTwo(findOrder, write, [&] { stopped.store(true, std::memory_order_relaxed); });
    } else {
        findOrder();
        write();
    }
    return lines;
}

}  // namespace

std::vector<PathPoint> Simplified(std::span<const PathPoint> path, double tolerance) {
    if (tolerance <= 0 || path.size() <= 2) return {path.begin(), path.end()};
    std::vector<bool> keep(path.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, path.size() - 1}};
    const double limit = tolerance * tolerance;
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        double farthest = -1;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = SquaredToSegment(path[i], path[first], path[last]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (farthest > limit) {
            keep[at] = true;
            stack.emplace_back(first, at);
            stack.emplace_back(at, last);
        }
    }
    std::vector<PathPoint> kept;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (keep[i]) kept.push_back(path[i]);
    return kept;
}

platform::Polylines TraceCentreLines(const SkeletonGraph& graph, const TraceOptions& options) {
    return TraceCentreLines(graph, options, MachinePlan());
}

platform::Polylines TraceCentreLines(const SkeletonGraph& graph, const TraceOptions& options,
                                     ThreadPlan& plan) {
    const Pieces pieces(graph);
    if (!options.join && !(options.simplify > 0)) {
        // Each piece is a path of its pixels' centres: ordered by the
        // pieces' ends, and written straight into its place.
        const SkeletonPixels& px = graph.Pixels();
        const auto centre = [](std::uint32_t x, std::uint32_t y) {
            return PathPoint{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
        };
        return WrittenAsOrdered(
            pieces.size(),
            [&](std::size_t i) {
                const Piece& piece = pieces[i];
                return std::make_pair(centre(piece.firstX, piece.firstY),
                                      centre(piece.lastX, piece.lastY));
            },
            [&](std::size_t i) { return std::size_t{pieces[i].count}; },
            [&](const Taken& t, PathPoint* at) {
                AppendPoints(graph, pieces, {&t, 1}, at);
            },
            px, plan);
    }
    platform::Polylines paths;  // in the order found
    std::size_t points = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) points += pieces[i].count;
    paths.points.reserve(points);  // at most: joins share their junction pixels
    {
        Joiner joiner(graph, pieces, options.join);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (joiner.Used(i)) continue;
            const std::size_t begin = paths.points.size();
            if (options.join) {
                AppendPoints(graph, pieces, joiner.StrokeFrom(i, true), paths.points);
            } else {
                const Taken alone{i, false};
                AppendPoints(graph, pieces, {&alone, 1}, paths.points);
            }
            if (options.simplify > 0) {
                const std::span<const PathPoint> path(paths.points.data() + begin,
                                                      paths.points.size() - begin);
                std::vector<PathPoint> kept = Simplified(path, options.simplify);
                paths.points.resize(begin);
                paths.points.insert(paths.points.end(), kept.begin(), kept.end());
            }
            paths.ends.push_back(paths.points.size());
        }
    }
    // The order first, from the paths' ends; then the points copied in
    // that order, in two halves where there are two threads.
    const std::vector<Taken> order = Order(
        paths.Count(),
        [&](std::size_t i) {
            const auto path = paths.Path(i);
            return std::make_pair(path.front(), path.back());
        },
        graph.Pixels());
    return InOrder(
        order, [&](std::size_t i) { return paths.Path(i).size(); },
        [&](const Taken& t, PathPoint* at) {
            const auto path = paths.Path(t.piece);
            if (t.reversed)
                std::reverse_copy(path.begin(), path.end(), at);
            else
                std::copy(path.begin(), path.end(), at);
        },
        plan);
}
