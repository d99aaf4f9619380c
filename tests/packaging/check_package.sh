#!/usr/bin/env bash
# The Debian package as an office installs it: extracted into a temporary root, its talvex2-unpack
# unpacks the demo's sample packages (7-Zip and RAR through the private archiver) into a temporary
# data folder and keeps its state in the per-user data folder, also as root.
# Usage: check_package.sh <package.deb> <folder of make_sample_packages and make_sample_archives>
set -euo pipefail
package="$1"
makers="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

dpkg-deb -x "$package" "$work/root"
"$makers/make_sample_packages" "$work/input" >/dev/null
"$makers/make_sample_archives" "$work/input" >/dev/null

failed=0
fail() { echo "FAIL: $*"; failed=1; }
HOME="$work/home" XDG_DATA_HOME="" "$work/root/usr/bin/talvex2-unpack" \
    --from "$work/input" --to "$work/data" >"$work/report" 2>"$work/progress" || fail "talvex2-unpack ended with $?: $(cat "$work/report" "$work/progress")"
for kind in zreg 7z_reg compr_rt rar; do
    find "$work/input" -name "*.$kind" | grep -q . || fail "the sample has no .$kind package"
done
[ "$(find "$work/data" -type f | wc -l)" -gt 0 ] || fail "nothing was unpacked"
state="$work/home/.local/share/Talvex2"
[ -s "$state/TemporaryFileData.bin" ] || fail "the registry is not in the per-user data folder"
[ -z "$(find "$work/root/usr/bin" -mindepth 1 ! -name 'talvex2*')" ] || fail "state written beside the program"
[ ! -e "$work/root/usr/bin/7za" ] || fail "the archiver is on the PATH"
echo "package check: $(find "$work/data" -type f | wc -l) files unpacked from $(find "$work/input" -type f | wc -l) packages"
exit $failed
