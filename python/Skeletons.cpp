/*
 * Prunes a skeleton held in a NumPy array, traces it into centre lines, or turns it into a graph
 * object of per-node and per-branch arrays. Each entry point checks its arguments while it holds
 * the GIL, then releases it for the engine's work on the pixels. For the graph, GraphOf runs the
 * engine, ArraysOf copies the result into NumPy arrays, and the pandas and networkx conversions
 * read those arrays alone, long after the engine's graph is gone. A node's number is its index in
 * the node arrays, and source and target refer to it.
 */
#include "Skeletons.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Arrays.h"
#include "Docstrings.h"
#include "app/engine/CentreLines.h"
#include "app/engine/DistanceToWhite.h"
#include "app/engine/Pruning.h"
#include "app/engine/SkeletonGraph.h"

namespace corvanel_python {
namespace {

// Passes the origin and both strides on as they are, so the array behind the grid must stay alive
// while the engine reads through the result.
PixelRows RowsOf(const ByteGrid& grid) {
    return {grid.origin, grid.rowStride, grid.columnStride, grid.width, grid.height, false};
}

// Copies the figures into a new array of the same dtype, then sets the spur pixels to 0 there. The
// caller's array is not written to, and kept pixels keep their value.
py::array PruneArray(const py::object& skeleton, int minBranchLength) {
    const FigureArray figures = AsFigures(skeleton, "skeleton");
    // Checked before the GIL is released, since raising a Python error needs it. 0 is accepted.
    if (minBranchLength < 0)
        throw py::value_error("min_branch_length must be at least 0, got " +
                              std::to_string(minBranchLength));
    const ByteGrid& grid = figures.grid;
    // A new packed array in row order, one byte per pixel, whatever the strides of the input. The
    // index y * width + x below relies on this: with width 5, pixel (2, 3) is byte 13.
    py::array pruned(figures.array.dtype(), {grid.height, grid.width});
    auto* out = static_cast<std::uint8_t*>(pruned.mutable_data());
    // Declared after the arrays, so it is destroyed before them and the GIL is held again when
    // their references are dropped. No Python object may be touched from here on, which is why the
    // data pointer was taken above.
    py::gil_scoped_release release;
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width) +
                static_cast<std::size_t>(x)] = *grid.At(y, x);
    // The spurs are found on the input grid, not on the copy being cleared, so the writes here
    // cannot affect the search.
    for (const platform::TPoint p : SpurPixels(RowsOf(grid), minBranchLength))
        out[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(grid.width) +
            static_cast<std::size_t>(p.x)] = 0;
    return pruned;
}

// Returns a list with one (n, 2) float array per path. Points are (x, y), unlike the graph's
// arrays, which hold (row, column).
py::list TraceArray(const py::object& skeleton, double simplify, bool join) {
    const FigureArray figures = AsFigures(skeleton, "skeleton");
    // Written as a negated comparison so that NaN is refused too; simplify < 0 would let it
    // through.
    if (!(simplify >= 0))
        throw py::value_error("simplify must be a distance of 0 or more, got " +
                              py::str(py::float_(simplify)).cast<std::string>());
    platform::Polylines lines;
    {
        // The inner scope ends the release before the list and arrays below are made, as these
        // need the GIL. The lines are declared outside it to outlive it.
        py::gil_scoped_release release;
        lines = TraceCentreLines(SkeletonGraph(RowsOf(figures.grid)), {simplify, join});
    }
    py::list paths;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const auto path = lines.Path(i);
        // A new array for each path, because the list keeps a reference to it. Point j fills
        // elements 2j and 2j + 1, so point 3 is at 6 and 7.
        py::array_t<double> points({static_cast<py::ssize_t>(path.size()), py::ssize_t{2}});
        double* out = points.mutable_data();
        for (std::size_t j = 0; j < path.size(); ++j) {
            out[2 * j] = path[j].x;
            out[2 * j + 1] = path[j].y;
        }
        paths.append(points);
    }
    return paths;
}

// The graph as NumPy arrays, one entry per node or branch.
struct GraphArrays {
    // The numeric value of the node's kind, which ToNetworkx uses as an index into kKindNames.
    py::array_t<std::uint8_t> nodeKind;
    // (row, column) for each node.
    py::array_t<double> nodeCoords;
    py::array_t<std::int64_t> nodeDegree, nodePixels, nodeSkeleton;
    // Node numbers of the branch's two ends. A negative source marks a ring with no node.
    py::array_t<std::int64_t> source, target, skeletonId;
    py::array_t<std::uint8_t> branchType;
    // The distance is the length along the branch, euclidean the straight one. Both widths are NaN
    // when no image was given.
    py::array_t<double> distance, euclidean, coordSource, coordTarget, meanWidth, maxWidth;
    // Every branch's pixels, (row, column), one after another; branch i's
    // end at pathEnds[i].
    py::array_t<std::int64_t> pathPixels;
    // Running totals in pixels, not lengths: branches of 4 and 3 pixels give 4 and 7.
    std::vector<py::ssize_t> pathEnds;

