#!/usr/bin/env bash
# Configures and builds Corvanel into build/ (Release with debug info).
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's python3, which has NumPy and pybind11, for the Python module.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3
cmake --build build -j"$(nproc)"
