#!/bin/sh
# The layers of the core include only their own headers and those of the layers they link, in the
# order of the top-level CMakeLists.txt. Every layer sees the whole source tree on its include path,
# so only this check keeps a header from reaching up. Prints each include that does; fails if any.
cd "$(dirname "$0")/.." || exit 2
found=0

# A layer's folder, then the folders whose headers it may include.
layer() {
    for file in "$1"/*.h "$1"/*.cpp; do
        [ -f "$file" ] || continue
        for folder in $(sed -n 's/^#include *"\(.*\)\/[^/"]*".*/\1/p' "$file"); do
            case " $* " in
            *" $folder "*) ;;
            *) echo "$file includes a header of $folder" && found=1 ;;
            esac
        done
    done
}

layer library/io
layer library library/io
layer codecs/wave
layer codecs/old_records
layer codecs/dll library library/io
layer codecs/rzip codecs/old_records codecs/dll library library/io
layer realtime library library/io
layer realtime/compressed realtime codecs/wave library library/io
layer pipeline codecs/rzip codecs/old_records codecs/dll codecs/wave realtime/compressed realtime library library/io
exit $found
