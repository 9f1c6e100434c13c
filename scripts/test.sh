#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the suite cross-built for Windows and run under wine. Exits non-zero when
# anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}"

status=0
run_suite() {
  local name="$1" dir="$2"
  shift 2
  echo "== $name"
  if native_build "$dir" "$@" && (cd "$dir" && ctest --output-on-failure -j "$JOBS"); then
    echo "== $name: passed"
  else
    echo "== $name: FAILED"
    status=1
  fi
}

run_suite "native tests" "$ROOT/build"
run_suite "sanitizer tests (address, undefined)" "$ROOT/build-asan" -DRADUVID_ASAN=ON \
  -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF

if [ -x "$ROOT/scripts/wine-tests.sh" ]; then
  echo "== Windows tests under wine"
  if "$ROOT/scripts/wine-tests.sh" "$ROOT/build-mingw"; then
    echo "== Windows tests under wine: passed"
  else
    echo "== Windows tests under wine: FAILED"
    status=1
  fi
fi

exit $status
