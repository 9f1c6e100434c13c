#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded parts (HID transport, locks and threads, device teardown, the
# simulator's report I/O) under ThreadSanitizer, the suite cross-built for
# Windows and run under wine, and the NUnit suite of the .NET surface under
# Mono, and a short run of the fuzz targets. Exits non-zero when anything
# fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}" "${HOST_PACKAGES[@]}" \
  "${HOST_TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

status=0
passed=0
failed=0
# The tests that run threads of the module: the HID channel, the output queue
# and thread, the input dispatcher, the lock and thread base, the devices
# that own them, and the simulator's blocking reads.
TSAN_TESTS='^(FSDeviceBaseCommon|FSDeviceWheel|FSDeviceAddOn|FSWinCmdUsbHid|FSVectorHidCommands|FSThreadOutputHandler|FSThreadInputHandler|FSThreadBase|FSCriticalSection|FSTrace|FSSimFileIo|FSSimWorld)Test\.'

# run_suite NAME DIR CTEST_REGEX [CMAKE OPTIONS...]; an empty regex runs all.
run_suite() {
  local name="$1" dir="$2" regex="$3"
  shift 3
  local select=()
  if [ -n "$regex" ]; then
    select=(-R "$regex")
  fi
  echo "== $name"
  if native_build "$dir" "$@" &&
     (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$JOBS" "${select[@]}"); then
    echo "== $name: passed"
    passed=$((passed + 1))
  else
    echo "== $name: FAILED"
    failed=$((failed + 1))
    status=1
  fi
}

# The demo configures the same tree without tests: switch them on again.
run_suite "native tests" "$ROOT/build" "" -DRADUVID_TESTS=ON -DRADUVID_BENCH=ON -DRADUVID_TOOLS=ON
run_suite "sanitizer tests (address, undefined)" "$ROOT/build-asan" "" -DRADUVID_ASAN=ON \
  -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF
run_suite "thread sanitizer tests (transport, threads)" "$ROOT/build-tsan" "$TSAN_TESTS" \
  -DRADUVID_TSAN=ON -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF

# The fuzz targets, briefly, on their seed inputs: they must build and stay
# clean. Longer runs: scripts/fuzz.sh.
echo "== fuzz targets (short run)"
if CC=clang CXX=clang++ native_build "$ROOT/build-fuzz" -DRADUVID_FUZZ=ON -DRADUVID_TESTS=OFF \
     -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF >/dev/null &&
   "$ROOT/scripts/fuzz.sh" "$ROOT/build-fuzz" -runs=20000; then
  echo "== fuzz targets (short run): passed"
  passed=$((passed + 1))
else
  echo "== fuzz targets (short run): FAILED"
  failed=$((failed + 1))
  status=1
fi

if [ -x "$ROOT/scripts/wine-tests.sh" ]; then
  echo "== Windows tests under wine"
  if "$ROOT/scripts/wine-tests.sh" "$ROOT/build-mingw"; then
    echo "== Windows tests under wine: passed"
    passed=$((passed + 1))
  else
    echo "== Windows tests under wine: FAILED"
    failed=$((failed + 1))
    status=1
  fi
fi

# Against the library of the native tests' build (brought up to date
# first); the tests install their own rigs, so the caller's
# RADUVID_SIMULATION does not count.
echo "== .NET tests (NUnit under Mono)"
if native_build "$ROOT/build" >/dev/null && host_build "$ROOT/build" tests &&
   (unset RADUVID_SIMULATION
    host_run "$ROOT/build" timeout 600 nunit-console -nologo -noshadow \
      -xml="$ROOT/build/host/TestResult.xml" "$ROOT/build/host/Quorvel.VorazovEzorire.Tests.dll"); then
  echo "== .NET tests (NUnit under Mono): passed"
  passed=$((passed + 1))
else
  echo "== .NET tests (NUnit under Mono): FAILED"
  failed=$((failed + 1))
  status=1
fi

echo "suites: $passed passed, $failed failed"

exit $status
