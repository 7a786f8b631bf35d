#include "app/engine/SkeletonGraph.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>

#include "app/engine/Neighbourhood.h"
#include "app/engine/Threads.h"

namespace {

// 1 for a step to an edge neighbour (even k), sqrt 2 to a corner.
double StepLength(int k) {
    return k % 2 == 0 ? 1.0 : std::numbers::sqrt2;
}

}  // namespace

SkeletonGraph::SkeletonGraph(const PixelRows& skeleton) : SkeletonGraph(skeleton, MachinePlan()) {}

SkeletonGraph::SkeletonGraph(const PixelRows& skeleton, ThreadPlan& plan)
    : pixels_(skeleton, plan),
      nodeOf_(pixels_.NodePixels(), kNoNode),
      visited_((static_cast<std::size_t>(pixels_.Count()) + 63) / 64, 0),
      steps_(0) {
    FindNodes();
    // Every pixel once, a node's pixel once more for each branch it ends,
    // and a loop's first pixel twice (a ring has four pixels at least).
    // The room not written takes no memory.
    std::uint64_t room = pixels_.Count() + pixels_.Count() / 4 + 16;
    for (std::uint32_t i = 0; i < pixels_.NodePixels(); ++i)
        room += static_cast<std::uint64_t>(pixels_.Degree(pixels_.NodePixel(i)));
    FindBranches(plan, room);
    CountDegrees();
    NumberSkeletons();
}

// Ends and dots are one pixel each; linked junction pixels are gathered by
// a flood over their links.
void SkeletonGraph::FindNodes() {
    // Node pixels by their numbers, read in order rather than from all
    // the pixels.
    std::vector<std::uint32_t> stack;
    for (std::uint32_t i = 0; i < pixels_.NodePixels(); ++i) {
        const std::uint32_t p = pixels_.NodePixel(i);
        visited_[p / 64] |= std::uint64_t{1} << (p % 64);
        if (nodeOf_[i] != kNoNode) continue;
        const int degree = kLinkCount[pixels_.NodeLinks(i)];
        const auto id = static_cast<std::int32_t>(nodes_.size());
        const NodeKind kind = degree == 0   ? NodeKind::Dot
                              : degree == 1 ? NodeKind::End
                                            : NodeKind::Junction;
        SkeletonNode node{kind, p, 0, 0.0, 0.0, 0, 0};
        nodeOf_[i] = id;
        stack.push_back(i);
        while (!stack.empty()) {
            const std::uint32_t j = stack.back();
            stack.pop_back();
            ++node.pixels;
            const std::uint32_t x = pixels_.NodeX(j), y = pixels_.NodeY(j);
            node.x += x;
            node.y += y;
            if (kind != NodeKind::Junction) continue;
            const std::uint8_t links = pixels_.NodeLinks(j);
            for (int k = 0; k < 8; ++k) {
                if (!(links >> k & 1)) continue;
                const auto r =
                    pixels_.NodePixelNumberOf(pixels_.LinkedAt(pixels_.NodePixel(j), x, y, k));
                if (!r || kLinkCount[pixels_.NodeLinks(*r)] < 3 || nodeOf_[*r] != kNoNode) continue;
                nodeOf_[*r] = id;
                stack.push_back(*r);
            }
        }
        node.x /= node.pixels;
        node.y /= node.pixels;
        nodes_.push_back(node);
    }
}

// The branches from the node pixels in order, then the loops. On a big
// skeleton the node pixels in two halves on two threads, each with its
// own pixels walked over: a branch from the first half to the second is
// the first half's, and the second drops it.
void SkeletonGraph::FindBranches(ThreadPlan& plan, std::uint64_t room) {
    const std::uint32_t nodePixels = pixels_.NodePixels();
    const bool two = pixels_.Count() >= kTwoThreadSteps && plan.MayAddThread(0);
    steps_ = platform::ZeroedArray<std::uint32_t>(two ? 2 * room : room);
    const std::uint32_t middle = two ? nodePixels / 2 : nodePixels;
    Walk first{0, middle, 0, 0, &visited_, {}};
    // A branch uses a link of a node pixel in the half it is found from:
    // room for them all, so the lists are not copied as they grow.
    const auto linksOf = [&](std::uint32_t from, std::uint32_t to) {
        std::size_t links = 16;
        for (std::uint32_t i = from; i < to; ++i)
            links += static_cast<std::size_t>(pixels_.Degree(pixels_.NodePixel(i)));
        return links;
    };
    first.branches.reserve(two ? linksOf(0, middle) : linksOf(0, nodePixels) / 2 + 16);
    if (!two) {
        WalkBranches(first);
        FindLoops(first);
        branches_ = std::move(first.branches);
        return;
    }
    std::vector<std::uint64_t> walked(visited_.size(), 0);
    Walk second{middle, nodePixels, middle, room, &walked, {}};
    second.branches.reserve(linksOf(middle, nodePixels));
    RunTwo([&] { WalkBranches(first); }, [&] { WalkBranches(second); }, [] {});
    for (std::size_t w = 0; w < visited_.size(); ++w) visited_[w] |= walked[w];
    std::vector<std::uint64_t>().swap(walked);
    second.visited = &visited_;
    FindLoops(second);
    branches_ = std::move(first.branches);
    branches_.insert(branches_.end(), second.branches.begin(), second.branches.end());
}

