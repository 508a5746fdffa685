#!/bin/sh
# Checks a tree that the programs were installed into with prefix /usr:
# `make install DESTDIR=ROOT PREFIX=/usr`, `cmake --install` with DESTDIR,
# or a Debian package unpacked with `dpkg-deb -x`.
#
#   check_installed.sh ROOT SOURCE_DIR [stripped]
#
# The tree must hold the four programs, the five manual pages, the
# copyright file and the changelog, and nothing else: the pages and the
# changelog as in docs/ and packaging/, compressed with gzip -9n as Debian
# wants them. The installed programs must work on their own: cutting the
# example GIF sheets gives the example tile text files byte for byte, and
# painting gives the sheets the GIFs were made from, comparing finds
# a changed pixel, and merging takes a change of each side. With `stripped`, the
# programs must have no symbol table and no debugging information left
# (`make install-strip`, the Debian package).
set -eu
root=$1
src=$2
stripped=${3:-}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected='usr/bin/sheetcut
usr/bin/sheetpaint
usr/bin/tilediff
usr/bin/tilemerge
usr/share/doc/tilesheets/changelog.gz
usr/share/doc/tilesheets/copyright
usr/share/man/man1/sheetcut.1.gz
usr/share/man/man1/sheetpaint.1.gz
usr/share/man/man1/tilediff.1.gz
usr/share/man/man1/tilemerge.1.gz
usr/share/man/man5/tiletext.5.gz'
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files:" >&2
    echo "$actual" >&2
    fail "$root does not hold exactly the four programs, five pages, copyright and changelog"
fi
# gzipped INSTALLED SOURCE: INSTALLED is SOURCE compressed with gzip -9n,
# its header naming no file and no time (flags and time stamp zero) and
# saying the most compression (byte 8 is 2).
gzipped() {
    gzip -dc "$root/$1" | cmp -s - "$src/$2" || fail "$root/$1 does not unpack to $2"
    header=$(od -An -tx1 -N9 "$root/$1" | tr -d ' \n')
    [ "$header" = 1f8b08000000000002 ] ||
        fail "$root/$1 is not compressed with gzip -9n (header $header)"
}
for page in man1/sheetcut.1 man1/sheetpaint.1 man1/tilediff.1 man1/tilemerge.1 man5/tiletext.5; do
    gzipped "usr/share/man/$page.gz" "docs/${page#*/}"
done
gzipped usr/share/doc/tilesheets/changelog.gz packaging/changelog
cmp -s "$root/usr/share/doc/tilesheets/copyright" "$src/packaging/copyright" ||
    fail "$root/usr/share/doc/tilesheets/copyright differs from packaging/copyright"
for program in sheetcut sheetpaint tilediff tilemerge; do
    [ -x "$root/usr/bin/$program" ] || fail "$root/usr/bin/$program is not executable"
    if [ "$stripped" = stripped ]; then
        sections=$(readelf -S -W "$root/usr/bin/$program") ||
            fail "readelf cannot read $root/usr/bin/$program"
        case $sections in
        *.symtab* | *.debug_*) fail "$root/usr/bin/$program is not stripped" ;;
        esac
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sheetcut=$root/usr/bin/sheetcut
sheetpaint=$root/usr/bin/sheetpaint
tilediff=$root/usr/bin/tilediff
tilemerge=$root/usr/bin/tilemerge

# sheetcut without arguments, in a folder of sheets, from outside the tree.
cp "$src"/examples/*.gif "$work/"
(cd "$work" && "$sheetcut") || fail "installed sheetcut failed on the example sheets"
for set in monsters objects other; do
    cmp -s "$work/$set.txt" "$src/examples/$set.txt" ||
        fail "installed sheetcut: $set.txt differs from examples/$set.txt"
done

# One tile in a strip of 20: 320 x 16 pixels behind a 15-byte header.
"$sheetpaint" "$work/diamond.ppm" "$src/tests/data/diamond.txt" ||
    fail "installed sheetpaint failed on tests/data/diamond.txt"
[ "$(head -n 1 "$work/diamond.ppm")" = "P6 320 016 255" ] ||
    fail "installed sheetpaint: header '$(head -n 1 "$work/diamond.ppm")', expected 'P6 320 016 255'"
[ "$(wc -c <"$work/diamond.ppm")" -eq 15375 ] ||
    fail "installed sheetpaint: diamond.ppm has $(wc -c <"$work/diamond.ppm") bytes, expected 15375"

# The example GIFs hold exactly what sheetpaint paints from the example
# text files, filler included.
if command -v giftopnm >/dev/null && command -v ppmtoppm >/dev/null; then
    for set in monsters objects other; do
        "$sheetpaint" "$work/$set.ppm" "$src/examples/$set.txt" ||
            fail "installed sheetpaint failed on examples/$set.txt"
        ppmtoppm <"$work/$set.ppm" >"$work/$set.painted.ppm"
        giftopnm "$src/examples/$set.gif" 2>/dev/null | ppmtoppm >"$work/$set.decoded.ppm"
        cmp -s "$work/$set.painted.ppm" "$work/$set.decoded.ppm" ||
            fail "installed sheetpaint: examples/$set.txt does not paint the pixels of examples/$set.gif"
    done
else
    echo "note: giftopnm (netpbm) is missing: installed sheetpaint checked on one tile only"
fi

# A file compared with itself has no difference; with one pixel of its
# first tile in another colour, that tile and the summary.
"$tilediff" "$src/examples/monsters.txt" "$work/monsters.txt" >"$work/same.out" ||
    fail "installed tilediff: examples/monsters.txt differs from its own cut"
sed '19s/^  ./  B/' "$src/examples/monsters.txt" >"$work/changed.txt"
status=0
"$tilediff" "$src/examples/monsters.txt" "$work/changed.txt" >"$work/changed.out" || status=$?
[ "$status" -eq 1 ] || fail "installed tilediff: exit status $status for a changed pixel, expected 1"
[ "$(head -n 1 "$work/changed.out")" = "changed 0 (giant ant): 1 pixel" ] ||
    fail "installed tilediff: '$(head -n 1 "$work/changed.out")', expected 'changed 0 (giant ant): 1 pixel'"

# One pixel changed on each side of the example file, in different
# tiles: the merge takes both, and compares with the base as both changes.
sed '38s/^  ./  B/' "$src/examples/monsters.txt" >"$work/theirs.txt"
cp "$work/changed.txt" "$work/ours.txt"
"$tilemerge" "$src/examples/monsters.txt" "$work/ours.txt" "$work/theirs.txt" ||
    fail "installed tilemerge: exit status $? for changes in different tiles, expected 0"
status=0
"$tilediff" "$src/examples/monsters.txt" "$work/ours.txt" >"$work/merged.out" || status=$?
[ "$status" -eq 1 ] && [ "$(tail -n 1 "$work/merged.out")" = "2 changed, 0 added, 0 removed: 10 tiles before, 10 after" ] ||
    fail "installed tilemerge: the merge compares with the base as '$(tail -n 1 "$work/merged.out")'"

# man finds the pages where they were installed.
if command -v man >/dev/null; then
    for page in "1 sheetcut" "1 sheetpaint" "1 tilediff" "1 tilemerge" "5 tiletext"; do
        set -- $page
        found=$(MANPATH="$root/usr/share/man" man -w "$1" "$2" 2>/dev/null) || true
        [ "$found" = "$root/usr/share/man/man$1/$2.$1.gz" ] ||
            fail "man -w $1 $2 found '$found' under $root/usr/share/man"
    done
fi
echo "ok: $root holds working sheetcut, sheetpaint, tilediff and tilemerge and their pages"
