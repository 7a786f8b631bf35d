#!/usr/bin/env bash
# What the CI runs of the fuzzers: each harness replays the committed
# regression files and its whole corpus, then fuzzes on for the rest of a
# few seconds. It catches a change that breaks on inputs found before; the
# search for new ones is fuzz/run.sh's, for minutes or hours a harness.
#   fuzz/check.sh [build folder, default build-fuzz] [seconds each, default 12]
set -euo pipefail
exec "$(dirname "$0")/run.sh" "${1:-build-fuzz}" "${2:-12}"
