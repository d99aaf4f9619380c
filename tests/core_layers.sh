#!/bin/sh
# The layers of the core include only their own headers and those of the layers they link, in the
# order of the top-level CMakeLists.txt; each front end includes only its own headers and the core's,
# never another front end's. Every folder sees the whole source tree on its include path, so only this
# check keeps a header from reaching up or across. Prints each include that does, and each folder of
# sources that has no place below; fails if any. Tests, benchmarks and fuzz targets may include all.
cd "$(dirname "$0")/.." || exit 2
found=0
placed=" "

# A folder, then the folders whose headers it may include. A header named in angle brackets counts
# when its folder is one of ours (<sys/stat.h> is not).
layer() {
    placed="$placed$1 "
    for file in "$1"/*.h "$1"/*.cpp; do
        [ -f "$file" ] || continue
        for folder in $(sed -n -e 's/^#include *"\(.*\)\/[^/"]*".*/\1/p' \
                               -e 's/^#include *<\(.*\)\/[^/>]*>.*/<\1/p' "$file"); do
            case "$folder" in
            "<"*) folder=${folder#<} && [ -d "$folder" ] || continue ;;
            esac
            case " $* " in
            *" $folder "*) ;;
            *) echo "$file includes a header of $folder" && found=1 ;;
            esac
        done
    done
}

# The core, lowest layer first.
layer library/io
layer library library/io
layer codecs/wave
layer codecs/old_records
layer codecs/dll library library/io
layer codecs/rzip codecs/old_records codecs/dll library library/io
layer realtime library library/io
layer realtime/compressed realtime codecs/wave library library/io
layer pipeline codecs/rzip codecs/old_records codecs/dll codecs/wave realtime/compressed realtime library library/io
layer export realtime/compressed codecs/wave realtime library library/io
core="export pipeline codecs/rzip codecs/old_records codecs/dll codecs/wave realtime/compressed realtime library library/io"

# The front ends, each on the core alone: talvex2-unpack, talvex2-export, the viewer (its model plain
# C++ on the realtime layers; Qt's translations from the controls), the desktop program with its own
# controls (Qt Widgets alone), the archiver.
layer cli cli $core
layer export/program export/program $core
layer viewer/model viewer/model realtime/compressed codecs/wave realtime library library/io
layer viewer viewer viewer/model components $core
layer components components
layer app app components $core
layer app/screenshots app components $core
layer tools/7za tools/7za library library/io

for folder in $(find . -mindepth 1 \( -name '.*' -o -name 'build*' -o -name tests -o -name bench -o -name fuzz \) -prune \
                    -o \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||; s|/[^/]*$||' | sort -u); do
    case "$placed" in
    *" $folder "*) ;;
    *) echo "$folder has no place among the layers" && found=1 ;;
    esac
done
exit $found
