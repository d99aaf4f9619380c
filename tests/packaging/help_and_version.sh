#!/usr/bin/env bash
# Every program answers --help and --version on standard output with exit 0, also without a
# display (the desktop programs answer before Qt starts), and its --help names the same per-user
# folders for its files as its manual page does.
# Usage: help_and_version.sh <bin folder> <version> <folder of the manual pages>
set -uo pipefail
bin="$1"
version="$2"
manual_pages="$3"
failed=0

# The folders "$XDG_..._HOME/talvex2/" and "~/.../talvex2/" a text names, one a line, sorted.
own_folders() { grep -oE '(~|\$XDG_[A-Z_]+)(/[^/ ),]+)*/talvex2/' | sort -u; }

for program in talvex2 talvex2-unpack talvex2-view talvex2-export; do
    [ -x "$bin/$program" ] || continue
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --version 2>&1)"
    [ $? -eq 0 ] && [ "$answer" = "$program $version" ] || { echo "FAIL: $program --version: $answer"; failed=1; }
    answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" --help 2>/dev/null)"
    [ $? -eq 0 ] && grep -q "Использование: $program" <<<"$answer" || { echo "FAIL: $program --help: $answer"; failed=1; }
    page="$manual_pages/$program.1"
    [ -f "$page" ] || { echo "FAIL: $program has no manual page"; failed=1; continue; }
    from_help="$(own_folders <<<"$answer")"
    from_page="$(sed 's/\\-/-/g' "$page" | own_folders)"
    [ "$from_help" = "$from_page" ] || {
        printf 'FAIL: %s: --help names the folders\n%s\nits manual page\n%s\n' "$program" "$from_help" "$from_page"
        failed=1
    }
done
exit $failed
