#!/usr/bin/env bash
# Builds the SDK and runs its main job: on the built-in simulated rig unless
# a rig file is given (scripts/demo.sh [RIG.json]) or RADUVID_DEMO_HARDWARE=1.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}"
native_build "$ROOT/build" -DRADUVID_TESTS=OFF -DRADUVID_BENCH=OFF

cli="$ROOT/build/raduvid-cli"
if [ $# -ge 1 ]; then
  exec "$cli" --rig "$1" list
elif [ "${RADUVID_DEMO_HARDWARE:-0}" = 1 ]; then
  exec "$cli" list
else
  exec "$cli" --sim list
fi
