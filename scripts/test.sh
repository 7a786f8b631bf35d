#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the
# whole test suite and the save-torture and power-cut scripts under tests/;
# then runs the tests that need no window again under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan), the engine's tests under
# ThreadSanitizer (build-tsan: thinning runs on two threads), clang-tidy
# over the sources (scripts/tidy.sh), and each fuzz harness over its
# regressions and corpus for a few seconds (build-fuzz, clang; fuzz/check.sh,
# the long runs are fuzz/run.sh's).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The sources keep the house style (.clang-format): any drift fails here.
find app bench cli fuzz image platform python tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
scripts/build.sh
scripts/tidy.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
# Saving under fire: kills during the save of a big picture, and power cuts
# right after it (an ext4 image shut down without its journal flushed).
bash tests/save-torture.sh build
bash tests/save-power-cut.sh build
bash packaging/check-package.sh build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANEL_SANITIZE=ON \
  -DCORVANEL_WINDOW=OFF -DCORVANEL_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANEL_TSAN=ON \
  -DCORVANEL_WINDOW=OFF -DCORVANEL_BENCH=OFF
cmake --build build-tsan -j"$(nproc)" --target engine_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/app/engine/engine_tests

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANEL_FUZZ=ON -DCORVANEL_WINDOW=OFF -DCORVANEL_TESTS=OFF -DCORVANEL_BENCH=OFF
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
fuzz/check.sh build-fuzz
