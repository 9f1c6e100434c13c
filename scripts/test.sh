#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded parts (HID transport, locks and threads, the simulator's report
# I/O) under ThreadSanitizer, and the suite cross-built for Windows and run
# under wine. Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}"

status=0
# The tests that run threads of the module: the HID channel, the output queue
# and thread, the input dispatcher, the lock and thread base, and the
# simulator's blocking reads.
TSAN_TESTS='^(FSWinCmdUsbHid|FSVectorHidCommands|FSThreadOutputHandler|FSThreadInputHandler|FSThreadBase|FSCriticalSection|FSTrace|FSSimFileIo|FSSimWorld)Test\.'

# run_suite NAME DIR CTEST_REGEX [CMAKE OPTIONS...]; an empty regex runs all.
run_suite() {
  local name="$1" dir="$2" regex="$3"
  shift 3
  local select=()
  if [ -n "$regex" ]; then
    select=(-R "$regex")
  fi
  echo "== $name"
  if native_build "$dir" "$@" && (cd "$dir" && ctest --output-on-failure -j "$JOBS" "${select[@]}"); then
    echo "== $name: passed"
  else
    echo "== $name: FAILED"
    status=1
  fi
}

run_suite "native tests" "$ROOT/build" ""
run_suite "sanitizer tests (address, undefined)" "$ROOT/build-asan" "" -DRADUVID_ASAN=ON \
  -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF
run_suite "thread sanitizer tests (transport, threads)" "$ROOT/build-tsan" "$TSAN_TESTS" \
  -DRADUVID_TSAN=ON -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF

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
