# shellcheck shell=bash
# What the benchmark scripts share, sourced by each (bash): where the clone,
# the data and the release build are, the sizes of the generated networks,
# the build of the targets a script runs, the network made when missing, the
# machine's line, and a timed run with its median.
#
#   ROOT   the top of the clone
#   DATA   $ORVANE_BENCH_DATA, default /tmp/orvane-bench: the networks,
#          country-SIZE.gr and .co (their other files beside them)
#   BUILD  $ORVANE_BENCH_BUILD, default build-release in the clone

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DATA=${ORVANE_BENCH_DATA:-/tmp/orvane-bench}
BUILD=${ORVANE_BENCH_BUILD:-$ROOT/build-release}

# check_sizes SIZE...: exits 2 on a size that is not ny, west or usa.
check_sizes() {
  local s
  for s in "$@"; do
    case $s in ny | west | usa) ;; *) echo "$0: unknown size $s" >&2; exit 2 ;; esac
  done
}

# release_build [CMAKE_OPTION...] -- TARGET...: configures $BUILD as a
# release build and builds the targets, on $ORVANE_JOBS jobs (default every
# processor).
release_build() {
  local options=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  shift
  echo "== release build in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build "$BUILD" -j "${ORVANE_JOBS:-$(nproc)}" --target "$@" >/dev/null
}

# network SIZE: $DATA/country-SIZE.gr and .co, generated (seed 1) when either
# is missing or empty.
network() {
  mkdir -p "$DATA"
  if [ ! -s "$DATA/country-$1.gr" ] || [ ! -s "$DATA/country-$1.co" ]; then
    echo "== generating the $1 instance in $DATA"
    "$BUILD/bin/orvane-gen-roads" --preset "$1" --seed 1 -o "$DATA/country-$1"
  fi
}

# machine: "Model, N cores, M GiB RAM", for the line each report starts with.
machine() {
  echo "$(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores," \
    "$(free -g | awk '/^Mem:/ {print $2}') GiB RAM"
}

# load: the load averages of 1, 5 and 15 minutes.
load() { cut -d' ' -f1-3 /proc/loadavg; }

# timed FILE COMMAND...: one run of COMMAND, its output dropped; appends
# "seconds peakKB" (GNU time) to FILE, or stops the script with its error.
timed() {
  local into=$1
  shift
  /usr/bin/time -f "%e %M" -o "$into.one" "$@" >/dev/null 2>"$into.err" || {
    echo "failed: $* ($(head -c 300 "$into.err"))" >&2
    exit 1
  }
  cat "$into.one" >>"$into"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
