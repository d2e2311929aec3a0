#!/usr/bin/env bash
# The exports to other tools' formats on a generated network, side by side:
# for each format the whole orvane-import run with --export (import and
# export), cp of the file it wrote (alone, and followed by a sync of the
# copy, as the export syncs its file before the rename), and the import alone,
# with the DIMACS export (.gr) beside as the reference. Every run once per
# repetition, the order rotating; the table gives medians of the wall time
# and of the peak RSS (GNU time) and the load average around the runs. Then the
# --parallel-arcs last conversion to Matrix Market is checked against the
# same rule computed from the .gr by bench/formats-check.py.
#
#   bench/formats-compare.sh [-r REPETITIONS] [ny|west|usa]   (default: usa, 3 repetitions)
#
# The network is $ORVANE_BENCH_DATA/country-SIZE.gr (default /tmp/orvane-bench,
# as bench/compare.sh), made when missing; the outputs go to
# $ORVANE_BENCH_DATA/formats. The release build is $ORVANE_BENCH_BUILD
# (default build-release).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
REPS=3
while getopts "r:" opt; do
  case $opt in
    r) REPS=$OPTARG ;;
    *) echo "usage: $0 [-r REPETITIONS] [ny|west|usa]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SIZE=${1:-usa}
check_sizes "$SIZE"

release_build -- orvane-import orvane-gen-roads ImportDIMACS ExportDIMACS \
  ExportMatrixMarket ExportMETIS ExportEdgeList ExportGAP
PROGRAM=$BUILD/bin/orvane-import
GR=$DATA/country-$SIZE.gr
network "$SIZE"
mkdir -p "$DATA/formats"
OUT=$DATA/formats

# name, then the export's options; the cleaning the formats that hold no
# self-loop or parallel arc need, and the undirected rule METIS needs.
FORMATS=(
  "gr"
  "mtx"
  "graph --drop-self-loops --parallel-arcs last --undirected either"
  "wel"
  "wsg --drop-self-loops --parallel-arcs last"
)


rm -f "$OUT"/*.times
echo "== load before: $(load)"
for ((r = 0; r < REPS; r++)); do
  n=${#FORMATS[@]}
  for ((k = 0; k < n; k++)); do
    format=${FORMATS[$(((k + r) % n))]}
    read -r suffix options <<<"$format"
    # shellcheck disable=SC2086
    timed "$OUT/$suffix.times" "$PROGRAM" -q "$GR" --export "$OUT/$SIZE.$suffix" $options
    sync
    timed "$OUT/$suffix.cp.times" cp "$OUT/$SIZE.$suffix" "$OUT/copy.tmp"
    rm -f "$OUT/copy.tmp"
    sync
    # The export syncs its file before it renames it over the target: cp so too.
    timed "$OUT/$suffix.cpsync.times" sh -c 'cp "$1" "$2" && sync "$2"' sh "$OUT/$SIZE.$suffix" \
      "$OUT/copy.tmp"
    rm -f "$OUT/copy.tmp"
    sync
  done
  timed "$OUT/import.times" "$PROGRAM" -q "$GR"
done
echo "== load after: $(load)"

import_s=$(cut -d' ' -f1 "$OUT/import.times" | median)
import_kb=$(cut -d' ' -f2 "$OUT/import.times" | median)
printf '\n| output | MB written | import + export s | export s (minus the import) | cp s | export / cp | cp + sync s | export / (cp + sync) | peak MB | peak / import |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for format in "${FORMATS[@]}"; do
  read -r suffix _ <<<"$format"
  s=$(cut -d' ' -f1 "$OUT/$suffix.times" | median)
  kb=$(cut -d' ' -f2 "$OUT/$suffix.times" | median)
  cp_s=$(cut -d' ' -f1 "$OUT/$suffix.cp.times" | median)
  sync_s=$(cut -d' ' -f1 "$OUT/$suffix.cpsync.times" | median)
  bytes=$(stat -c %s "$OUT/$SIZE.$suffix")
  awk -v suffix="$suffix" -v b="$bytes" -v s="$s" -v i="$import_s" -v c="$cp_s" -v kb="$kb" \
    -v y="$sync_s" -v ikb="$import_kb" 'BEGIN { e = s - i
      printf "| .%s | %.0f | %.2f | %.2f | %.2f | %.2fx | %.2f | %.2fx | %.0f | %.2fx |\n",
        suffix, b / 1e6, s, e, c, e / c, y, e / y, kb / 1024, kb / ikb }'
done
printf '| import alone | | %.2f | | | | | | %.0f | |\n' "$import_s" "$(awk -v k="$import_kb" 'BEGIN { print k / 1024 }')"

# The generated network has no parallel arcs: a copy with every 97th arc given
# again at the end, one heavier, has some for the rule to choose among.
DUP=$OUT/$SIZE-parallel.gr
if [ ! -f "$DUP" ]; then
  { cat "$GR"; awk '$1 == "a" && ++k % 97 == 0 { print "a", $2, $3, $4 + 1 }' "$GR"; } >"$DUP"
fi
for gr in "$GR" "$DUP"; do
  echo
  echo "== --parallel-arcs last --export $(basename "$gr" .gr).mtx against the rule computed from the .gr"
  "$PROGRAM" -q "$gr" --parallel-arcs last --export "$OUT/last.mtx" 2>/dev/null
  /usr/bin/python3 "$ROOT/bench/formats-check.py" "$gr" "$OUT/last.mtx"
done