    // Expects 0 <= i < pathEnds.size() and does not check it; path_coordinates does so for Python
    // callers. With ends 4 and 7, branch 1 is rows 4 to 6.
    py::array Path(py::ssize_t i) const {
        const py::ssize_t begin = i == 0 ? 0 : pathEnds[static_cast<std::size_t>(i) - 1];
        const py::ssize_t end = pathEnds[static_cast<std::size_t>(i)];
        // The slice is only a view of pathPixels, so it is copied to keep a caller's changes out
        // of the graph.
        return pathPixels[py::slice(begin, end, 1)].attr("copy")();
    }
};

// The entries start uninitialised, here and in Pairs, so ArraysOf has to fill every one.
template <typename T>
py::array_t<T> Column(std::size_t n) {
    return py::array_t<T>(static_cast<py::ssize_t>(n));
}
py::array_t<double> Pairs(std::size_t n) {
    return py::array_t<double>({static_cast<py::ssize_t>(n), py::ssize_t{2}});
}

// Needs the GIL, as it makes arrays. The widths must be empty or hold one entry per branch, in the
// branches' order.
GraphArrays ArraysOf(const SkeletonGraph& graph, const std::vector<BranchWidth>& widths) {
    const auto& nodes = graph.Nodes();
    const auto& branches = graph.Branches();
    const SkeletonPixels& px = graph.Pixels();
    // The initialisers follow the order in which GraphArrays declares its fields. Neighbours often
    // share a type, so a swapped pair would still compile and only mix up the data.
    GraphArrays a{Column<std::uint8_t>(nodes.size()),
                  Pairs(nodes.size()),
                  Column<std::int64_t>(nodes.size()),
                  Column<std::int64_t>(nodes.size()),
                  Column<std::int64_t>(nodes.size()),
                  Column<std::int64_t>(branches.size()),
                  Column<std::int64_t>(branches.size()),
                  Column<std::int64_t>(branches.size()),
                  Column<std::uint8_t>(branches.size()),
                  Column<double>(branches.size()),
                  Column<double>(branches.size()),
                  Pairs(branches.size()),
                  Pairs(branches.size()),
                  Column<double>(branches.size()),
                  Column<double>(branches.size()),
                  {},
                  {}};
    // Adds up the steps first so that all paths fit one allocation. The loop below writes through
    // a bare pointer with no bounds check, so this total must match what StepsOf yields.
    std::size_t steps = 0;
    for (const SkeletonBranch& b : branches) steps += b.steps;
    a.pathPixels = py::array_t<std::int64_t>({static_cast<py::ssize_t>(steps), py::ssize_t{2}});
    std::int64_t* pixels = a.pathPixels.mutable_data();
    a.pathEnds.reserve(branches.size());
    // Filled through unchecked views: the sizes are the graph's own.
    auto branchType = a.branchType.mutable_unchecked<1>();
    auto coordSource = a.coordSource.mutable_unchecked<2>();
    auto coordTarget = a.coordTarget.mutable_unchecked<2>();
    auto distance = a.distance.mutable_unchecked<1>();
    auto euclidean = a.euclidean.mutable_unchecked<1>();
    auto maxWidth = a.maxWidth.mutable_unchecked<1>();
    auto meanWidth = a.meanWidth.mutable_unchecked<1>();
    auto nodeCoords = a.nodeCoords.mutable_unchecked<2>();
    auto nodeDegree = a.nodeDegree.mutable_unchecked<1>();
    auto nodeKind = a.nodeKind.mutable_unchecked<1>();
    auto nodePixels = a.nodePixels.mutable_unchecked<1>();
    auto nodeSkeleton = a.nodeSkeleton.mutable_unchecked<1>();
    auto skeletonId = a.skeletonId.mutable_unchecked<1>();
    auto source = a.source.mutable_unchecked<1>();
    auto target = a.target.mutable_unchecked<1>();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodeKind(static_cast<py::ssize_t>(i)) = static_cast<std::uint8_t>(nodes[i].kind);
        nodeCoords(static_cast<py::ssize_t>(i), 0) = nodes[i].y;
        nodeCoords(static_cast<py::ssize_t>(i), 1) = nodes[i].x;
        nodeDegree(static_cast<py::ssize_t>(i)) = nodes[i].degree;
        nodePixels(static_cast<py::ssize_t>(i)) = nodes[i].pixels;
        nodeSkeleton(static_cast<py::ssize_t>(i)) = nodes[i].skeleton;
    }
    // NaN rather than 0 for a missing width, so that it cannot pass for a measured one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < branches.size(); ++i) {
        const SkeletonBranch& b = branches[i];
        const auto steps = graph.StepsOf(b);
        source(static_cast<py::ssize_t>(i)) = b.source;
        target(static_cast<py::ssize_t>(i)) = b.target;
        skeletonId(static_cast<py::ssize_t>(i)) = b.skeleton;
        branchType(static_cast<py::ssize_t>(i)) = static_cast<std::uint8_t>(b.kind);
        distance(static_cast<py::ssize_t>(i)) = b.length;
        euclidean(static_cast<py::ssize_t>(i)) = b.straight;
        coordSource(static_cast<py::ssize_t>(i), 0) = b.y0;
        coordSource(static_cast<py::ssize_t>(i), 1) = b.x0;
        coordTarget(static_cast<py::ssize_t>(i), 0) = b.y1;
        coordTarget(static_cast<py::ssize_t>(i), 1) = b.x1;
        meanWidth(static_cast<py::ssize_t>(i)) = widths.empty() ? nan : widths[i].mean;
        maxWidth(static_cast<py::ssize_t>(i)) = widths.empty() ? nan : widths[i].max;
        // Each pixel's row from the one before it along the branch.
        std::uint32_t y = b.y0;
        // Steps must be walked in order, because each row is worked out from the previous y;
        // starting anywhere but at y0 would give wrong rows.
        for (const std::uint32_t p : steps) {
            y = px.YBeside(p, y);
            *pixels++ = y;
            *pixels++ = px.X(p);
        }
        // The pointer counts numbers, two per pixel, so half its offset is the end row: after
        // branches of 4 and 3 pixels the offsets 8 and 14 give 4 and 7.
        a.pathEnds.push_back((pixels - a.pathPixels.data()) / 2);
    }
    return a;
}

