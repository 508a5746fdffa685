#!/usr/bin/env bash
# Benchmarks of sheetcut and sheetpaint against netpbm's giftopnm and
# xpmtoppm, giflib's gif2rgb and stb_image (bench_stbgif, built where
# libstb-dev is installed), tilediff on two versions of a 40,000-tile
# and of a 200,000-tile file, tilemerge on three 40,000-tile versions,
# then the micro-benchmarks: `make bench`, or
#
#   bash bench/run.sh [BUILD_DIR]     (default build; the tools already built)
#
# Everything it makes goes to BUILD_DIR/bench. The outside tools are
# checked first, so that a missing one stops the run before anything is
# timed rather than half-way.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}

missing=()
for tool in pamtogif giftopnm xpmtoppm pnmtopng pngtopnm; do
  command -v "$tool" >/dev/null || { missing+=(netpbm); break; }
done
command -v gif2rgb >/dev/null || missing+=(giflib-tools)
command -v hyperfine >/dev/null || missing+=(hyperfine)
# GNU time's -v report holds the peak memory; a shell's time keyword has none.
/usr/bin/time -v "$BASH" -c : >/dev/null 2>&1 || missing+=(time)
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || true)
[ -n "$python" ] || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: missing Debian packages: ${missing[*]}" >&2
  echo "bench: install them with: apt-get install ${missing[*]}" >&2
  exit 2
fi
for tool in sheetcut sheetpaint; do
  [ -x "$build/$tool" ] || { echo "bench: $build/$tool is not built (run make)" >&2; exit 2; }
done

"$python" "$here/bench.py" "$build"

echo
if [ -x "$build/tilediff" ]; then
  "$python" "$here/tilediff.py" "$build"
else
  echo "bench: $build/tilediff is not built (run make); its timings skipped"
fi

echo
if [ -x "$build/tilemerge" ] && [ -x "$build/tilediff" ]; then
  "$python" "$here/tilemerge.py" "$build"
else
  echo "bench: $build/tilemerge or $build/tilediff is not built (run make); tilemerge's timings skipped"
fi

echo
if command -v node >/dev/null && [ -d "$here/../tests/browser/node_modules" ]; then
  bash "$here/gallery.sh" "$build" || echo "bench: the gallery page's timings failed"
else
  echo "bench: node or the browser checks' node modules are missing (setup/dependencies.sh test); the gallery page's timings skipped"
fi

echo
if [ -x "$build/bench_micro" ]; then
  echo "micro-benchmarks ($build/bench_micro)"
  "$build/bench_micro" --benchmark_counters_tabular=true
else
  echo "bench: $build/bench_micro not built: Google Benchmark (Debian package libbenchmark-dev) is missing; micro-benchmarks skipped"
fi
