#!/usr/bin/env bash
# The gallery page's size and load time: the page of every catalogue tile
# (1,300 tiles, the three tile sets' files as tests/catalogue.cpp makes
# them), and of 40,000 tiles, painted by sheetpaint and opened in headless
# Chromium (bench/gallery-load.js). Needs chromium and the browser checks'
# node modules (setup/dependencies.sh test), and a build with its tests
# (catalogue_files):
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
rm -rf "$out" && mkdir -p "$out/catalogue"

"$build/tests/catalogue_files" "$out/catalogue"
(cd "$out/catalogue" && "$build/sheetpaint" catalogue.html monsters.txt objects.txt other.txt)
python3 - "$out/t40000.txt" <<'PY'
import sys
keys = "ABCDEFGHIJKLMNOP"
with open(sys.argv[1], "w") as f:
    for i, k in enumerate(keys):
        f.write(f"{k} = ({i * 16}, {255 - i * 16}, {i * 7})\n")
    for t in range(40000):
        f.write(f"# tile {t} (tile {t})\n{{\n")
        for y in range(16):
            f.write("  " + "".join(keys[(t + x // 4 + y // 4 * 3) % 16] for x in range(16)) + "\n")
        f.write("}\n")
PY
# From inside the folder, as the catalogue's page: the page shows each
# tile's file by the name it was given.
(cd "$out" && "$build/sheetpaint" -w 40 t40000.html t40000.txt)

node "$here/gallery-load.js" "$out/catalogue/catalogue.html" "$runs"
node "$here/gallery-load.js" "$out/t40000.html" 3
