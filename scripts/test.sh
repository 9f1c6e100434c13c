#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite,
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, the
# suite cross-built for Windows and run under wine, and the NUnit suite of
# the .NET surface under Mono. Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/install-deps.sh" "${NATIVE_PACKAGES[@]}" "${HOST_PACKAGES[@]}" \
  "${HOST_TEST_PACKAGES[@]}"

status=0
run_suite() {
  local name="$1" dir="$2"
  shift 2
  echo "== $name"
  if native_build "$dir" "$@" &&
     (cd "$dir" && ctest --output-on-failure --no-tests=error -j "$JOBS"); then
    echo "== $name: passed"
  else
    echo "== $name: FAILED"
    status=1
  fi
}

# The demo configures the same tree without tests: switch them on again.
run_suite "native tests" "$ROOT/build" -DRADUVID_TESTS=ON -DRADUVID_BENCH=ON -DRADUVID_TOOLS=ON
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

# Against the library of the native tests' build (brought up to date
# first); the tests install their own rigs, so the caller's
# RADUVID_SIMULATION does not count.
echo "== .NET tests (NUnit under Mono)"
if native_build "$ROOT/build" >/dev/null && host_build "$ROOT/build" tests &&
   (unset RADUVID_SIMULATION
    host_run "$ROOT/build" timeout 600 nunit-console -nologo -noshadow \
      -xml="$ROOT/build/host/TestResult.xml" "$ROOT/build/host/Quorvel.VorazovEzorire.Tests.dll"); then
  echo "== .NET tests (NUnit under Mono): passed"
else
  echo "== .NET tests (NUnit under Mono): FAILED"
  status=1
fi

exit $status
