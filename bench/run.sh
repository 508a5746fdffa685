#!/usr/bin/env bash
# Benchmarks of the four tools against the tools a user would reach for
# instead, each row with the target set for it, then tilediff on two
# versions of a 40,000-tile and of a 200,000-tile file, tilemerge on three
# 40,000-tile versions, the gallery page in Chromium, the cost of
# replacing an output, and the micro-benchmarks: `make bench`, or
#
#   bash bench/run.sh [BUILD_DIR]     (default build; the tools already built)
#
# Everything it keeps goes to BUILD_DIR/bench; the timed commands read and
# write on tmpfs. BENCH_QUICK=1 is a quick run (one round a row, no
# instruction counts), BENCH_COUNTS=0 leaves the counts out, BENCH_LARGE=1
# adds the 200,000-tile sheets (see bench/bench.py); BENCH_PARTS picks the
# parts to run, of "tools tilediff tilemerge gallery replace micro" (all by
# default). The outside tools are checked first, so that a missing one
# stops the run before anything is timed rather than half-way.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
parts=" ${BENCH_PARTS:-tools tilediff tilemerge gallery replace micro} "
want() { [[ $parts == *" $1 "* ]]; }

# Each part's figures hang on what else the machine was doing.
mark() {
  echo "== $1: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
}
# Whether part $1 is wanted; if so, a blank line and its heading $2 begin it.
section() {
  want "$1" || return 1
  echo
  mark "$2"
}
# A part that fails (a build without a feature that part needs, say) is
# reported and the run goes on to the next; the run then fails at the end.
failed=()
part() {
  local name=$1
  shift
  "$@" || { echo "bench: $name failed (exit $?); going on"; failed+=("$name"); }
}

missing=()
for tool in pamtogif giftopnm xpmtoppm pnmtopng pngtopnm pngtopam pamtopng; do
  command -v "$tool" >/dev/null || { missing+=(netpbm); break; }
done
command -v gif2rgb >/dev/null || missing+=(giflib-tools)
command -v hyperfine >/dev/null || missing+=(hyperfine)
# The instruction counts, unless left out.
if [ "${BENCH_COUNTS:-$([ "${BENCH_QUICK:-}" = 1 ] && echo 0 || echo 1)}" != 0 ]; then
  command -v valgrind >/dev/null || missing+=(valgrind)
fi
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

mark "start ($build)"

if section tools "sheetcut, sheetpaint and start-up (bench/bench.py)"; then
  part bench.py "$python" "$here/bench.py" "$build"
fi

if section tilediff "tilediff (bench/tilediff.py)"; then
  if [ -x "$build/tilediff" ]; then
    part tilediff.py "$python" "$here/tilediff.py" "$build"
  else
    echo "bench: $build/tilediff is not built (run make); its timings skipped"
  fi
fi

if section tilemerge "tilemerge (bench/tilemerge.py)"; then
  if [ -x "$build/tilemerge" ] && [ -x "$build/tilediff" ]; then
    part tilemerge.py "$python" "$here/tilemerge.py" "$build"
  else
    echo "bench: $build/tilemerge or $build/tilediff is not built (run make); tilemerge's timings skipped"
  fi
fi

if section gallery "the gallery page (bench/gallery.sh)"; then
  if ! command -v chromium >/dev/null || ! command -v node >/dev/null; then
    echo "bench: chromium or node is missing (setup/dependencies.sh test); the gallery's timings skipped"
  elif [ ! -e "$here/../tests/browser/node_modules/puppeteer-core/package.json" ]; then
    echo "bench: the browser checks' node modules are missing (setup/dependencies.sh test); the gallery's timings skipped"
  elif [ ! -x "$build/tests/catalogue_files" ]; then
    echo "bench: $build/tests/catalogue_files is not built (a build with its tests); the gallery's timings skipped"
  else
    part gallery.sh bash "$here/gallery.sh" "$build"
  fi
fi

if section replace "replacing an output (bench/replace.py)"; then
  part replace.py "$python" "$here/replace.py" "$build"
fi

if section micro "micro-benchmarks"; then
  if [ -x "$build/bench_micro" ]; then
    echo "micro-benchmarks ($build/bench_micro)"
    part bench_micro "$build/bench_micro" --benchmark_counters_tabular=true
  else
    echo "bench: $build/bench_micro not built: Google Benchmark (Debian package libbenchmark-dev) is missing; micro-benchmarks skipped"
  fi
fi

echo
mark end
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
