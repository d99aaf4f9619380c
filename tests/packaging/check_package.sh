#!/usr/bin/env bash
# The two Debian packages as an office installs them, both extracted into one temporary root:
# - talvex2-unpack depends on no Qt (its control fields, and ldd of every program it holds);
#   talvex2 depends on it and holds the desktop programs;
# - every program is built hardened: PIE, full RELRO (BIND_NOW), stack protector, fortified calls;
# - every program runs from the root: talvex2-unpack unpacks the demo's sample packages (7-Zip and
#   RAR through the private archiver) and keeps its files in the per-user folders, also as root;
#   talvex2-export exports an unpacked file, talvex2-view draws it, talvex2 answers;
# - no desktop entry names a RAR type, and each is named after the AppStream id.
# Usage: check_package.sh <talvex2-unpack.deb> <talvex2.deb> <folder of make_sample_packages and make_sample_archives>
set -euo pipefail
unpack_package="$1"
desktop_package="$2"
makers="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Packages and their dependencies.
[ "$(dpkg-deb -f "$unpack_package" Package)" = talvex2-unpack ] || fail "$unpack_package is not talvex2-unpack"
[ "$(dpkg-deb -f "$desktop_package" Package)" = talvex2 ] || fail "$desktop_package is not talvex2"
unpack_depends="$(dpkg-deb -f "$unpack_package" Depends)"
if grep -qiE 'qt|libgl|canberra' <<<"$unpack_depends"; then fail "talvex2-unpack depends on a desktop library: $unpack_depends"; fi
grep -qE "(^|, )talvex2-unpack \(= $(dpkg-deb -f "$unpack_package" Version)\)" <<<"$(dpkg-deb -f "$desktop_package" Depends)" ||
    fail "talvex2 does not depend on this talvex2-unpack: $(dpkg-deb -f "$desktop_package" Depends)"
[ -n "$(dpkg-deb -f "$unpack_package" Homepage)" ] || fail "talvex2-unpack has no Homepage"

dpkg-deb -x "$unpack_package" "$root"
dpkg-deb -x "$desktop_package" "$root"
unpack_files="$(dpkg-deb -c "$unpack_package" | awk '{print $6}')"
desktop_files="$(dpkg-deb -c "$desktop_package" | awk '{print $6}')"
for program in talvex2-unpack talvex2-export; do
    grep -qx "./usr/bin/$program" <<<"$unpack_files" || fail "$program is not in talvex2-unpack"
done
for program in talvex2 talvex2-view; do
    grep -qx "./usr/bin/$program" <<<"$desktop_files" || fail "$program is not in talvex2"
done

# The programs of talvex2-unpack load no Qt library, and every library they need is found.
elf_files() { find "$root/usr" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | sort; }
for program in $(grep -E '^\./usr/(bin|lib/talvex2)/.' <<<"$unpack_files"); do
    libraries="$(ldd "$root/${program#./}")"
    if grep -qiE 'libQt|libGL|libcanberra' <<<"$libraries"; then fail "$program loads a desktop library"; fi
    if grep -q 'not found' <<<"$libraries"; then fail "$program lacks a library: $libraries"; fi
done

# Hardening, read from the programs themselves.
fortified=0
for program in $(elf_files); do
    name="${program#$root}"
    header="$(readelf -h "$program")"
    dynamic="$(readelf -d "$program")"
    segments="$(readelf -lW "$program")"
    symbols="$(readelf --dyn-syms -W "$program")"
    grep -qE 'Type: +DYN' <<<"$header" && grep -q 'PIE' <<<"$dynamic" || fail "$name is not position-independent"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no RELRO segment"
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic" || fail "$name is not linked with BIND_NOW"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    # _FORTIFY_SOURCE turns every printf-family call into its _chk form, whatever the buffer; a
    # program that makes no such call may have no call that needs checking (read into a vector).
    if ! grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" && grep -qE ' (v?(f|s|sn|d)?printf|syslog)(@|$)' <<<"$symbols"; then
        fail "$name calls printf-family functions unchecked (no _FORTIFY_SOURCE)"
    fi
    grep -qE ' __[a-z_]+_chk(@|$)' <<<"$symbols" && fortified=$((fortified + 1))
done
[ "$fortified" -gt 0 ] || fail "no program calls a fortified function (_FORTIFY_SOURCE)"

# Desktop entries: named after the AppStream id, and no RAR type.
metainfo="$root/usr/share/metainfo/com.morvane.talvex2.metainfo.xml"
launchable="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
[ -f "$root/usr/share/applications/$launchable" ] || fail "the metainfo launches $launchable, which is not installed"
for entry in "$root"/usr/share/applications/*.desktop; do
    [[ "$(basename "$entry")" == com.morvane.talvex2*.desktop ]] || fail "$(basename "$entry") is not named after the AppStream id"
    if grep -qi '^MimeType=.*rar' "$entry"; then fail "$(basename "$entry") names a RAR type"; fi
done
[ ! -e "$root/usr/bin/7za" ] || fail "the archiver is on the PATH"
unit="$root/usr/lib/systemd/user/talvex2-unpack.service"
started="$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")"
case "$started" in
    /*) [ -x "$root$started" ] || fail "the user unit starts $started, which the package does not hold" ;;
    *) [ -x "$root/usr/bin/$started" ] || fail "the user unit starts $started, which is not in /usr/bin" ;;
esac

# talvex2-unpack on the demo's sample packages, as a user without any XDG variable.
"$makers/make_sample_packages" "$work/input" >/dev/null
"$makers/make_sample_archives" "$work/input" >/dev/null
for kind in zreg 7z_reg compr_rt rar; do
    find "$work/input" -name "*.$kind" | grep -q . || fail "the sample has no .$kind package"
done
as_user() { env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$work/home" "$@"; }
as_user "$root/usr/bin/talvex2-unpack" --from "$work/input" --to "$work/data" >"$work/report" 2>"$work/progress" ||
    fail "talvex2-unpack ended with $?: $(cat "$work/report" "$work/progress")"
[ "$(find "$work/data" -type f | wc -l)" -gt 0 ] || fail "nothing was unpacked"
[ -s "$work/home/.local/state/talvex2/TemporaryFileData.bin" ] || fail "the registry is not in the per-user state folder"
[ -d "$work/home/.cache/talvex2/temp.dir.tmp" ] || fail "the work folder is not in the per-user cache folder"
[ -z "$(find "$root/usr/bin" -mindepth 1 ! -name 'talvex2*')" ] || fail "state written beside the program"

# The other programs on an unpacked file.
well_file="$(find "$work/data" -name '*.realtim' | sort | head -1)"
as_user "$root/usr/bin/talvex2-export" --format csv "$well_file" -o "$work/export.csv" 2>"$work/export-errors" ||
    fail "talvex2-export ended with $?: $(cat "$work/export-errors")"
[ "$(wc -l <"$work/export.csv")" -gt 2 ] || fail "talvex2-export wrote no records"
as_user QT_QPA_PLATFORM=offscreen "$root/usr/bin/talvex2-view" --screenshot "$work/view.png" "$well_file" 2>"$work/view-errors" ||
    fail "talvex2-view ended with $?: $(cat "$work/view-errors")"
[ -s "$work/view.png" ] || fail "talvex2-view drew nothing"
for program in talvex2 talvex2-view; do
    as_user "$root/usr/bin/$program" --version | grep -q "^$program " || fail "$program does not answer --version"
done

echo "package check: $(find "$work/data" -type f | wc -l) files unpacked from $(find "$work/input" -type f | wc -l) packages; $(elf_files | wc -l) programs hardened, $fortified with fortified calls"
exit $failed