// Builds the graph from the skeleton and, if an image is given, measures each branch's width in
// it.
GraphArrays GraphOf(const py::object& skeleton, const py::object& image) {
    const FigureArray figures = AsFigures(skeleton, "skeleton");
    std::optional<FigureArray> before;
    if (!image.is_none()) {
        // The widths look up the skeleton's pixels in the image, so both must have the same height
        // and width.
        before = AsFigures(image, "image");
        if (before->grid.width != figures.grid.width || before->grid.height != figures.grid.height)
            throw py::value_error("image of " + ShapeText(before->array) +
                                  " is not the skeleton's shape, " + ShapeText(figures.array));
    }
    // Optional so that the graph can be built inside the scope without the GIL and still be there
    // for ArraysOf after it.
    std::optional<SkeletonGraph> graph;
    std::vector<BranchWidth> widths;
    {
        py::gil_scoped_release release;
        graph.emplace(RowsOf(figures.grid));
        if (before)
            widths = BranchWidths(*graph, DistanceToWhite(RowsOf(before->grid), graph->Pixels()));
    }
    return ArraysOf(*graph, widths);
}

// Indexed by nodeKind, so the order must follow the values of the node kind: 0 is an end, 1 a
// junction, 2 a dot.
constexpr const char* kKindNames[] = {"end", "junction", "dot"};

// One table row per branch, including rings with no node, which keep their negative source. pandas
// is imported on the call, so the module loads without it.
py::object ToPandas(const GraphArrays& a) {
    const py::module_ pandas = py::module_::import("pandas");
    py::dict columns;
    columns["skeleton-id"] = a.skeletonId;
    columns["node-id-src"] = a.source;
    columns["node-id-dst"] = a.target;
    columns["branch-distance"] = a.distance;
    columns["branch-type"] = a.branchType;
    columns["euclidean-distance"] = a.euclidean;
    // These stand for [:, 0] and [:, 1], the row and the column of each coordinate pair.
    py::object slice0 = py::make_tuple(py::slice(py::none(), py::none(), py::none()), 0);
    py::object slice1 = py::make_tuple(py::slice(py::none(), py::none(), py::none()), 1);
    columns["coord-src-0"] = a.coordSource[slice0];
    columns["coord-src-1"] = a.coordSource[slice1];
    columns["coord-dst-0"] = a.coordTarget[slice0];
    columns["coord-dst-1"] = a.coordTarget[slice1];
    columns["mean-width"] = a.meanWidth;
    columns["max-width"] = a.maxWidth;
    return pandas.attr("DataFrame")(columns);
}

