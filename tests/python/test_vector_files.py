"""corvanel-thin's centre lines and branch tables read back by other
programs: SVG by svgelements and rsvg-convert, DXF by ezdxf, GeoJSON by
geojson, CSV and JSON by pandas."""

import json
import os
import pathlib
import shutil
import subprocess
from xml.etree import ElementTree

import numpy as np
import pytest

import corvanel
from conftest import blobs

THIN = os.environ.get("CORVANEL_THIN", "corvanel-thin")
DPI = 300
PELS_PER_METRE = round(DPI / 0.0254)


@pytest.fixture(scope="module")
def drawing(tmp_path_factory):
    """A picture of strokes, rings and specks at 300 dpi, its figures and
    the skeleton corvanel-thin makes of it."""
    folder = tmp_path_factory.mktemp("vectors")
    rng = np.random.default_rng(5)
    figures = blobs(rng, 90, 130, 14, largest=9)
    figures[40:46, 5:120] = True
    figures[5:85, 60:64] = True
    figures &= rng.random(figures.shape) > 0.02
    figures[2, 2] = True  # a dot
    picture = folder / "scan.png"
    rgb = np.where(figures[..., None], 0, 255).astype(np.uint8).repeat(3, axis=2)
    from PIL import Image
    Image.fromarray(rgb).save(picture, dpi=(DPI, DPI))
    subprocess.run([THIN, str(picture), str(folder / "thin.png")], check=True)
    skeleton = corvanel.read(folder / "thin.png")[..., 2] == 0
    return folder, picture, figures, skeleton


def run(*args):
    return subprocess.run([THIN, *map(str, args)], check=True, capture_output=True)


def near(a, b):
    """Every True pixel of a has a True pixel of b within one pixel."""
    grown = np.zeros_like(b)
    padded = np.pad(b, 1)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= padded[1 + dy:1 + dy + b.shape[0], 1 + dx:1 + dx + b.shape[1]]
    return not (a & ~grown).any()


def test_svg_parses_to_the_traced_paths_and_renders_onto_the_skeleton(drawing):
    folder, picture, figures, skeleton = drawing
    svg = folder / "lines.svg"
    run(picture, svg)
    svgelements = pytest.importorskip("svgelements")
    document = svgelements.SVG.parse(str(svg), ppi=DPI)
    paths = [e for e in document.elements() if isinstance(e, svgelements.Path)]
    traced = corvanel.trace(skeleton)
    assert len(paths) == len(traced)
    root = ElementTree.parse(svg).getroot()
    assert root.get("viewBox") == f"0 0 {skeleton.shape[1]} {skeleton.shape[0]}"
    for side, pixels in (("width", skeleton.shape[1]), ("height", skeleton.shape[0])):
        assert root.get(side).endswith("mm")
        assert float(root.get(side)[:-2]) == pytest.approx(1000 * pixels / PELS_PER_METRE)
    if shutil.which("rsvg-convert") is None:
        pytest.skip("rsvg-convert is not installed")
    png = folder / "lines.png"
    subprocess.run(["rsvg-convert", "-b", "white", "-w", str(skeleton.shape[1]), "-h",
                    str(skeleton.shape[0]), "-o", str(png), str(svg)], check=True)
    from PIL import Image
    rendered = np.asarray(Image.open(png).convert("L")) < 128
    assert rendered.shape == skeleton.shape
    assert near(rendered, skeleton)
    assert near(skeleton, rendered)


def test_dxf_opens_in_ezdxf_in_millimetres_with_y_up(drawing):
    folder, picture, _, skeleton = drawing
    dxf = folder / "lines.dxf"
    run(picture, dxf)
    ezdxf = pytest.importorskip("ezdxf")
    document = ezdxf.readfile(str(dxf))
    entities = list(document.modelspace())
    traced = corvanel.trace(skeleton)
    polylines = [e for e in entities if e.dxftype() == "LWPOLYLINE"]
    points = [e for e in entities if e.dxftype() == "POINT"]
    assert len(polylines) == sum(len(p) > 1 for p in traced)
    assert len(points) == sum(len(p) == 1 for p in traced)
    mm = 1000 / PELS_PER_METRE
    height = skeleton.shape[0]
    for entity, path in zip(polylines, [p for p in traced if len(p) > 1]):
        vertices = np.array([(x, y) for x, y, *_ in entity.get_points()])
        closed = len(path) > 2 and (path[0] == path[-1]).all()
        expected = path[:-1] if closed else path
        assert entity.closed == closed
        assert np.allclose(vertices[:, 0], expected[:, 0] * mm)
        assert np.allclose(vertices[:, 1], (height - expected[:, 1]) * mm)
    dot = [p for p in traced if len(p) == 1][0][0]
    assert np.allclose((points[0].dxf.location.x, points[0].dxf.location.y),
                       (dot[0] * mm, (height - dot[1]) * mm))


