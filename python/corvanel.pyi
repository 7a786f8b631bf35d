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
    max_memory: int | str | None = ...,
) -> npt.NDArray[_Figures]: ...
@overload
def thin(
    image: npt.NDArray[_Figures],
    *,
    threads: int | None = ...,
    return_passes: Literal[True],
    max_memory: int | str | None = ...,
) -> Tuple[npt.NDArray[_Figures], int]: ...
def binarize(rgb: npt.NDArray[np.uint8], threshold: int = ...) -> npt.NDArray[np.bool_]: ...
def read(path: _Path, *, max_memory: int | str | None = ...) -> npt.NDArray[np.uint8]: ...
def write(path: _Path, array: npt.NDArray[np.uint8] | npt.NDArray[np.bool_]) -> None: ...
def set_max_memory(max_memory: int | str) -> None: ...
def get_max_memory() -> int: ...
