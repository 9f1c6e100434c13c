#!/usr/bin/env bash
# Cross-builds the library and its tests for 64-bit Windows with mingw-w64
# and runs the whole test suite under wine:
#
#   scripts/wine-tests.sh [BUILD_DIR]      (default: build-mingw)
#
# Installs what it needs from Debian when missing (as root or through
# sudo). Every run starts with a fresh wine prefix in BUILD_DIR/wineprefix;
# wine's own diagnostics stay out of the log. Exits non-zero when the build
# or any test fails. Environment: JOBS (parallel build jobs, default 8),
# RADUVID_WINE_TIMEOUT (seconds for the test run, default 1800), RADUVID_WINE
# (the wine loader, found by itself otherwise), RADUVID_CMAKE_ARGS (more
# configure arguments, split at spaces).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-mingw}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac
jobs="${JOBS:-8}"
timeout_seconds="${RADUVID_WINE_TIMEOUT:-1800}"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# Debian packages: the cross compiler, wine's 64-bit side, the build tools
# and the sources and headers of the libraries the tests use.
need_packages() {
  local missing=()
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
  dpkg -s wine64 >/dev/null 2>&1 || missing+=(wine64)
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
  [[ -f /usr/include/nlohmann/json.hpp ]] || missing+=(nlohmann-json3-dev)
  [[ -f /usr/include/CLI/CLI.hpp ]] || missing+=(libcli11-dev)
  command -v flock >/dev/null 2>&1 || missing+=(util-linux)
  command -v timeout >/dev/null 2>&1 || missing+=(coreutils)
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  echo "== installing ${missing[*]}"
  local sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

start_all="$(now)"
need_packages

mkdir -p "$build"
echo "== cross-building into $build"
start="$(now)"
generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q 'toolchain-mingw-w64.cmake' "$build/CMakeCache.txt"; then
  echo "wine-tests.sh: $build is not a mingw-w64 build tree" >&2
  exit 2
fi
cmake -S "$root" -B "$build" "${generator[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
      -DRADUVID_BENCH=OFF ${RADUVID_CMAKE_ARGS:-} >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
cmake --build "$build" -j "$jobs"
echo "== built in $(since "$start") s"

mapfile -t executables < <(find "$build/tests" -maxdepth 2 -name '*.exe' -type f | sort)
if [[ ${#executables[@]} -eq 0 ]]; then
  echo "wine-tests.sh: no test executable in $build/tests" >&2
  exit 1
fi

prefix="$build/wineprefix"
run="$root/cmake/wine-run.sh"
server_stop() {
  # Ends the servers and services of this prefix only.
  WINEPREFIX="$prefix" "$run" --prefix "$prefix" --server-kill >/dev/null 2>&1 || true
}
trap server_stop EXIT

echo "== making a fresh wine prefix"
start="$(now)"
rm -rf "$prefix" "$prefix.log" "$prefix.lock"
"$run" --prefix "$prefix" --init
echo "== wine prefix ready in $(since "$start") s"

status=0
for exe in "${executables[@]}"; do
  echo "== running $(basename "$exe") under wine"
  start="$(now)"
  log="$build/$(basename "$exe" .exe).wine.log"
  set +e
  (cd "$(dirname "$exe")" && timeout --kill-after=30 "$timeout_seconds" "$run" --prefix "$prefix" "$exe") 2>&1 | tee "$log"
  result=${PIPESTATUS[0]}
  set -e
  echo "== $(basename "$exe"): exit code $result after $(since "$start") s (log: $log)"
  if [[ $result -ne 0 ]]; then
    status=1
  fi
done

echo "== wine run total $(since "$start_all") s"
if [[ $status -ne 0 ]]; then
  echo "== FAILED under wine"
fi
exit $status
