#!/usr/bin/env bash
# Runs each fuzz harness of a fuzz build folder, one after the other: first
# over the committed regression files, then for a while over its corpus
# (made by make_corpus.py on the first run, grown by the fuzzer after). The
# long runs, by hand; the CI runs fuzz/check.sh, the same for a few seconds.
#   fuzz/run.sh [build folder, default build-fuzz] [seconds each, default 600]
# Ends with the harness's status at the first finding, whose input libFuzzer
# writes into the build folder as crash-*, leak-*, oom-* or timeout-*.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-build-fuzz}" && pwd)"
seconds="${2:-600}"
corpus="$build/corpus"
regressions="$root/tests/data/regressions"

if [ ! -d "$corpus" ] || [ ! -d "$corpus/pnm" ] || [ ! -d "$corpus/thin" ]; then
  /usr/bin/python3 "$root/fuzz/make_corpus.py" "$corpus"
fi

replay() {  # harness, file patterns
  local harness="$1"
  shift
  local files=()
  for pattern in "$@"; do
    for file in "$regressions"/$pattern; do
      [ -f "$file" ] && [ "${file##*/}" != README.md ] && files+=("$file")
    done
  done
  if [ ${#files[@]} -gt 0 ]; then
    "$build/fuzz/${harness}_fuzzer" "${files[@]}" >"$build/${harness}-replay.log" 2>&1 ||
      { tail -n 40 "$build/${harness}-replay.log"; return 1; }
  fi
}

for harness in bmp jpeg cimg png tiff pnm thin; do
  case "$harness" in
    bmp) replay bmp '*.bmp' ;;
    jpeg) replay jpeg '*.jpg' ;;
    cimg) replay cimg '*' ;;
    png) replay png '*.png' ;;
    tiff) replay tiff '*.tif' ;;
    pnm) replay pnm '*.p[bgp]m' ;;
    thin) replay thin 'thin-*' ;;
  esac
  log="$build/${harness}-fuzz.log"
  echo "${harness}_fuzzer: ${seconds} s over $corpus/$harness"
  if ! "$build/fuzz/${harness}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/${harness}-" "$corpus/$harness" >"$log" 2>&1; then
    tail -n 60 "$log"
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
done
