#include "app/engine/SkeletonGraph.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

int LowestLink(std::uint8_t links) {
    for (int k = 0; k < 8; ++k)
        if (links >> k & 1) return k;
    return -1;
}

// 1 for a step to an edge neighbour (even k), sqrt 2 to a corner.
double StepLength(int k) {
    return k % 2 == 0 ? 1.0 : std::numbers::sqrt2;
}

// The direction back along a step taken in direction k.
int Back(int k) {
    return (k + 4) % 8;
}

}  // namespace

SkeletonGraph::SkeletonGraph(const PixelRows& skeleton)
    : pixels_(skeleton), nodeOf_(pixels_.Count(), kNoNode), onBranch_(pixels_.Count(), false) {
    FindNodes();
    // Every pixel once, a node's pixel once more for each branch it ends,
    // and a loop's first pixel twice: room enough but for rings by the many.
    std::uint64_t room = pixels_.Count() + pixels_.Count() / 16 + 16;
    for (std::uint32_t p = 0; p < pixels_.Count(); ++p)
        if (nodeOf_[p] != kNoNode) room += static_cast<std::uint64_t>(pixels_.Degree(p));
    steps_.reserve(room);
    FindBranches();
    FindLoops();
    NumberSkeletons();
}

// Ends and dots are one pixel each; linked junction pixels are gathered by
// a flood over their links.
void SkeletonGraph::FindNodes() {
    std::vector<std::uint32_t> stack;
    for (std::uint32_t p = 0; p < pixels_.Count(); ++p) {
        const int degree = pixels_.Degree(p);
        if (degree == 2 || nodeOf_[p] != kNoNode) continue;
        const auto id = static_cast<std::int32_t>(nodes_.size());
        const NodeKind kind = degree == 0   ? NodeKind::Dot
                              : degree == 1 ? NodeKind::End
                                            : NodeKind::Junction;
        SkeletonNode node{kind, p, 0, 0.0, 0.0, 0, 0};
        nodeOf_[p] = id;
        stack.push_back(p);
        while (!stack.empty()) {
            const std::uint32_t q = stack.back();
            stack.pop_back();
            ++node.pixels;
            node.x += pixels_.X(q);
            node.y += pixels_.Y(q);
            if (kind != NodeKind::Junction) continue;
            for (int k = 0; k < 8; ++k) {
                if (!(pixels_.Links(q) >> k & 1)) continue;
                const std::uint32_t r = pixels_.Linked(q, k);
                if (pixels_.Degree(r) < 3 || nodeOf_[r] != kNoNode) continue;
                nodeOf_[r] = id;
                stack.push_back(r);
            }
        }
        node.x /= node.pixels;
        node.y /= node.pixels;
        nodes_.push_back(node);
    }
}

void SkeletonGraph::FindBranches() {
    for (std::uint32_t p = 0; p < pixels_.Count(); ++p) {
        if (nodeOf_[p] == kNoNode) continue;
        for (int k = 0; k < 8; ++k)
            if (pixels_.Links(p) >> k & 1) WalkFrom(p, k);
    }
}

// Follows the chain that leaves node pixel `start` in `direction` to the
// next node pixel, unless it was followed from its other end already.
void SkeletonGraph::WalkFrom(std::uint32_t start, int direction) {
    const std::uint32_t first = pixels_.Linked(start, direction);
    const std::int32_t source = nodeOf_[start];
    if (nodeOf_[first] != kNoNode) {
        // Two node pixels side by side: inside one junction, or a branch
        // with no pixel between, taken from its lower pixel.
        if (nodeOf_[first] != source && start < first) {
            const std::uint64_t at = steps_.size();
            steps_.push_back(start);
            steps_.push_back(first);
            AddBranch(at, source, nodeOf_[first], StepLength(direction));
        }
        return;
    }
    if (onBranch_[first]) return;
    const std::uint64_t at = steps_.size();
    steps_.push_back(start);
    std::uint32_t current = first;
    int heading = direction;
    double length = StepLength(direction);
    while (nodeOf_[current] == kNoNode) {
        onBranch_[current] = true;
        steps_.push_back(current);
        heading =
            LowestLink(static_cast<std::uint8_t>(pixels_.Links(current) & ~(1u << Back(heading))));
        length += StepLength(heading);
        current = pixels_.Linked(current, heading);
    }
    steps_.push_back(current);
    AddBranch(at, source, nodeOf_[current], length);
}

// What is left off the branches are rings of two-link pixels.
void SkeletonGraph::FindLoops() {
    for (std::uint32_t p = 0; p < pixels_.Count(); ++p) {
        if (nodeOf_[p] != kNoNode || onBranch_[p]) continue;
        const std::uint64_t at = steps_.size();
        std::uint32_t current = p;
        int heading = LowestLink(pixels_.Links(p));
        double length = 0.0;
        do {
            onBranch_[current] = true;
            steps_.push_back(current);
            length += StepLength(heading);
            current = pixels_.Linked(current, heading);
            heading = LowestLink(
                static_cast<std::uint8_t>(pixels_.Links(current) & ~(1u << Back(heading))));
        } while (current != p);
        steps_.push_back(p);
        AddBranch(at, kNoNode, kNoNode, length);
    }
}

void SkeletonGraph::AddBranch(std::uint64_t firstStep, std::int32_t source, std::int32_t target,
                              double length) {
    SkeletonBranch branch{source,
                          target,
                          BranchKind::Loop,
                          firstStep,
                          static_cast<std::uint32_t>(steps_.size() - firstStep),
                          length,
                          0.0,
                          0};
    if (source != kNoNode) {
        const int ends = (nodes_[static_cast<std::size_t>(source)].kind == NodeKind::End) +
                         (nodes_[static_cast<std::size_t>(target)].kind == NodeKind::End);
        branch.kind = ends == 2   ? BranchKind::EndToEnd
                      : ends == 1 ? BranchKind::EndToJunction
                                  : BranchKind::JunctionToJunction;
        ++nodes_[static_cast<std::size_t>(source)].degree;
        ++nodes_[static_cast<std::size_t>(target)].degree;
    }
    const std::span<const std::uint32_t> steps = StepsOf(branch);
    const double dx = static_cast<double>(pixels_.X(steps.back())) - pixels_.X(steps.front());
    const double dy = static_cast<double>(pixels_.Y(steps.back())) - pixels_.Y(steps.front());
    branch.straight = std::hypot(dx, dy);
    branches_.push_back(branch);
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
    for (std::size_t i = 0; i < branches_.size(); ++i)
        branches_[i].skeleton =
            branches_[i].kind == BranchKind::Loop
                ? loopNumber[i]
                : nodes_[static_cast<std::size_t>(branches_[i].source)].skeleton;
}
