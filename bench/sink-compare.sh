#!/usr/bin/env bash
# The byte sink beside the formats' command-line tools on the same file:
# orvane-bench-sink on all cores (median of -r runs), then gzip -6, zstd -3,
# xz -6 -T0 and bzip2 -9 once each, timed (and their peak memory taken) by
# GNU time. The sink's peak memory leaves out the input it maps.
# usage: bench/sink-compare.sh [-r N] FILE   (ORVANE_BENCH_BUILD: default build-release)
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs=3
if [ "${1:-}" = "-r" ]; then
  runs=$2
  shift 2
fi
file=${1:?usage: sink-compare.sh [-r N] FILE}
bench=$BUILD/bench/orvane-bench-sink
[ -x "$bench" ] || { echo "$0: $bench is missing: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "$0: GNU time is missing (apt-get install time)" >&2; exit 1; }
for format in gz zst xz bz2; do
  for _ in $(seq "$runs"); do
    "$bench" "$file" "$format" | tail -n 1
  done | sort -t'|' -k3 -g | sed -n "$(( (runs + 1) / 2 ))p"
done
size=$(stat -c %s "$file")
times=$(mktemp)
trap 'rm -f "$times"' EXIT
for tool in "gzip -6" "zstd -3 -T1" "xz -6 -T0" "bzip2 -9"; do
  out=$(/usr/bin/time -f "%e %M" -o "$times" sh -c "$tool -c < '$file' | wc -c")
  read -r t rss < "$times"
  echo "$tool|$size|$out|$t|$rss" | awk -F"|" '{ printf "| `%s` | %.3f | %.0f | %.1f | %.3f | %.0f |\n", $1, $4, $2 / 1e6 / $4, $3 / 1e6, $3 / $2, $5 * 1024 / 1e6 }'
done
