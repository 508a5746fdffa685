#!/usr/bin/env bash
# Replays the kept corpus through the fuzz targets, then fuzzes each for
# a while, and reports executions, coverage and findings. Exits non-zero
# when anything was found.
#
#   fuzz/run.sh BUILD_DIR SECONDS
set -uo pipefail
build=${1:?build directory}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0

for target in sheetcut:gif:4096 sheetcut_png:png:8192 sheetpaint:text:16384 tilediff:diff:32768; do
  IFS=: read -r name kind max_len <<<"$target"
  fuzzer="$build/fuzz/fuzz_$name"
  work="$build/corpus-$kind"      # grows run by run; not kept in the tree
  findings="$build/findings-$kind"
  mkdir -p "$work" "$findings"

  # Every input kept in the tree: the seeds and each one that ever found
  # a fault.
  if ! "$fuzzer" -runs=0 -malloc_limit_mb=256 "$here/corpus/$kind" "$here/crashers/$kind" \
      >"$build/replay-$kind.log" 2>&1; then
    echo "$name: replaying the kept corpus found a fault (see $build/replay-$kind.log)"
    status=1
  fi

  # One allocation past the tools' memory budget (256 MiB) is a finding;
  # the sanitizers' own memory is why the whole may take more.
  "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$here/corpus/$kind" \
    >"$build/fuzz-$kind.log" 2>&1
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$build/fuzz-$kind.log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$build/fuzz-$kind.log" | tail -n 1)
  found=$(find "$findings" -type f | wc -l)
  echo "$name: ${runs:-0} executions in ${seconds} s, ${coverage:-cov: ? ft: ?} (edges, features), $found findings"
  if [ "$found" -gt 0 ]; then
    find "$findings" -type f | sed 's/^/  /'
    status=1
  fi
done
exit $status
