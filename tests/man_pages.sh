#!/bin/sh
# Checks the manual pages in docs/.
#
#   man_pages.sh render SOURCE_DIR    every page formats without a warning
#   man_pages.sh messages SOURCE_DIR  every message the programs can print
#                                     is listed in a page and in the
#                                     README's table
#
# A message is found in the sources as the string literal of a call that
# writes to standard error, or that returns it as a failure or a warning. Its fixed parts (split at conversions such as %d
# and at \n, \t) must all appear in the formatted page of its program:
# sheetcut.1 for sheetcut/ and the library's reading side (the GIF and PNG
# readers, the cutter and the update), sheetpaint.1 for sheetpaint/ and the
# writing side (the encoders, the painter and what it writes beside a
# sheet), tilediff.1 for tilediff/, tilemerge.1 for tilemerge/, sheetcut.1
# or sheetpaint.1 for the rest of the library in tilelib/, which tilediff
# reaches only in part; and every one in the README.
set -eu
mode=$1
src=$2
docs=$src/docs
pages="$docs/sheetcut.1 $docs/sheetpaint.1 $docs/tilediff.1 $docs/tilemerge.1 $docs/tiletext.5"

fail=0

render() {
    if ! command -v groff >/dev/null; then
        echo "SKIP: groff is not installed (Debian package groff-base)"
        exit 77
    fi
    for page in $pages; do
        out=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        if [ -n "$out" ]; then
            echo "FAIL: groff warns about $page:"
            echo "$out"
            fail=1
        fi
        # man(1) formats with its own settings and preprocessors; a page
        # must pass there too, as that is how users will read it.
        if command -v man >/dev/null; then
            out=$(LC_ALL=C MANWIDTH=80 man --warnings -P cat -l "$page" 2>&1 >/dev/null)
            if [ -n "$out" ]; then
                echo "FAIL: man warns about $page:"
                echo "$out"
                fail=1
            fi
        fi
    done
}

# The page as plain text on one line, blanks squeezed, so that a message
# that the formatter broke over two lines is still found.
flat_text() {
    groff -man -Tascii -P-cbu -rLL=500n -rHY=0 "$@" 2>/dev/null | tr -s ' \t\n' '   '
}

# The messages of the C++ sources given, one fixed part a line.
message_parts() {
    grep -ohE '(fputs\("([^"\\]|\\.)*", stderr|fprintf\(stderr, "([^"\\]|\\.)*"|(panic|failure|vfailure|warnf?)\("([^"\\]|\\.)*"|problem\([a-z0-9_ -]+, "([^"\\]|\\.)*"|usage_message\[\] = "([^"\\]|\\.)*"|name = "([^"\\]|\\.)*")' "$@" |
        sed -E 's/^[^"]*"//; s/"[^"]*$//' |
        sed -E 's/%[-+ #0-9.*]*(hh|ll|[hlzjt])?[a-z]|\\[nt]/\n/g' |
        sed -E 's/^ +//; s/ +$//; s/  +/ /g' |
        grep -E '[^ ]{3}' | LC_ALL=C sort -u || true
}

# check_messages WHERE TEXT SOURCE...: the messages of the sources are all
# in TEXT, the formatted WHERE.
check_messages() {
    where=$1
    text=$2
    shift 2
    count=0
    parts=$(message_parts "$@")
    # Split the list at line ends only: parts have blanks of their own.
    set -f
    old_ifs=$IFS
    IFS='
'
    for part in $parts; do
        count=$((count + 1))
        case "$text" in
        *"$part"*) ;;
        *)
            echo "FAIL: \"$part\", part of a message, is not in $where"
            fail=1
            ;;
        esac
    done
    IFS=$old_ifs
    set +f
    if [ "$count" -eq 0 ]; then
        echo "FAIL: found no messages for $where: has the way they are written changed?"
        fail=1
    fi
}

messages() {
    if ! command -v groff >/dev/null; then
        echo "SKIP: groff is not installed (Debian package groff-base)"
        exit 77
    fi
    lib=$src/tilelib
    reading="$lib/codec/gif/gifread.cpp $lib/codec/gif/lzw.cpp $lib/codec/png/pngread.cpp
        $lib/sheet/sheetread.cpp $lib/sheet/update.cpp"
    writing="$lib/codec/gif/gifwrite.cpp $lib/codec/png/pngwrite.cpp $lib/codec/ppm/*.cpp
        $lib/sheet/sheetwrite.cpp $lib/sheet/colourcollect.cpp $lib/sheet/palettefile.cpp
        $lib/sheet/lookalikes.cpp $lib/sheet/tileset.cpp $lib/sheet/maptext.cpp $lib/html/gallery.cpp"
    # shellcheck disable=SC2086 # the lists are split into their files
    check_messages docs/sheetcut.1 "$(flat_text "$docs/sheetcut.1")" "$src"/sheetcut/*.cpp $reading
    # shellcheck disable=SC2086
    check_messages docs/sheetpaint.1 "$(flat_text "$docs/sheetpaint.1")" "$src"/sheetpaint/*.cpp $writing
    check_messages docs/tilediff.1 "$(flat_text "$docs/tilediff.1")" "$src"/tilediff/*.cpp
    check_messages docs/tilemerge.1 "$(flat_text "$docs/tilemerge.1")" "$src"/tilemerge/*.cpp
    check_messages "docs/sheetcut.1 or docs/sheetpaint.1" \
        "$(flat_text "$docs/sheetcut.1") $(flat_text "$docs/sheetpaint.1")" \
        "$lib"/core/*.cpp "$lib"/io/*.cpp "$lib"/text/*.cpp "$lib"/catalogue/*.cpp "$lib"/html/htmlpage.cpp
    check_messages "the README" "$(tr -d '`' <"$src/README.md" | tr -s ' \t\n' '   ')" \
        "$src"/sheetcut/*.cpp "$src"/sheetpaint/*.cpp "$src"/tilediff/*.cpp "$src"/tilemerge/*.cpp \
        "$lib"/*/*.cpp "$lib"/codec/*/*.cpp
}

case $mode in
render) render ;;
messages) messages ;;
*)
    echo "usage: man_pages.sh render|messages SOURCE_DIR" >&2
    exit 2
    ;;
esac
if [ "$fail" -ne 0 ]; then
    exit 1
fi
echo "ok"
