"""Thin the black figures of pictures to lines one pixel wide."""

import os
from typing import Literal, Tuple, TypeVar, Union, overload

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
    edge: Literal["neither", "white"] = ...,
) -> npt.NDArray[_Figures]: ...
@overload
def thin(
    image: npt.NDArray[_Figures],
    *,
    threads: int | None = ...,
    return_passes: Literal[True],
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
def read(path: _Path) -> npt.NDArray[np.uint8]: ...
def write(path: _Path, array: npt.NDArray[np.uint8] | npt.NDArray[np.bool_]) -> None: ...
