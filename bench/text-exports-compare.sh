#!/usr/bin/env bash
# The text exports (.gr, .mtx, .wel) of a generated network to a file, side
# by side with cp of the file written, alone and followed by a sync of the
# copy (the export syncs its file before it renames it over the target, so
# cp + sync is the like-for-like copy), and with the import alone; with -o,
# another build's orvane-import runs each export beside (the "before" side).
# Every run once per repetition, the order rotating; the table gives medians
# of the wall time and the peak RSS (GNU time), and the load average is
# printed before every repetition.
#
#   bench/text-exports-compare.sh [-r REPETITIONS] [-o OTHER_BUILD] [ny|west|usa]
#
# The network is $ORVANE_BENCH_DATA/country-SIZE.gr (default /tmp/orvane-bench,
# as bench/compare.sh), made when missing; the outputs go to
# $ORVANE_BENCH_DATA/text-exports. The release build is $ORVANE_BENCH_BUILD
# (default build-release).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
REPS=5
OTHER=
while getopts "r:o:" opt; do
  case $opt in
    r) REPS=$OPTARG ;;
    o) OTHER=$OPTARG ;;
    *) echo "usage: $0 [-r REPETITIONS] [-o OTHER_BUILD] [ny|west|usa]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SIZE=${1:-usa}
check_sizes "$SIZE"

release_build -- orvane-import orvane-gen-roads ImportDIMACS ExportDIMACS \
  ExportMatrixMarket ExportEdgeList
GR=$DATA/country-$SIZE.gr
OUT=$DATA/text-exports
network "$SIZE"
mkdir -p "$OUT"
SIDES=("now:$BUILD/bin/orvane-import")
[ -n "$OTHER" ] && SIDES+=("other:$OTHER/bin/orvane-import")
SUFFIXES=(gr mtx wel)


# The runs of one repetition, rotated by its number: every export of every
# side to a new file (the old one removed first, untimed) and over the file
# of the run before (the rename frees the old file's blocks: on this disk
# about 0.4 s for 1.3 GB); cp to a new file, and cp + sync to a new file and
# over an existing copy (cp truncates it, which frees the same blocks); the
# import alone.
RUNS=()
for suffix in "${SUFFIXES[@]}"; do
  for side in "${SIDES[@]}"; do RUNS+=("new ${side%%:*} $suffix" "over ${side%%:*} $suffix"); done
  RUNS+=("cp - $suffix" "cpsync - $suffix" "cpsyncover - $suffix")
done
for side in "${SIDES[@]}"; do RUNS+=("import ${side%%:*} -"); done

program() {
  local side
  for side in "${SIDES[@]}"; do [ "${side%%:*}" = "$1" ] && echo "${side#*:}"; done
}

rm -f "$OUT"/*.times
# The files cp copies exist before the first repetition.
for suffix in "${SUFFIXES[@]}"; do
  "$(program now)" -q "$GR" --export "$OUT/$SIZE.$suffix"
done
sync
for ((r = 0; r < REPS; r++)); do
  echo "== repetition $((r + 1)), load $(load)"
  n=${#RUNS[@]}
  for ((k = 0; k < n; k++)); do
    read -r what side suffix <<<"${RUNS[$(((k + r) % n))]}"
    file=$OUT/$SIZE.$suffix
    case $what in
      new)
        rm -f "$file"
        sync
        timed "$OUT/$suffix.$side.new.times" "$(program "$side")" -q "$GR" --export "$file"
        ;;
      over) timed "$OUT/$suffix.$side.over.times" "$(program "$side")" -q "$GR" --export "$file" ;;
      cp) timed "$OUT/$suffix.cp.times" cp "$file" "$OUT/copy.tmp" ;;
      cpsync) timed "$OUT/$suffix.cpsync.times" sh -c 'cp "$1" "$2" && sync "$2"' sh \
        "$file" "$OUT/copy.tmp" ;;
      cpsyncover)
        cp "$file" "$OUT/copy.tmp"
        sync
        timed "$OUT/$suffix.cpsyncover.times" sh -c 'cp "$1" "$2" && sync "$2"' sh \
          "$file" "$OUT/copy.tmp"
        ;;
      import) timed "$OUT/import.$side.times" "$(program "$side")" -q "$GR" ;;
    esac
    rm -f "$OUT/copy.tmp"
    sync
  done
done
echo "== load after: $(load)"

col() { cut -d' ' -f"$2" "$1" | median; }
import_kb=$(col "$OUT/import.now.times" 2)
printf '\n"new": to a file that does not exist; "over": replacing the file of the run before.\n'
printf '\n| output | build | MB | to | whole run s | export s (minus the import) | cp s | cp + sync s | export / cp | export / (cp + sync) | peak MB | peak / import |\n'
printf '|---|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for suffix in "${SUFFIXES[@]}"; do
  cp_s=$(col "$OUT/$suffix.cp.times" 1)
  bytes=$(stat -c %s "$OUT/$SIZE.$suffix")
  for side in "${SIDES[@]}"; do
    side=${side%%:*}
    i=$(col "$OUT/import.$side.times" 1)
    for to in new over; do
      [ "$to" = new ] && y=$(col "$OUT/$suffix.cpsync.times" 1) || y=$(col "$OUT/$suffix.cpsyncover.times" 1)
      s=$(col "$OUT/$suffix.$side.$to.times" 1)
      kb=$(col "$OUT/$suffix.$side.$to.times" 2)
      awk -v suffix="$suffix" -v side="$side" -v to="$to" -v b="$bytes" -v s="$s" -v i="$i" \
        -v c="$cp_s" -v y="$y" -v kb="$kb" -v ikb="$import_kb" 'BEGIN { e = s - i
        printf "| .%s | %s | %.0f | %s | %.2f | %.2f | %.2f | %.2f | %.2fx | %.2fx | %.0f | %.2fx |\n",
          suffix, side, b / 1e6, to, s, e, c, y, e / c, e / y, kb / 1024, kb / ikb }'
    done
  done
done
for side in "${SIDES[@]}"; do
  side=${side%%:*}
  printf '| import alone | %s | | | %.2f | | | | | | %.0f | |\n' "$side" \
    "$(col "$OUT/import.$side.times" 1)" \
    "$(awk -v k="$(col "$OUT/import.$side.times" 2)" 'BEGIN { print k / 1024 }')"
done
