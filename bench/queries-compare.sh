#!/usr/bin/env bash
# The shortest-path plug-in against LEMON's Dijkstra on the same graph and
# query files, side by side (the programs of a round run at the same time,
# so that both see the same load), on the generated USA-size network:
#   1. one source, one thread: orvane-import against LEMON's binary and bucket heaps;
#   2. 15 sources on 15 threads against one source on one (the plug-in alone);
#   3. 100 pairs pair by pair on one thread against LEMON stopped at the
#      target (bucket heap), and 1000 pairs on every core.
# The figures are the searches' own times: the .res file's t (and the wall
# time of all the searches in its comment) and the baseline's "seconds",
# neither counting the graph's reading or the arc table. Medians of the rounds.
#
#   bench/queries-compare.sh [-r ROUNDS]     (default 3)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ROUNDS=3
while getopts "r:" opt; do
  case $opt in
    r) ROUNDS=$OPTARG ;;
    *) echo "usage: $0 [-r ROUNDS]" >&2; exit 2 ;;
  esac
done
"$ROOT/scripts/install-packages" bench

ORVANE_JOBS=${ORVANE_JOBS:-6} release_build -- orvane-import ImportDIMACS ShortestPaths orvane-gen-roads
BASE=$BUILD/bench-baseline
mkdir -p "$BASE"
c++ -O3 -DNDEBUG -std=c++17 "$ROOT/bench/baseline/LemonShortestPaths.cpp" \
  -o "$BASE/lemon-shortest-paths" -llemon
network usa
G=$DATA/country-usa.gr
IMPORT=$BUILD/bin/orvane-import
LEMON=$BASE/lemon-shortest-paths
Q=$DATA/queries
mkdir -p "$Q"
"$IMPORT" -q "$G" --make-queries "$Q/one.ss" --count 1 --seed 1
"$IMPORT" -q "$G" --make-queries "$Q/fifteen.ss" --count 15 --seed 1
"$IMPORT" -q "$G" --make-queries "$Q/hundred.p2p" --count 100 --seed 2
"$IMPORT" -q "$G" --make-queries "$Q/thousand.p2p" --count 1000 --seed 1
echo "== machine: $(machine), load $(load)"

ours() { # ours NAME THREADS QUERIES: the mean search time in ms and the searches' wall ms
  "$IMPORT" -q --threads "$2" "$G" --queries "$3" --answers "$Q/$1.chk" --timings "$Q/$1.res"
}
theirs() { # theirs NAME HEAP QUERIES
  "$LEMON" --heap "$2" "$G" "$3" "$Q/$1.chk" >"$Q/$1.out"
}
mean() { sed -n 's/^t //p' "$Q/$1.res"; }
wall() { sed -n 's/.*searched in \([0-9.]*\) ms.*/\1/p' "$Q/$1.res"; }
lemonMs() { awk '{print $6 * 1000}' "$Q/$1.out"; }

declare -A figures
for ((r = 1; r <= ROUNDS; r++)); do
  echo "== round $r of $ROUNDS (load $(load))"
  ours one 1 "$Q/one.ss" & theirs one-bin bin "$Q/one.ss" & theirs one-bucket bucket "$Q/one.ss" &
  wait
  figures[one]+="$(mean one) "
  figures[one-bin]+="$(lemonMs one-bin) "
  figures[one-bucket]+="$(lemonMs one-bucket) "
  for f in one-bin one-bucket; do "$IMPORT" -q --compare-answers "$Q/one.chk" "$Q/$f.chk"; done
  ours fifteen 15 "$Q/fifteen.ss"
  ours one-again 1 "$Q/one.ss"
  figures[fifteen]+="$(wall fifteen) "
  figures[one-again]+="$(wall one-again) "
  ours hundred 1 "$Q/hundred.p2p" & theirs hundred-bucket bucket "$Q/hundred.p2p" &
  wait
  "$IMPORT" -q --compare-answers "$Q/hundred.chk" "$Q/hundred-bucket.chk"
  figures[hundred]+="$(wall hundred) "
  figures[hundred-bucket]+="$(lemonMs hundred-bucket) "
  ours thousand 15 "$Q/thousand.p2p"
  figures[thousand]+="$(wall thousand) "
done
row() { printf '| %s | %s |\n' "$1" "$(tr ' ' '\n' <<<"${figures[$2]}" | grep . | median)"; }
echo
echo "| run (ms, median of $ROUNDS) | ms |"
echo "|---|---:|"
row "one source, plug-in, 1 thread (mean search)" one
row "one source, LEMON binary heap" one-bin
row "one source, LEMON bucket heap" one-bucket
row "one source, plug-in, searches' wall time" one-again
row "15 sources, plug-in, 15 threads, searches' wall time" fifteen
row "100 pairs, plug-in, 1 thread, searches' wall time" hundred
row "100 pairs, LEMON bucket heap stopped at the target" hundred-bucket
row "1000 pairs, plug-in, 15 threads, searches' wall time" thousand
