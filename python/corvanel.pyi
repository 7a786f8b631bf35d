"""Thin the black figures of pictures to lines one pixel wide."""

import os
from typing import Any, Literal, Tuple, TypeVar, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Figures = TypeVar("_Figures", np.bool_, np.uint8)
_Path = Union[str, os.PathLike[str]]

@overload
def thin(
    image: npt.NDArray[_Figures],
    *,
    threads: int | None = ...,
    return_passes: Literal[False] = ...,
    max_memory: int | str | None = ...,
    edge: Literal["neither", "white"] = ...,
) -> npt.NDArray[_Figures]: ...
@overload
def thin(
    image: npt.NDArray[_Figures],
    *,
    threads: int | None = ...,
    return_passes: Literal[True],
    max_memory: int | str | None = ...,
    edge: Literal["neither", "white"] = ...,
) -> Tuple[npt.NDArray[_Figures], int]: ...
def binarize(
    rgb: npt.NDArray[np.uint8],
    threshold: int | Literal["otsu", "sauvola"] = ...,
    *,
    channel: Literal["blue", "green", "red", "grey"] = ...,
    invert: bool = ...,
    window: int = ...,
    k: float = ...,
) -> npt.NDArray[np.bool_]: ...
def remove_small_objects(
    mask: npt.NDArray[np.bool_] | npt.NDArray[np.uint8], min_size: int = ...
) -> npt.NDArray[np.bool_]: ...
def remove_small_holes(
    mask: npt.NDArray[np.bool_] | npt.NDArray[np.uint8], area_threshold: int = ...
) -> npt.NDArray[np.bool_]: ...
def read(path: _Path, *, max_memory: int | str | None = ...) -> npt.NDArray[np.uint8]: ...
def write(path: _Path, array: npt.NDArray[np.uint8] | npt.NDArray[np.bool_]) -> None: ...
def set_max_memory(max_memory: int | str) -> None: ...
def get_max_memory() -> int: ...
def prune(skeleton: npt.NDArray[_Figures], min_branch_length: int) -> npt.NDArray[_Figures]: ...
def trace(
    skeleton: npt.NDArray[np.bool_] | npt.NDArray[np.uint8],
    *,
    simplify: float = ...,
    join: bool = ...,
) -> list[npt.NDArray[np.float64]]: ...

class CutShortWarning(UserWarning): ...

class SkeletonGraph:
    node_kind: npt.NDArray[np.uint8]
    node_coords: npt.NDArray[np.float64]
    node_degree: npt.NDArray[np.int64]
    node_pixels: npt.NDArray[np.int64]
    node_skeleton_id: npt.NDArray[np.int64]
    node_id_src: npt.NDArray[np.int64]
    node_id_dst: npt.NDArray[np.int64]
    skeleton_id: npt.NDArray[np.int64]
    branch_type: npt.NDArray[np.uint8]
    branch_distance: npt.NDArray[np.float64]
    euclidean_distance: npt.NDArray[np.float64]
    coord_src: npt.NDArray[np.float64]
    coord_dst: npt.NDArray[np.float64]
    mean_width: npt.NDArray[np.float64]
    max_width: npt.NDArray[np.float64]
    @property
    def n_branches(self) -> int: ...
    @property
    def n_nodes(self) -> int: ...
    def path_coordinates(self, index: int) -> npt.NDArray[np.int64]: ...
    def to_pandas(self) -> Any: ...
    def to_networkx(self) -> Any: ...

def skeleton_graph(
    skeleton: npt.NDArray[np.bool_] | npt.NDArray[np.uint8],
    *,
    image: npt.NDArray[np.bool_] | npt.NDArray[np.uint8] | None = ...,
) -> SkeletonGraph: ...