def test_geojson_in_pixels_and_on_the_map_of_a_world_file(drawing):
    folder, picture, _, skeleton = drawing
    geojson = pytest.importorskip("geojson")
    plain = folder / "lines.geojson"
    run(picture, plain)
    collection = geojson.loads(plain.read_text())
    assert collection.is_valid
    traced = corvanel.trace(skeleton)
    assert len(collection["features"]) == len(traced)
    for feature, path in zip(collection["features"], traced):
        kind = "Point" if len(path) == 1 else "LineString"
        assert feature["geometry"]["type"] == kind
        coordinates = np.array(feature["geometry"]["coordinates"]).reshape(-1, 2)
        assert np.allclose(coordinates, path)
    # A world file beside the picture: 0.5 m pixels, north up.
    mapped_folder = folder / "map"
    mapped_folder.mkdir()
    scan = mapped_folder / "scan.png"
    shutil.copy(picture, scan)
    (mapped_folder / "scan.pgw").write_text("0.5\n0\n0\n-0.5\n440000.25\n5300000.75\n")
    mapped = mapped_folder / "lines.geojson"
    run(scan, mapped)
    collection = geojson.loads(mapped.read_text())
    assert collection.is_valid
    for feature, path in zip(collection["features"], traced):
        coordinates = np.array(feature["geometry"]["coordinates"]).reshape(-1, 2)
        assert np.allclose(coordinates[:, 0], 440000.25 + 0.5 * (path[:, 0] - 0.5))
        assert np.allclose(coordinates[:, 1], 5300000.75 - 0.5 * (path[:, 1] - 0.5))


def test_branch_tables_read_by_pandas_match_the_module(drawing):
    folder, picture, figures, skeleton = drawing
    pandas = pytest.importorskip("pandas")
    run(picture, folder / "out.png", "--graph", folder / "branches.csv")
    run(picture, folder / "out.png", "--graph", folder / "graph.json")
    expected = corvanel.skeleton_graph(skeleton, image=figures).to_pandas()
    table = pandas.read_csv(folder / "branches.csv")
    assert list(table.columns) == list(expected.columns)
    pandas.testing.assert_frame_equal(table, expected, check_dtype=False)
    document = json.loads((folder / "graph.json").read_text())
    pandas.testing.assert_frame_equal(pandas.DataFrame(document["branches"]), expected,
                                      check_dtype=False)
    graph = corvanel.skeleton_graph(skeleton)
    assert len(document["nodes"]) == graph.n_nodes
    assert [n["degree"] for n in document["nodes"]] == graph.node_degree.tolist()
    assert len(document["paths"]) == len(corvanel.trace(skeleton))


def test_a_batch_writes_centre_lines_and_tables_beside_each_other(drawing, tmp_path):
    folder, picture, _, _ = drawing
    second = tmp_path / "second.png"
    shutil.copy(picture, second)
    out = tmp_path / "out"
    out.mkdir()
    run(picture, second, "--format", "svg", "--graph", "x.csv", "--output-dir", out)
    assert sorted(p.name for p in out.iterdir()) == [
        "scan.csv", "scan.svg", "second.csv", "second.svg"]
    # And a pipe: the SVG on standard output.
    piped = subprocess.run([THIN, "--format", "svg", "-", "-"], input=picture.read_bytes(),
                           capture_output=True, check=True).stdout
    assert piped == (out / "scan.svg").read_bytes()


def test_prune_join_and_simplify_reach_the_paths(drawing, tmp_path):
    _, picture, _, skeleton = drawing
    pandas = pytest.importorskip("pandas")
    run(picture, tmp_path / "pruned.png", "--prune", "8", "--graph", tmp_path / "pruned.csv")
    pruned = corvanel.read(tmp_path / "pruned.png")[..., 2] == 0
    assert np.array_equal(pruned, corvanel.prune(skeleton, 8))
    run(picture, tmp_path / "joined.geojson", "--join", "--simplify", "1.5")
    features = json.loads((tmp_path / "joined.geojson").read_text())["features"]
    assert len(features) == len(corvanel.trace(skeleton, join=True, simplify=1.5))
    table = pandas.read_csv(tmp_path / "pruned.csv")
    assert ((table["branch-type"] != 1) | (table["branch-distance"] >= 7)).all()
