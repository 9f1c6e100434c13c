#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build on a copy of its seed inputs.
# Usage: scripts/fuzz.sh BUILD_DIR [LIBFUZZER OPTIONS...]
#   e.g. scripts/fuzz.sh build-fuzz -max_total_time=300
# Build: CC=clang CXX=clang++ cmake -S . -B build-fuzz -DRADUVID_FUZZ=ON
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift
[ $# -gt 0 ] || set -- -max_total_time=60

declare -A corpus=([FSRigFuzz]=rig [FSRegistryFormatFuzz]=registry-file
                   [FSDeviceIdentificationFuzz]=device-ids)
work="$build/fuzz-work"
status=0
for target in "${!corpus[@]}"; do
  mkdir -p "$work/${corpus[$target]}"
  cp -n "$ROOT/fuzz/corpus/${corpus[$target]}/"* "$work/${corpus[$target]}/"
  if (cd "$work" && "$build/$target" -max_len=4096 "$@" "${corpus[$target]}" \
        >"$target.log" 2>&1); then
    echo "$target: clean ($(grep -o 'Done [0-9]* runs' "$work/$target.log"))"
  else
    echo "$target: FAILED (see $work/$target.log)"
    tail -n 30 "$work/$target.log"
    status=1
  fi
done
exit $status
