#!/usr/bin/env bash
# The desktop entries and the AppStream metainfo validate, shared-mime-info itself maps every
# package and realtime extension to a type that the right desktop entry handles, and no entry claims
# a type that is not ours.
# Usage: desktop_integration.sh <packaging folder>
set -euo pipefail
packaging="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for entry in "$packaging"/*.desktop; do
    desktop-file-validate "$entry" || fail "$entry does not validate"
done
appstreamcli validate --no-net "$packaging/talvex2.metainfo.xml" || fail "metainfo does not validate"

# The MIME database that update-mime-database builds from our file, as the desktop reads it.
mkdir -p "$work/mime/packages"
cp "$packaging/talvex2-mime.xml" "$work/mime/packages/talvex2.xml"
XDG_DATA_DIRS="$work" update-mime-database "$work/mime"

# extension, desktop entry that handles it
handlers=(
    "zreg com.morvane.talvex2.desktop" "7z_reg com.morvane.talvex2.desktop"
    "compr_rt com.morvane.talvex2.desktop"
    "realtim com.morvane.talvex2.view.desktop" "realdep com.morvane.talvex2.view.desktop"
    "reallag com.morvane.talvex2.view.desktop" "rtm com.morvane.talvex2.view.desktop"
)
for pair in "${handlers[@]}"; do
    read -r extension entry <<<"$pair"
    type="$(awk -F: -v glob="*.$extension" '$3 == glob { print $2 }' "$work/mime/globs2")"
    [ -n "$type" ] || { fail "*.$extension has no MIME type"; continue; }
    grep -q "^MimeType=.*$type;" "$packaging/$entry" || fail "$entry does not handle $type (*.$extension)"
done

# Our entries name only the types our MIME file defines: a foreign type (RAR, 7-Zip) would make
# the desktop offer us for every such archive and put a line of ours into /etc/mailcap.
for entry in "$packaging"/*.desktop; do
    types="$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n')"
    while read -r type; do
        [ -z "$type" ] && continue
        grep -q "<mime-type type=\"$type\">" "$packaging/talvex2-mime.xml" ||
            fail "$(basename "$entry") names the foreign type $type"
    done <<<"$types"
    if grep -qi '^MimeType=.*rar' "$entry"; then fail "$(basename "$entry") names a RAR type"; fi
done

exit $failed
