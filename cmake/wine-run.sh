#!/usr/bin/env bash
# Runs a Windows program under wine's 64-bit loader:
#
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]
#   wine-run.sh [--prefix DIR] --init         (only makes the prefix)
#   wine-run.sh [--prefix DIR] --server-kill  (ends the prefix's wine processes)
#
# The prefix (WINEPREFIX) is DIR, else $WINEPREFIX, else "wineprefix" in the
# current directory; it is created on first use, under a lock so that
# parallel runs share one initialisation. Wine's own diagnostics stay out of
# the program's output (WINEDEBUG=-all; the initialisation log goes to
# DIR.log). The answer is the program's exit code.
set -euo pipefail

prefix="${WINEPREFIX:-$PWD/wineprefix}"
if [[ "${1:-}" == "--prefix" ]]; then
  prefix="$2"
  shift 2
fi
if [[ $# -lt 1 ]]; then
  echo "usage: wine-run.sh [--prefix DIR] PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

# The loader: on Debian a wine64-only install has no working "wine" wrapper
# (it looks for the 32-bit side), so the 64-bit loader is called directly.
find_wine_loader() {
  local candidate
  if [[ -n "${RADUVID_WINE:-}" ]]; then
    echo "$RADUVID_WINE"
    return 0
  fi
  for candidate in "$(command -v wine64 2>/dev/null || true)" /usr/lib/wine/wine64 \
                   /usr/lib/x86_64-linux-gnu/wine/wine64 /usr/libexec/wine/wine64 \
                   /opt/wine-stable/bin/wine64; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  if command -v dpkg >/dev/null 2>&1; then
    candidate="$(dpkg -L wine64 2>/dev/null | grep -E '/wine64$' | head -n 1 || true)"
    if [[ -n "$candidate" && -x "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  fi
  # A full install (32 and 64 bits) has a working wrapper.
  candidate="$(command -v wine 2>/dev/null || true)"
  if [[ -n "$candidate" ]]; then
    echo "$candidate"
    return 0
  fi
  return 1
}

find_wineserver() {
  local dir candidate
  dir="$(dirname "$1")"
  for candidate in "$dir/wineserver" "$dir/wineserver64" \
                   "$(command -v wineserver 2>/dev/null || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

loader="$(find_wine_loader)" || { echo "wine-run.sh: no wine64 loader found (install wine64)" >&2; exit 127; }
server="$(find_wineserver "$loader" || true)"

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made,
# and no debugger when a program crashes (its exit code tells).
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=;winedbg.exe=d}"
export WINEARCH=win64
# Programs run on a console; no display is needed.
unset DISPLAY WAYLAND_DISPLAY

if [[ "$1" == "--server-kill" ]]; then
  if [[ -n "$server" && -d "$prefix" ]]; then "$server" -k || true; fi
  exit 0
fi

mkdir -p "$(dirname "$prefix")"
ready="$prefix/.raduvid-prefix-ready"
if [[ ! -f "$ready" ]]; then
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      if "$loader" wineboot.exe --init >"$prefix.log" 2>&1; then
        touch "$ready"
      fi
    fi
  ) 9>"$prefix.lock"
  if [[ ! -f "$ready" ]]; then
    echo "wine-run.sh: could not create the wine prefix $prefix (see $prefix.log)" >&2
    exit 1
  fi
fi

if [[ "$1" == "--init" ]]; then
  exit 0
fi
exec "$loader" "$@"
