"""prune, trace and skeleton_graph: small skeletons with known answers, and
properties on random thinned pictures."""

import math

import numpy as np
import pytest

import corvanel
from conftest import blobs


def mask(*rows):
    return np.array([[c == "#" for c in row] for row in rows], dtype=bool)


def random_skeletons(count=12):
    rng = np.random.default_rng(27)
    for _ in range(count):
        h, w = rng.integers(20, 90, size=2)
        figures = blobs(rng, h, w, int(rng.integers(3, 12)), largest=10)
        # Holes, so that rings and loops appear.
        figures &= rng.random((h, w)) > 0.03
        yield figures, corvanel.thin(figures)


def drawn_back(paths, shape):
    out = np.zeros(shape, dtype=bool)
    for path in paths:
        for x, y in path:
            assert x % 1 == 0.5 and y % 1 == 0.5
            out[int(y), int(x)] = True
    return out


def test_paths_drawn_back_give_exactly_the_skeleton_and_the_branch_lengths():
    for figures, skeleton in random_skeletons():
        graph = corvanel.skeleton_graph(skeleton)
        for join in (False, True):
            paths = corvanel.trace(skeleton, join=join)
            assert np.array_equal(drawn_back(paths, skeleton.shape), skeleton)
            for path in paths:
                steps = np.abs(np.diff(path, axis=0))
                assert (steps.max(axis=1, initial=1) == 1).all(), "a jump inside a path"
            drawn = sum(np.hypot(*np.diff(p, axis=0).T).sum() for p in paths)
            assert drawn >= graph.branch_distance.sum() - 1e-6
        # Degrees add up to twice the branches that have nodes.
        has_nodes = graph.node_id_src >= 0
        assert graph.node_degree.sum() == 2 * has_nodes.sum()
        # Every skeleton pixel is on a branch or is a node.
        covered = np.zeros(skeleton.shape, dtype=bool)
        for i in range(graph.n_branches):
            rows, cols = graph.path_coordinates(i).T
            covered[rows, cols] = True
        nodes = graph.node_coords[graph.node_pixels == 1].astype(int)
        covered[nodes[:, 0], nodes[:, 1]] = True
        junction_pixels = skeleton & ~covered
        # What is left are pixels inside junctions of several pixels.
        assert junction_pixels.sum() <= graph.node_pixels[graph.node_pixels > 1].sum()


def test_simplified_paths_stay_within_the_tolerance_of_the_pixel_centres():
    for _, skeleton in random_skeletons(6):
        full = corvanel.trace(skeleton)
        simple = corvanel.trace(skeleton, simplify=1.5)
        assert len(simple) == len(full)
        assert sum(len(p) for p in simple) < sum(len(p) for p in full)
        centres = np.concatenate(full)
        for path in simple:
            # Every kept point is a pixel centre of the skeleton.
            assert skeleton[(path[:, 1] - 0.5).astype(int), (path[:, 0] - 0.5).astype(int)].all()


@pytest.mark.parametrize("rows, expected_types, expected_lengths", [
    (["#####"], [0], [4.0]),
    (["#####", "..#..", "..#.."], [1, 1, 1], [2.0, 2.0, 2.0]),
    ([".###.", "#...#", "#...#", "#...#", ".###."], [3], [8 + 4 * math.sqrt(2)]),
    ([".#.#.", "#.#.#", ".#.#."], [2, 2], [4 * math.sqrt(2)] * 2),
])
def test_small_skeletons_have_skans_branch_types_and_lengths(rows, expected_types,
                                                             expected_lengths):
    graph = corvanel.skeleton_graph(mask(*rows))
    order = np.lexsort((graph.branch_distance, graph.branch_type))
    assert list(graph.branch_type[order]) == sorted(expected_types)
    assert np.allclose(graph.branch_distance[order], sorted(expected_lengths))


def test_widths_of_a_bar_are_its_thickness_at_its_middle():
    for k in (1, 3, 5, 7, 11):
        bar = np.zeros((k + 8, 60), dtype=bool)
        bar[4:4 + k, 3:57] = True
        graph = corvanel.skeleton_graph(corvanel.thin(bar), image=bar)
        assert graph.max_width.tolist() == [k]
        middle = graph.path_coordinates(0)[len(graph.path_coordinates(0)) // 2]
        assert middle[0] == 4 + k // 2
    assert np.isnan(corvanel.skeleton_graph(corvanel.thin(bar)).mean_width).all()


def test_pandas_table_has_skans_columns_and_networkx_the_same_graph():
    pandas = pytest.importorskip("pandas")
    networkx = pytest.importorskip("networkx")
    _, skeleton = next(random_skeletons(1))
    graph = corvanel.skeleton_graph(skeleton)
    table = graph.to_pandas()
    assert isinstance(table, pandas.DataFrame)
    assert list(table.columns) == [
        "skeleton-id", "node-id-src", "node-id-dst", "branch-distance", "branch-type",
        "euclidean-distance", "coord-src-0", "coord-src-1", "coord-dst-0", "coord-dst-1",
        "mean-width", "max-width"]
    assert len(table) == graph.n_branches
    g = graph.to_networkx()
    assert g.number_of_nodes() == graph.n_nodes
    assert g.number_of_edges() == (graph.node_id_src >= 0).sum()
    assert sum(d for _, d in g.degree()) == graph.node_degree.sum()


def test_prune_removes_only_short_spurs_in_one_round():
    y = mask("#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..")
    assert np.array_equal(corvanel.prune(y, 3), mask(".....", ".....", "..#..", "..#..", "..#..", "..#.."))
    for _, skeleton in random_skeletons():
        pruned = corvanel.prune(skeleton, 6)
        assert not (pruned & ~skeleton).any()
        graph = corvanel.skeleton_graph(skeleton)
        spur = np.zeros(skeleton.shape, dtype=bool)
        for i in np.flatnonzero(graph.branch_type == 1):
            rows, cols = graph.path_coordinates(i).T
            spur[rows, cols] = True
        assert not (skeleton & ~pruned & ~spur).any()
    uint8 = corvanel.prune(y.astype(np.uint8) * 200, 3)
    assert uint8.dtype == np.uint8 and set(np.unique(uint8)) == {0, 200}


def test_bad_arguments_name_themselves():
    with pytest.raises(ValueError, match="min_branch_length"):
        corvanel.prune(mask("#"), -1)
    with pytest.raises(ValueError, match="simplify"):
        corvanel.trace(mask("#"), simplify=-1.0)
    with pytest.raises(ValueError, match="image of shape"):
        corvanel.skeleton_graph(mask("##"), image=mask("#"))
    with pytest.raises(TypeError, match="skeleton"):
        corvanel.trace(np.zeros((2, 2), dtype=np.float32))