// A MultiGraph, because two nodes may be joined by several branches and a plain graph would keep
// only one of them.
py::object ToNetworkx(const GraphArrays& a) {
    const py::module_ networkx = py::module_::import("networkx");
    py::object graph = networkx.attr("MultiGraph")();
    // Nodes go in first, under their index, so the edges find them with their attributes and a
    // node without branches is still present.
    for (py::ssize_t i = 0; i < a.nodeKind.size(); ++i)
        graph.attr("add_node")(
            i, py::arg("kind") = kKindNames[a.nodeKind.at(i)],
            py::arg("coord") = py::make_tuple(a.nodeCoords.at(i, 0), a.nodeCoords.at(i, 1)),
            py::arg("pixels") = a.nodePixels.at(i), py::arg("skeleton_id") = a.nodeSkeleton.at(i));
    // Rings with no node have no ends to join and are left out, so the result may have fewer edges
    // than n_branches.
    for (py::ssize_t i = 0; i < a.source.size(); ++i) {
        if (a.source.at(i) < 0) continue;  // a ring with no node
        graph.attr("add_edge")(
            a.source.at(i), a.target.at(i), py::arg("branch_type") = a.branchType.at(i),
            py::arg("length") = a.distance.at(i), py::arg("euclidean_distance") = a.euclidean.at(i),
            py::arg("mean_width") = a.meanWidth.at(i), py::arg("max_width") = a.maxWidth.at(i),
            py::arg("path") = a.Path(i));
    }
    return graph;
}

}  // namespace

void AddSkeletonFunctions(py::module_& module) {
    // No constructor is bound, so Python code gets these objects from skeleton_graph only. The
    // attributes cannot be reassigned, but they hand out the arrays themselves, not copies.
    py::class_<GraphArrays>(module, "SkeletonGraph", docs::kSkeletonGraphClass)
        .def_readonly("node_kind", &GraphArrays::nodeKind)
        .def_readonly("node_coords", &GraphArrays::nodeCoords)
        .def_readonly("node_degree", &GraphArrays::nodeDegree)
        .def_readonly("node_pixels", &GraphArrays::nodePixels)
        .def_readonly("node_skeleton_id", &GraphArrays::nodeSkeleton)
        .def_readonly("node_id_src", &GraphArrays::source)
        .def_readonly("node_id_dst", &GraphArrays::target)
        .def_readonly("skeleton_id", &GraphArrays::skeletonId)
        .def_readonly("branch_type", &GraphArrays::branchType)
        .def_readonly("branch_distance", &GraphArrays::distance)
        .def_readonly("euclidean_distance", &GraphArrays::euclidean)
        .def_readonly("coord_src", &GraphArrays::coordSource)
        .def_readonly("coord_dst", &GraphArrays::coordTarget)
        .def_readonly("mean_width", &GraphArrays::meanWidth)
        .def_readonly("max_width", &GraphArrays::maxWidth)
        .def_property_readonly("n_branches", [](const GraphArrays& a) { return a.source.size(); })
        .def_property_readonly("n_nodes", [](const GraphArrays& a) { return a.nodeKind.size(); })
        .def(
            "path_coordinates",
            [](const GraphArrays& a, py::ssize_t i) {
                // Negative indices count from the end, as in Python lists: with 5 branches, -1 is
                // branch 4, while 5 and -6 raise IndexError.
                const auto n = static_cast<py::ssize_t>(a.pathEnds.size());
                if (i < -n || i >= n)
                    throw py::index_error("branch " + std::to_string(i) + " of " +
                                          std::to_string(n));
                return a.Path(i < 0 ? i + n : i);
            },
            py::arg("index"), docs::kPathCoordinates)
        .def("to_pandas", &ToPandas, docs::kToPandas)
        .def("to_networkx", &ToNetworkx, docs::kToNetworkx);
    module.def("prune", &PruneArray, py::arg("skeleton"), py::arg("min_branch_length"),
               docs::kPrune);
    module.def("trace", &TraceArray, py::arg("skeleton"), py::kw_only(), py::arg("simplify") = 0.0,
               py::arg("join") = false, docs::kTrace);
    module.def("skeleton_graph", &GraphOf, py::arg("skeleton"), py::kw_only(),
               py::arg("image") = py::none(), docs::kSkeletonGraph);
}

}  // namespace corvanel_python
