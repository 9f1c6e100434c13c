#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# whole suite again under ThreadSanitizer, a short run of the fuzz targets,
# the suite cross-built for Windows and run under wine, and the NUnit suite
# of the .NET surface under Mono. Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}" "${HOST_PACKAGES[@]}" \
  "${HOST_TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

passed=0
failed=0
# stage NAME COMMAND...: runs one stage and counts it; the script goes on
# after a failed stage so that every failure is reported.
stage() {
  local name="$1"
  shift
  echo "== $name"
  if "$@"; then
    echo "== $name: passed"
    passed=$((passed + 1))
  else
    echo "== $name: FAILED"
    failed=$((failed + 1))
  fi
}

# ctest_suite DIR [CMAKE OPTIONS...]: builds DIR and runs every test in it.
ctest_suite() {
  local dir="$1"
  shift
  native_build "$dir" "$@" &&
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$JOBS")
}

fuzz_short() {
  CC=clang CXX=clang++ native_build "$ROOT/build-fuzz" -DRADUVID_FUZZ=ON -DRADUVID_TESTS=OFF \
    -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF >/dev/null &&
    "$ROOT/scripts/fuzz.sh" "$ROOT/build-fuzz" -runs=20000
}

# Against the library of the native tests' build (brought up to date first);
# the tests install their own rigs, so the caller's RADUVID_SIMULATION does
# not count.
nunit_suite() {
  native_build "$ROOT/build" >/dev/null && host_build "$ROOT/build" tests &&
    (unset RADUVID_SIMULATION
     host_run "$ROOT/build" timeout 600 nunit-console -nologo -noshadow \
       -xml="$ROOT/build/host/TestResult.xml" "$ROOT/build/host/Quorvel.VorazovEzorire.Tests.dll")
}

# The demo configures the same tree without tests: switch them on again.
stage "native tests" ctest_suite "$ROOT/build" -DRADUVID_TESTS=ON -DRADUVID_BENCH=ON \
  -DRADUVID_TOOLS=ON
stage "sanitizer tests (address, undefined)" ctest_suite "$ROOT/build-asan" \
  -DRADUVID_ASAN=ON -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=OFF
# Every test, so that each threaded part is under the race detector as soon
# as it has tests; the command-line tool's runs included.
stage "thread sanitizer tests (whole suite)" ctest_suite "$ROOT/build-tsan" \
  -DRADUVID_TSAN=ON -DRADUVID_BENCH=OFF -DRADUVID_TOOLS=ON
stage "fuzz targets (short run)" fuzz_short
stage "Windows tests under wine" "$ROOT/scripts/wine-tests.sh" "$ROOT/build-mingw"
stage ".NET tests (NUnit under Mono)" nunit_suite

echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
