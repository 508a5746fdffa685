#!/bin/sh
# The README's picture, docs/examples.png, must show what sheetpaint paints
# today from the example tile text files (as `make demo` paints all.ppm),
# pixel for pixel, at the whole-number enlargement that `make picture` uses.
#
#   picture_test.sh SHEETPAINT SOURCE_DIR
set -eu
sheetpaint=$1
src=$2
for tool in pngtopnm ppmtoppm pamenlarge; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (Debian package netpbm): cannot check docs/examples.png"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sheetpaint" -w 8 "$work/all.ppm" \
    "$src/examples/monsters.txt" "$src/examples/objects.txt" "$src/examples/other.txt"
ppmtoppm <"$work/all.ppm" >"$work/painted.ppm"
pngtopnm "$src/docs/examples.png" | ppmtoppm >"$work/picture.ppm"

# ppmtoppm writes "P6", then "width height", then "255", a line each.
size() { sed -n 2p "$1"; }
set -- $(size "$work/painted.ppm") $(size "$work/picture.ppm")
scale=$(($3 / $1))
if [ "$scale" -lt 1 ] || [ $(($1 * scale)) -ne "$3" ] || [ $(($2 * scale)) -ne "$4" ]; then
    echo "FAIL: docs/examples.png is $3 x $4, no whole-number enlargement of the $1 x $2 sheet: run make picture"
    exit 1
fi
pamenlarge "$scale" "$work/painted.ppm" | ppmtoppm >"$work/enlarged.ppm"
if ! cmp -s "$work/enlarged.ppm" "$work/picture.ppm"; then
    echo "FAIL: docs/examples.png is not the sheet sheetpaint paints now (enlarged $scale times): run make picture"
    exit 1
fi
echo "ok: docs/examples.png is the painted sheet, enlarged $scale times"
