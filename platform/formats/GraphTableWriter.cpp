/*
 * Writes a skeleton graph as text: the branches alone as CSV, or branches, nodes and paths as
 * JSON. Both encoders flatten a branch through the same helper into a row of doubles that runs
 * parallel to the column names, so the two outputs agree in columns and order. They differ in how
 * they show a branch value that is not finite: an empty field in CSV, null in JSON.
 */
#include <cmath>

#include "platform/formats/GraphTable.h"
#include "platform/formats/NumberText.h"

namespace platform {

namespace {

// Matched by position with Values(), so a column added, removed or moved here needs the same
// change there; these names are both the CSV header and the JSON keys.
constexpr const char* kBranchColumns[] = {"skeleton-id",     "node-id-src", "node-id-dst",
                                          "branch-distance", "branch-type", "euclidean-distance",
                                          "coord-src-0",     "coord-src-1", "coord-dst-0",
                                          "coord-dst-1",     "mean-width",  "max-width"};

// The branch's values in the columns' order.
std::vector<double> Values(const GraphTable::Branch& b) {
    return {static_cast<double>(b.skeletonId),
            static_cast<double>(b.source),
            static_cast<double>(b.target),
            b.distance,
            static_cast<double>(b.type),
            b.euclidean,
            b.source0,
            b.source1,
            b.target0,
            b.target1,
            b.meanWidth,
            b.maxWidth};
}

void AppendJsonNumber(std::string& out, double value) {
    // JSON has no NaN or infinity, and writing nothing would leave a key without a value.
    if (std::isfinite(value))
        AppendNumber(out, value);
    else
        out += "null";
}

}  // namespace

std::string EncodeBranchCsv(const GraphTable& table) {
    std::string s;
    s.reserve(256 + 160 * table.branches.size());
    for (const char* column : kBranchColumns) {
        if (column != kBranchColumns[0]) s += ',';
        s += column;
    }
    s += '\n';
    for (const GraphTable::Branch& b : table.branches) {
        const std::vector<double> values = Values(b);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) s += ',';
            // Adds nothing for a width not measured, but the commas are written regardless, so the
            // row keeps its twelve fields.
            AppendNumber(s, values[i]);
        }
        s += '\n';
    }
    return s;
}

std::string EncodeGraphJson(const GraphTable& table) {
    std::string s;
    s.reserve(256 + 400 * table.branches.size() + 120 * table.nodes.size() +
              16 * table.paths.points.size());
    s += "{\"branches\":[";
    for (std::size_t n = 0; n < table.branches.size(); ++n) {
        s += n == 0 ? "\n{" : ",\n{";
        const std::vector<double> values = Values(table.branches[n]);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) s += ',';
            s += '"';
            s += kBranchColumns[i];
            s += "\":";
            AppendJsonNumber(s, values[i]);
        }
        s += '}';
    }
    s += "],\n\"nodes\":[";
    for (std::size_t n = 0; n < table.nodes.size(); ++n) {
        const GraphTable::Node& node = table.nodes[n];
        s += n == 0 ? "\n{" : ",\n{";
        // The index is the id that the branches' source and target refer to.
        s += "\"node-id\":" + std::to_string(n);
        // Put in unescaped, so a kind must hold no quote, backslash or control character.
        s += ",\"kind\":\"" + std::string(node.kind) + "\"";
        s += ",\"coord-0\":";
        AppendJsonNumber(s, node.coord0);
        s += ",\"coord-1\":";
        AppendJsonNumber(s, node.coord1);
        s += ",\"pixels\":" + std::to_string(node.pixels);
        s += ",\"degree\":" + std::to_string(node.degree);
        s += ",\"skeleton-id\":" + std::to_string(node.skeletonId) + "}";
    }
    s += "],\n\"paths\":[";
    for (std::size_t i = 0; i < table.paths.Count(); ++i) {
        s += i == 0 ? "\n[" : ",\n[";
        const auto path = table.paths.Path(i);
        for (std::size_t j = 0; j < path.size(); ++j) {
            s += j == 0 ? "[" : ",[";
            // x comes first here, whereas coord-0 of a node is the row.
            AppendNumber(s, path[j].x);
            s += ',';
            AppendNumber(s, path[j].y);
            s += ']';
        }
        s += ']';
    }
    s += "]}\n";
    return s;
}

}  // namespace platform