void SkeletonGraph::WalkBranches(Walk& walk) {
    for (std::uint32_t i = walk.from; i < walk.to; ++i) {
        const std::uint32_t p = pixels_.NodePixel(i);
        for (int k = 0; k < 8; ++k)
            if (pixels_.Links(p) >> k & 1) WalkFrom(walk, p, k);
    }
}

// Follows the chain that leaves node pixel `start` in `direction` to the
// next node pixel, unless it was followed from its other end already.
void SkeletonGraph::WalkFrom(Walk& walk, std::uint32_t start, int direction) {
    const std::uint32_t first = pixels_.Linked(start, direction);
    const std::int32_t source = NodeOf(start);
    const auto& firstStep = Neighbour[static_cast<std::size_t>(direction)];
    if (pixels_.IsNodePixel(first)) {
        // Two node pixels side by side: inside one junction, or a branch
        // with no pixel between, taken from its lower pixel.
        const std::int32_t target = NodeOf(first);
        if (target != source && start < first) {
            const std::uint64_t at = walk.next;
            steps_[walk.next++] = start;
            steps_[walk.next++] = first;
            const std::uint32_t x0 = pixels_.X(start), y0 = pixels_.Y(start);
            AddBranch(walk, at, source, target, StepLength(direction),
                      {x0, y0, x0 + static_cast<std::uint32_t>(firstStep.x),
                       y0 + static_cast<std::uint32_t>(firstStep.y)});
        }
        return;
    }
    if (Visited(walk, first)) return;
    const std::uint64_t at = walk.next;
    steps_[walk.next++] = start;
    std::uint32_t current = first;
    int heading = direction;
    double length = StepLength(direction);
    // Where the walk is, and how far it went.
    const std::uint32_t x0 = pixels_.X(start), y0 = pixels_.Y(start);
    std::uint32_t x = x0 + static_cast<std::uint32_t>(firstStep.x),
                  y = y0 + static_cast<std::uint32_t>(firstStep.y);
    while (true) {
        const std::uint8_t links = pixels_.Links(current);
        if (kLinkCount[links] != 2) break;
        Visit(walk, current);
        steps_[walk.next++] = current;
        heading = std::countr_zero(static_cast<unsigned>(links & ~(1u << Back(heading))));
        length += StepLength(heading);
        current = pixels_.LinkedAt(current, x, y, heading);
        x += static_cast<std::uint32_t>(Neighbour[static_cast<std::size_t>(heading)].x);
        y += static_cast<std::uint32_t>(Neighbour[static_cast<std::size_t>(heading)].y);
    }
    steps_[walk.next++] = current;
    if (pixels_.NodePixelNumber(current) < walk.owned) {
        walk.next = at;  // the other thread's
        return;
    }
    AddBranch(walk, at, source, NodeOf(current), length, {x0, y0, x, y});
}

// What is left off the branches are rings of two-link pixels.
void SkeletonGraph::FindLoops(Walk& walk) {
    const std::uint32_t count = pixels_.Count();
    for (std::size_t w = 0; w < visited_.size(); ++w) {
        while (true) {
            const std::uint64_t left = ~visited_[w];
            if (left == 0) break;
            const auto p = static_cast<std::uint32_t>(64 * w) +
                           static_cast<std::uint32_t>(std::countr_zero(left));
            if (p >= count) break;
            const std::uint64_t at = walk.next;
            const std::uint32_t x0 = pixels_.X(p), y0 = pixels_.Y(p);
            std::uint32_t current = p, x = x0, y = y0;
            // A ring's pixels have two links each, so a link is always left.
            int heading = std::countr_zero(static_cast<unsigned>(pixels_.Links(p)));
            double length = 0.0;
            do {
                Visit(walk, current);
                steps_[walk.next++] = current;
                length += StepLength(heading);
                current = pixels_.LinkedAt(current, x, y, heading);
                x += static_cast<std::uint32_t>(Neighbour[static_cast<std::size_t>(heading)].x);
                y += static_cast<std::uint32_t>(Neighbour[static_cast<std::size_t>(heading)].y);
                heading = std::countr_zero(
                    static_cast<unsigned>(pixels_.Links(current) & ~(1u << Back(heading))));
            } while (current != p);
            steps_[walk.next++] = p;
            AddBranch(walk, at, kNoNode, kNoNode, length, {x0, y0, x0, y0});
        }
    }
}

