#!/usr/bin/env bash
# Two builds of orvane-import side by side on the USA-size network: the
# imports (shortest-path pair and min-cost file, on every core and on one
# thread), the compressed pairs (BGZF, pzstd) and the exports, each run of the
# one build followed by the same run of the other, the order swapping every
# round. The table gives medians of the wall time and of the peak RSS (GNU
# time) and the ratio new/old; the load average is printed before and after.
#
#   bench/builds-compare.sh [-r ROUNDS] OLD_BUILD NEW_BUILD   (default 5 rounds)
#
# Each build folder holds bin/orvane-import and its plug-ins (a release
# build). The data is $ORVANE_BENCH_DATA (default /tmp/orvane-bench):
# usa.gr, usa.co, usa.min, and the compressed pairs usa.gr.gz + usa.co.gz
# (BGZF) and usa.gr.zst + usa.co.zst (pzstd); a case whose files are missing
# is skipped. Outputs go to a temporary folder, removed at the end.
set -euo pipefail
ROUNDS=5
while getopts "r:" opt; do
  case $opt in
    r) ROUNDS=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS] OLD_BUILD NEW_BUILD" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
  echo "usage: $0 [-r ROUNDS] OLD_BUILD NEW_BUILD" >&2
  exit 2
fi
OLD=$1/bin/orvane-import
NEW=$2/bin/orvane-import
for p in "$OLD" "$NEW"; do
  [ -x "$p" ] || { echo "$0: no program $p" >&2; exit 2; }
done
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# name | files that must be there | the options after the program
CASES=(
  "sp, all cores|usa.gr usa.co|-q $DATA/usa.gr -c $DATA/usa.co"
  "sp, one thread|usa.gr usa.co|-q --threads 1 $DATA/usa.gr -c $DATA/usa.co"
  "min, all cores|usa.min|-q $DATA/usa.min"
  "min, one thread|usa.min|-q --threads 1 $DATA/usa.min"
  "BGZF pair|usa.gr.gz usa.co.gz|-q $DATA/usa.gr.gz -c $DATA/usa.co.gz"
  "pzstd pair|usa.gr.zst usa.co.zst|-q $DATA/usa.gr.zst -c $DATA/usa.co.zst"
  "export .gr|usa.gr|-q $DATA/usa.gr --export $WORK/out.gr"
  "export .min|usa.min|-q $DATA/usa.min --export $WORK/out.min"
  "export .mtx|usa.gr|-q $DATA/usa.gr --export $WORK/out.mtx"
  "export .wsg|usa.gr|-q $DATA/usa.gr --drop-self-loops --parallel-arcs last --export $WORK/out.wsg"
  "export .graph|usa.gr|-q $DATA/usa.gr --drop-self-loops --parallel-arcs last --undirected either --export $WORK/out.graph"
)

have() {
  local f
  for f in $1; do [ -f "$DATA/$f" ] || return 1; done
}


echo "== load before: $(load)"
for ((r = 0; r < ROUNDS; r++)); do
  for ((k = 0; k < ${#CASES[@]}; k++)); do
    IFS='|' read -r _ files options <<<"${CASES[$k]}"
    have "$files" || continue
    if ((r % 2 == 0)); then order="old new"; else order="new old"; fi
    for side in $order; do
      program=$OLD
      [ "$side" = new ] && program=$NEW
      # shellcheck disable=SC2086
      timed "$WORK/$k.$side" "$program" $options
      rm -f "$WORK"/out.*
    done
  done
done
echo "== load after: $(load)"

echo
echo "| case | old, s | new, s | new/old | old peak, MB | new peak, MB |"
echo "|---|---:|---:|---:|---:|---:|"
for ((k = 0; k < ${#CASES[@]}; k++)); do
  IFS='|' read -r name files _ <<<"${CASES[$k]}"
  if ! have "$files"; then
    echo "| $name | skipped: no $files in $DATA | | | | |"
    continue
  fi
  to=$(cut -d' ' -f1 "$WORK/$k.old" | median)
  tn=$(cut -d' ' -f1 "$WORK/$k.new" | median)
  mo=$(cut -d' ' -f2 "$WORK/$k.old" | median)
  mn=$(cut -d' ' -f2 "$WORK/$k.new" | median)
  awk -v n="$name" -v to="$to" -v tn="$tn" -v mo="$mo" -v mn="$mn" 'BEGIN {
    printf "| %s | %.2f | %.2f | %.2f | %.0f | %.0f |\n", n, to, tn, (to > 0 ? tn / to : 1), mo / 1024, mn / 1024 }'
done
