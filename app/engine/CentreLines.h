#pragma once

#include "app/engine/SkeletonGraph.h"
#include "platform/raster/Polylines.h"

struct TraceOptions {
    // Douglas-Peucker tolerance in pixels; 0 keeps every pixel centre.
    double simplify = 0.0;
    // Continue a path through a junction along the straightest way.
    bool join = false;
};

// Every branch, loop and dot of the graph as a path of pixel centres, in an
// order that shortens the pen's travel: from the top left corner, each
// next path is the one whose start or end (it is then reversed) lies
// nearest the last one's end. A junction of several pixels gets short
// paths to the pixels no branch ends at, so that drawing the paths back
// gives every skeleton pixel.
platform::Polylines TraceCentreLines(const SkeletonGraph& graph, const TraceOptions& options);
// `plan` says whether a big trace may be copied into its order on two threads.
platform::Polylines TraceCentreLines(const SkeletonGraph& graph, const TraceOptions& options,
                                     ThreadPlan& plan);

// Douglas-Peucker on one path: the points kept, first and last always.
std::vector<platform::PathPoint> Simplified(std::span<const platform::PathPoint> path,
                                            double tolerance);