void SkeletonGraph::AddBranch(Walk& walk, std::uint64_t firstStep, std::int32_t source,
                              std::int32_t target, double length,
                              std::array<std::uint32_t, 4> ends) const {
    SkeletonBranch branch{.source = source,
                          .target = target,
                          .steps = static_cast<std::uint32_t>(walk.next - firstStep),
                          .skeleton = 0,
                          .firstStep = firstStep,
                          .length = length,
                          .straight = 0.0,
                          .x0 = ends[0],
                          .y0 = ends[1],
                          .x1 = ends[2],
                          .y1 = ends[3],
                          .kind = BranchKind::Loop};
    if (source != kNoNode) {
        // An end is a node of one pixel with one link; the pixels at hand
        // tell it, not the nodes.
        const int ends =
            (pixels_.Degree(steps_[firstStep]) == 1) + (pixels_.Degree(steps_[walk.next - 1]) == 1);
        branch.kind = ends == 2   ? BranchKind::EndToEnd
                      : ends == 1 ? BranchKind::EndToJunction
                                  : BranchKind::JunctionToJunction;
    }
    const auto dx = static_cast<double>(static_cast<std::int64_t>(ends[2]) - ends[0]);
    const auto dy = static_cast<double>(static_cast<std::int64_t>(ends[3]) - ends[1]);
    branch.straight = std::hypot(dx, dy);
    walk.branches.push_back(branch);
}

void SkeletonGraph::CountDegrees() {
    for (const SkeletonBranch& b : branches_) {
        if (b.source == kNoNode) continue;
        ++nodes_[static_cast<std::size_t>(b.source)].degree;
        ++nodes_[static_cast<std::size_t>(b.target)].degree;
    }
}

// Pieces numbered in the raster order of their first pixels: nodes joined
// by branches are one piece; a loop is a piece of its own.
void SkeletonGraph::NumberSkeletons() {
    std::vector<std::int32_t> parent(nodes_.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](std::int32_t n) {
        while (parent[static_cast<std::size_t>(n)] != n)
            n = parent[static_cast<std::size_t>(n)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(n)])];
        return n;
    };
    for (const SkeletonBranch& b : branches_)
        if (b.source != kNoNode) parent[static_cast<std::size_t>(root(b.source))] = root(b.target);
    // A piece's number goes to its first pixel in raster order: a node's
    // first pixel or a loop's.
    std::vector<std::int32_t> numberOfRoot(nodes_.size(), -1);
    std::vector<std::int32_t> loopNumber(branches_.size(), -1);
    std::size_t nextLoop = 0;
    std::vector<std::size_t> loops;
    for (std::size_t i = 0; i < branches_.size(); ++i)
        if (branches_[i].kind == BranchKind::Loop) loops.push_back(i);
    std::size_t nextNode = 0;
    while (nextNode < nodes_.size() || nextLoop < loops.size()) {
        const bool takeLoop =
            nextLoop < loops.size() &&
            (nextNode == nodes_.size() ||
             steps_[branches_[loops[nextLoop]].firstStep] < nodes_[nextNode].firstPixel);
        if (takeLoop) {
            loopNumber[loops[nextLoop++]] = skeletons_++;
            continue;
        }
        const auto r = static_cast<std::size_t>(root(static_cast<std::int32_t>(nextNode)));
        if (numberOfRoot[r] < 0) numberOfRoot[r] = skeletons_++;
        nodes_[nextNode++].skeleton = numberOfRoot[r];
    }
    // Each branch's from its source's root, a small table read rather
    // than the nodes.
    for (std::size_t i = 0; i < branches_.size(); ++i)
        branches_[i].skeleton =
            branches_[i].kind == BranchKind::Loop
                ? loopNumber[i]
                : numberOfRoot[static_cast<std::size_t>(root(branches_[i].source))];
}
