#include "app/engine/Pruning.h"

#include "app/engine/Neighbourhood.h"
#include "app/engine/StoreRows.h"
#include "image/Cimg.h"

std::vector<std::uint32_t> SpurPixels(const SkeletonGraph& graph, int minLength) {
    std::vector<std::uint32_t> spurs;
    for (const SkeletonBranch& branch : graph.Branches()) {
        if (branch.kind != BranchKind::EndToJunction) continue;
        const std::uint32_t pixels = branch.steps - 1;  // less the junction's
        if (pixels >= static_cast<std::uint32_t>(minLength)) continue;
        for (const std::uint32_t p : graph.StepsOf(branch)) {
            const std::int32_t node = graph.NodeOf(p);
            if (node == kNoNode ||
                graph.Nodes()[static_cast<std::size_t>(node)].kind != NodeKind::Junction)
                spurs.push_back(p);
        }
    }
    return spurs;
}

std::uint64_t Prune(Cimg& store, int W, int H, int minLength) {
    if (minLength <= 1) return 0;
    const SkeletonGraph graph(RowsOfStore(store, W, H));
    const std::vector<std::uint32_t> spurs = SpurPixels(graph, minLength);
    for (const std::uint32_t p : spurs)
        store.SetRGB(static_cast<int>(graph.Pixels().X(p)), static_cast<int>(graph.Pixels().Y(p)),
                     kWhite);
    return spurs.size();
}
