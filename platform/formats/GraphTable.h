#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster/Polylines.h"

namespace platform {

// The skeleton graph as tables, with skan's column names where the same
// thing is meant. Coordinates are pixel indices: 0 the row, 1 the column.
struct GraphTable {
    struct Branch {
        int skeletonId;
        std::int64_t source, target;  // node ids; -1 for a loop without a node
        double distance;              // along the pixels
        int type;                     // 0 end-end, 1 end-junction, 2 junction-junction, 3 loop
        double euclidean;
        double source0, source1, target0, target1;
        double meanWidth, maxWidth;  // not finite: not measured
    };
    struct Node {
        const char* kind;  // "end", "junction", "dot"
        double coord0, coord1;
        std::uint32_t pixels;
        int degree;
        int skeletonId;
    };
    std::vector<Branch> branches;
    std::vector<Node> nodes;  // node id: the index
    Polylines paths;          // for JSON
};

// skeleton-id,node-id-src,node-id-dst,branch-distance,branch-type,
// euclidean-distance,coord-src-0,coord-src-1,coord-dst-0,coord-dst-1,
// mean-width,max-width; a width not measured is left empty.
std::string EncodeBranchCsv(const GraphTable& table);

// {"branches": [{column: value, ...}], "nodes": [...], "paths": [[[x, y], ...]]}
// with the branch columns of the CSV, null for a width not measured.
std::string EncodeGraphJson(const GraphTable& table);

}  // namespace platform
