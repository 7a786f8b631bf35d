#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/engine/SkeletonPixels.h"

// What a node of the skeleton graph is: an end point (one link), a junction
// (three links or more; linked junction pixels are one junction) or a dot
// (a pixel alone).
enum class NodeKind : std::uint8_t { End, Junction, Dot };

// The kinds of branch, numbered as skan numbers them.
enum class BranchKind : std::uint8_t {
    EndToEnd = 0,
    EndToJunction = 1,
    JunctionToJunction = 2,
    Loop = 3,  // a ring with no node on it
};

struct SkeletonNode {
    NodeKind kind;
    std::uint32_t firstPixel;  // its first pixel in raster order
    std::uint32_t pixels;      // how many pixels it has (more than one: a junction)
    double x, y;               // the mean of its pixels' coordinates
    int degree;                // branch ends at it; a branch from it back to it counts twice
    int skeleton;              // the connected piece it is part of
};

inline constexpr std::int32_t kNoNode = -1;

struct SkeletonBranch {
    std::int32_t source, target;  // node indices; kNoNode for a loop
    std::uint32_t steps;  // its pixels, both node pixels included; a loop's first pixel twice
    int skeleton;
    std::uint64_t firstStep;       // where its pixels start among SkeletonGraph::Steps()
    double length;                 // along the pixels: 1 an edge step, sqrt 2 a corner step
    double straight;               // between its first and last pixels
    std::uint32_t x0, y0, x1, y1;  // its first and last pixels
    BranchKind kind;
};

// The skeleton's graph: nodes, and the branches between them as ordered
// chains of pixels. Every pixel that is not a node's lies on exactly one
// branch; a node's pixel that a branch leaves from is that branch's first
// or last pixel.
class SkeletonGraph {
public:
    explicit SkeletonGraph(const PixelRows& skeleton);
    // `plan` says whether a big picture may be read on two threads.
    SkeletonGraph(const PixelRows& skeleton, ThreadPlan& plan);

    const SkeletonPixels& Pixels() const { return pixels_; }
    const std::vector<SkeletonNode>& Nodes() const { return nodes_; }
    const std::vector<SkeletonBranch>& Branches() const { return branches_; }
    // The branch's pixels in order, as indices into Pixels().
    std::span<const std::uint32_t> StepsOf(const SkeletonBranch& branch) const {
        return {steps_.data() + branch.firstStep, branch.steps};
    }
    // The node a pixel belongs to, or kNoNode.
    std::int32_t NodeOf(std::uint32_t pixel) const {
        return pixels_.IsNodePixel(pixel) ? nodeOf_[pixels_.NodePixelNumber(pixel)] : kNoNode;
    }
    int Skeletons() const { return skeletons_; }

    // Skeletons of this many pixels on are walked on two threads where
    // there are two.
    static constexpr std::uint32_t kTwoThreadSteps = 1 << 16;

private:
    // One thread's walks: the branches from node pixels [from, to), their
    // steps from steps_[next] on, the pixels walked over; branches whose
    // other end is a node pixel before `owned` are the other thread's.
    struct Walk {
        std::uint32_t from, to, owned;
        std::uint64_t next;
        std::vector<std::uint64_t>* visited;
        std::vector<SkeletonBranch> branches;
    };

    void FindNodes();
    void FindBranches(ThreadPlan& plan, std::uint64_t room);
    void WalkBranches(Walk& walk);
    void WalkFrom(Walk& walk, std::uint32_t start, int direction);
    void FindLoops(Walk& walk);
    // A branch of the steps from firstStep on, `length` long along them,
    // from pixel (x0, y0) to (x1, y1).
    void AddBranch(Walk& walk, std::uint64_t firstStep, std::int32_t source, std::int32_t target,
                   double length, std::array<std::uint32_t, 4> ends) const;
    void CountDegrees();
    void NumberSkeletons();
    static bool Visited(const Walk& walk, std::uint32_t pixel) {
        return (*walk.visited)[pixel / 64] >> (pixel % 64) & 1;
    }
    static void Visit(Walk& walk, std::uint32_t pixel) {
        (*walk.visited)[pixel / 64] |= std::uint64_t{1} << (pixel % 64);
    }

    SkeletonPixels pixels_;
    // Per node pixel, its node.
    std::vector<std::int32_t> nodeOf_;
    // Per pixel, a bit: a node's pixel, or one a branch was walked over.
    std::vector<std::uint64_t> visited_;
    std::vector<SkeletonNode> nodes_;
    std::vector<SkeletonBranch> branches_;
    // Where two threads walk, the second one's steps start after room
    // for all: the room between is never written.
    platform::ZeroedArray<std::uint32_t> steps_;
    int skeletons_ = 0;
};
