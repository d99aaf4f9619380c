#!/usr/bin/env bash
# Every program answers --help and --version on standard output with exit 0, also without a
# display (the desktop programs answer before Qt starts).
# Usage: help_and_version.sh <bin folder> <version>
set -uo pipefail
bin="$1"
version="$2"
failed=0
for program in talvex2 talvex2-unpack talvex2-view talvex2-export; do
    [ -x "$bin/$program" ] || continue
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --version 2>&1)"
    [ $? -eq 0 ] && [ "$answer" = "$program $version" ] || { echo "FAIL: $program --version: $answer"; failed=1; }
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --help 2>/dev/null)"
    [ $? -eq 0 ] && grep -q "Использование: $program" <<<"$answer" || { echo "FAIL: $program --help: $answer"; failed=1; }
done
exit $failed
