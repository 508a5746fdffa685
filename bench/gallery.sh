#!/usr/bin/env bash
# The gallery page's size and times: the page of every catalogue tile
# (1,300 tiles, the three tile sets' files as tests/catalogue.cpp makes
# them), and of 40,000 tiles (gen.py's 16-colour art, as c16.txt, one tile
# in a hundred named "cave spider"), painted by sheetpaint with -w 20 and
# opened in headless Chromium in a 1400 x 1000 window (bench/gallery-load.js),
# searched for a tile far down and for the name a hundredth of the tiles
# hold. The page's bytes are set against those of the sheet's PNG and the
# names. Needs chromium and the browser checks' node modules
# (setup/dependencies.sh test), python3, and a build with its tests
# (catalogue_files). The pages go to a folder on tmpfs where there is one.
#
#   bash bench/gallery.sh [BUILD_DIR] [RUNS]    (default build, 9 runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-9}
for program in sheetpaint tests/catalogue_files; do
  [ -x "$build/$program" ] || { echo "bench: $build/$program is not built (run make)" >&2; exit 2; }
done
out=$build/bench/gallery
[ -d /dev/shm ] && [ -w /dev/shm ] && out=/dev/shm/tiles-bench-gallery-$$
rm -rf "$out" && mkdir -p "$out/catalogue"
trap '[ "$out" = "$build/bench/gallery" ] || rm -rf "$out"' EXIT

"$build/tests/catalogue_files" "$out/catalogue"
(cd "$out/catalogue" && "$build/sheetpaint" catalogue.html monsters.txt objects.txt other.txt)
python3 "$here/gen.py" 40000 16 20 "$out/gen" >/dev/null
python3 - "$out/gen/tiles.txt" "$out/c16.txt" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read()
named = lambda m: b"# tile %s (%s)" % (m[1], b"cave spider" if int(m[1]) % 100 == 37 else b"unknown")
open(sys.argv[2], "wb").write(re.sub(rb"# tile (\d+) \(unknown\)", named, text))
PY
rm -rf "$out/gen"
# From inside the folder, as the catalogue's page: the page shows each
# tile's file by the name it was given.
(cd "$out" && "$build/sheetpaint" -w 20 c16.html c16.txt && "$build/sheetpaint" -w 20 c16.png c16.txt)

node "$here/gallery-load.js" "$out/catalogue/catalogue.html" "$runs" "objects.txt 3" "wall"
node "$here/gallery-load.js" "$out/c16.html" "$runs" "c16.txt 39999" "cave spider"
page=$(stat -c %s "$out/c16.html")
png=$(stat -c %s "$out/c16.png")
names=$(grep -o '^# tile [0-9]* (.*)' "$out/c16.txt" | sed 's/^# tile [0-9]* (\(.*\))$/\1/' | tr -d '\n' | wc -c)
echo "c16.html: $page bytes; the sheet's PNG $png bytes + the names $names bytes:" \
     "$(python3 -c "print(f'{$page / ($png + $names):.3f}')") x"
