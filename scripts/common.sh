# Shared by the scripts: the packages the native build needs and the build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

NATIVE_PACKAGES=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev
                 libbenchmark-dev libcli11-dev nlohmann-json3-dev)

# The fuzz targets: clang with libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# native_build DIR [CMAKE OPTIONS...]: configures and builds the native tree.
native_build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null &&
    cmake --build "$dir" -j "$JOBS"
}

# The .NET surface: Mono's C# compiler and runtime; NUnit for its tests.
HOST_PACKAGES=(mono-mcs)
HOST_TEST_PACKAGES=(nunit-console libnunit-cil-dev)

# host_build BUILD_DIR [tests]: builds the assembly Quorvel.VorazovEzorire
# and the demo program (and with "tests" the NUnit test assembly) into
# BUILD_DIR/host, beside a copy of the native library of BUILD_DIR, where
# Mono looks for it first.
host_build() {
  local build="$1" out="$1/host"
  local mcs=(mcs -warnaserror+ -warn:4 -debug)
  mkdir -p "$out" || return
  cp -f "$build/libraduvid.so" "$out/" || return
  "${mcs[@]}" -target:library -out:"$out/Quorvel.VorazovEzorire.dll" "$ROOT"/host/*.cs || return
  "${mcs[@]}" -target:exe -r:"$out/Quorvel.VorazovEzorire.dll" -out:"$out/raduvid-demo.exe" \
    "$ROOT"/host/demo/*.cs || return
  if [ "${2:-}" = tests ]; then
    "${mcs[@]}" -target:library -pkg:nunit -r:"$out/Quorvel.VorazovEzorire.dll" \
      -out:"$out/Quorvel.VorazovEzorire.Tests.dll" "$ROOT"/tests/host/*.cs || return
  fi
}

# host_run BUILD_DIR COMMAND...: runs a Mono program with the native library
# of BUILD_DIR on the loader's path.
host_run() {
  local build="$1"
  shift
  LD_LIBRARY_PATH="$build/host${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@"
}
