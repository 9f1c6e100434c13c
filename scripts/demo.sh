#!/usr/bin/env bash
# Builds the SDK and runs its main job through the .NET surface: a C# program
# connects to a wheel base, prints its product id and steering wheel model,
# and releases it.
#
#   scripts/demo.sh               on the built-in simulated rig
#   scripts/demo.sh RIG.json      on the simulated rig of a rig file
#   scripts/demo.sh --hardware    on the Raduvid devices of this machine
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

args=()
case "${1:-}" in
  "")
    export RADUVID_SIMULATION=default ;;
  --hardware)
    unset RADUVID_SIMULATION ;;
  -h | --help)
    sed -n '2,9s/^# \{0,1\}//p' "$0"
    exit 0 ;;
  -*)
    echo "demo.sh: unknown option $1 (see --help)" >&2
    exit 2 ;;
  *)
    if [ ! -f "$1" ]; then
      echo "demo.sh: no rig file $1" >&2
      exit 2
    fi
    unset RADUVID_SIMULATION
    args=(--rig "$1") ;;
esac

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}" "${HOST_PACKAGES[@]}"
native_build "$ROOT/build" -DRADUVID_TESTS=OFF -DRADUVID_BENCH=OFF
host_build "$ROOT/build"

host_run "$ROOT/build" mono "$ROOT/build/host/raduvid-demo.exe" "${args[@]}"
