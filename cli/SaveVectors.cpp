/*
 * Writes what is drawn from the skeleton of a thinned picture: centre lines as SVG, DXF or
 * GeoJSON, and a table of branches as CSV or JSON. FiguresOf copies the figures while the store
 * still holds them at full width, so it has to run before thinning. SaveSkeletonOutputs later
 * measures the branches' widths against that copy. It builds one graph, takes both lines and table
 * from it, and then writes the files through SaveBytes.
 */
#include "cli/SaveVectors.h"

#include <unistd.h>

#include <limits>
#include <span>

#include "app/engine/CentreLines.h"
#include "app/engine/DistanceToWhite.h"
#include "app/engine/SkeletonGraph.h"
#include "app/engine/StoreRows.h"
#include "app/engine/Threads.h"
#include "cli/SavePicture.h"
#include "image/Cimg.h"
#include "platform/formats/GraphTable.h"
#include "platform/formats/Vectors.h"
#include "platform/system/FileName.h"
#include "platform/system/SafeSave.h"

namespace {

void SaveBytes(const std::string& text, const std::string& output) {
    // A view of the text's own bytes, not a copy, so text must live until the write is over.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (output == kStandardStream) {
        platform::SafeSave file(STDOUT_FILENO, OutputName(output), bytes.size());
        file.Write(bytes);
        file.Commit();
    } else {
        platform::SaveFile(output, bytes);
    }
}

platform::VectorPage PageOf(const Cimg& store, const FileJob& job) {
    platform::VectorPage page;
    page.width = static_cast<int>(store.GetWidth());
    page.height = static_cast<int>(store.GetHeight());
    page.xPelsPerMeter = store.Bitmap()->XPelsPerMeter();
    page.yPelsPerMeter = store.Bitmap()->YPelsPerMeter();
    // The world file is looked for beside INPUT, and standard input has no place on the disk to
    // look in.
    if (job.format == OutputFormat::GeoJson && job.input != kStandardStream)
        page.world = platform::WorldFileBeside(job.input);
    return page;
}

const char* KindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::End:
            return "end";
        case NodeKind::Junction:
            return "junction";
        case NodeKind::Dot:
            break;
    }
    return "dot";
}

// widths holds one entry for each branch, in the order of graph.Branches(), as widths[i] is read
// without a check. An empty one means the widths are not known, and both width columns are then
// NaN rather than a 0 that would look measured.
platform::GraphTable TableOf(const SkeletonGraph& graph, const std::vector<BranchWidth>& widths) {
    platform::GraphTable table;
    for (std::size_t i = 0; i < graph.Branches().size(); ++i) {
        const SkeletonBranch& b = graph.Branches()[i];
        const double nan = std::numeric_limits<double>::quiet_NaN();
        table.branches.push_back({b.skeleton, b.source, b.target, b.length,
                                  static_cast<int>(b.kind), b.straight, static_cast<double>(b.y0),
                                  static_cast<double>(b.x0), static_cast<double>(b.y1),
                                  static_cast<double>(b.x1), widths.empty() ? nan : widths[i].mean,
                                  widths.empty() ? nan : widths[i].max});
    }
    for (const SkeletonNode& n : graph.Nodes())
        table.nodes.push_back({KindName(n.kind), n.y, n.x, n.pixels, n.degree, n.skeleton});
    return table;
}

std::string EncodedLines(const platform::Polylines& lines, const platform::VectorPage& page,
                         OutputFormat format) {
    switch (format) {
        case OutputFormat::Dxf:
            return platform::EncodeDxf(lines, page);
        case OutputFormat::GeoJson:
            return platform::EncodeGeoJson(lines, page);
        default:
            // SVG is the default case, so a format that is not a vector one would come out as SVG
            // too; SaveSkeletonOutputs asks IsVectorFormat first.
            return platform::EncodeSvg(lines, page, [](const auto& first, const auto& second) {
                RunHalves(MachinePlan(), first, second);
            });
    }
}

}  // namespace

bool WantsSkeletonOutputs(const FileJob& job) {
    return IsVectorFormat(job.format) || !job.graph.empty();
}

std::vector<std::uint8_t> FiguresOf(Cimg& store) {
    const PixelRows rows =
        RowsOfStore(store, static_cast<int>(store.GetWidth()), static_cast<int>(store.GetHeight()));
    // One byte for each pixel, row after row without padding: in a picture 3 wide, x 2 and y 1 is
    // at 1 * 3 + 2 = 5. The sizes are widened before they are multiplied, because 50000 x 50000
    // pixels are more than a 32-bit int holds.
    std::vector<std::uint8_t> figures(static_cast<std::size_t>(rows.width) *
                                      static_cast<std::size_t>(rows.height));
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < rows.width; ++x)
            figures[static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.width) +
                    static_cast<std::size_t>(x)] = rows.IsBlack(x, y) ? 1 : 0;
    return figures;
}

void SaveSkeletonOutputs(Cimg& store, const std::vector<std::uint8_t>& figures, const FileJob& job,
                         const Options& options) {
    const bool vector = IsVectorFormat(job.format);
    const bool json = platform::AnsiCompareText(platform::ExtractFileExt(job.graph), ".json") == 0;
    platform::Polylines lines;
    platform::GraphTable table;
    {
        // The graph goes before the files are written, which take memory too.
        const PixelRows rows = RowsOfStore(store, static_cast<int>(store.GetWidth()),
                                           static_cast<int>(store.GetHeight()));
        const SkeletonGraph graph(rows);
        // The JSON table holds the centre lines as well, so they are traced for it even when the
        // picture itself is saved as pixels; a CSV table alone does without them.
        if (vector || json) lines = TraceCentreLines(graph, {options.simplify, options.join});
        if (!job.graph.empty()) {
            std::vector<BranchWidth> widths;
            // Without figures the table is still written, with no widths. Otherwise they must come
            // from a picture of the same size as store, because they are read with its width and
            // height.
            if (!figures.empty()) {
                const PixelRows before{figures.data(), rows.width,  1,
                                       rows.width,     rows.height, false};
                widths = BranchWidths(graph, DistanceToWhite(before, graph.Pixels()));
            }
            table = TableOf(graph, widths);
        }
    }
    if (vector) SaveBytes(EncodedLines(lines, PageOf(store, job), job.format), job.output);
    if (job.graph.empty()) return;
    // The lines are moved away here, so this has to stay after the vector file, which is encoded
    // from them.
    if (json) table.paths = std::move(lines);
    SaveBytes(json ? platform::EncodeGraphJson(table) : platform::EncodeBranchCsv(table),
              job.graph);
}
