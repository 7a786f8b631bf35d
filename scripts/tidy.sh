#!/usr/bin/env bash
# clang-tidy (.clang-tidy at the top) over the project's sources, from a
# build folder's compile_commands.json, in parallel; fails on any finding.
#   scripts/tidy.sh [build folder, default build]
# The fuzzers are built only with clang (build-fuzz) and are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
root="$(pwd)"
sources="^$root/(app|bench|cli|image|platform|python|tests)/"
status=0
run-clang-tidy -p "$build" -j"$(nproc)" -quiet -header-filter="$sources" "$sources" \
  >"$build/clang-tidy.log" 2>&1 || status=$?
if grep -qE '(warning|error): ' "$build/clang-tidy.log"; then
  grep -E -A3 '(warning|error): ' "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | head -n 80
  echo "clang-tidy: findings above (all in $build/clang-tidy.log)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  tail -n 40 "$build/clang-tidy.log"
  echo "clang-tidy: failed to run" >&2
  exit 1
fi
echo "clang-tidy: clean"
