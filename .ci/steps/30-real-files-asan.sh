#!/usr/bin/env bash
# Imports every real DIMACS file (and the New York graph with each of its
# coordinate files), and every file of the other problem kinds, with the
# sanitizer build of orvane-import, leak checking on. A rejected file is fine;
# a sanitizer report or a crash is not.
set -euo pipefail
cd "$(dirname "$0")/../.."

REAL=../shared/data/real
PROGRAM=build-asan/bin/orvane-import
if [ ! -d "$REAL" ]; then
  echo "no real files in $REAL: skipped"
  exit 0
fi
if [ ! -x "$PROGRAM" ]; then
  echo "$PROGRAM is missing: build the asan preset first" >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ERR=$(mktemp)
trap 'rm -f "$ERR"' EXIT

failed=0
import() {
  local status=0
  "$PROGRAM" -q "$@" >/dev/null 2>"$ERR" || status=$?
  local outcome
  case $status in
    0) outcome="imported" ;;
    1) outcome="rejected: $(head -c 300 "$ERR" | tr '\n' ' ')" ;;
    *) outcome="exit status $status" ;;
  esac
  if [ "$status" -gt 1 ] || grep -qE 'Sanitizer|runtime error:' "$ERR"; then
    echo "FAIL $*: $outcome"
    cat "$ERR"
    failed=1
  else
    echo "ok   $*: $outcome"
  fi
}

for gr in "$REAL"/*.gr; do
  import "$gr"
done
for co in "$REAL"/USA-road-d.NY.*.co; do
  import "$REAL/USA-road-d.NY.small.gr" -c "$co"
done
# The same files compressed, read through the decompressing thread, and from a pipe.
PACKED=$(mktemp -d)
trap 'rm -f "$ERR"; rm -rf "$PACKED"' EXIT
for tool in gzip zstd xz bzip2; do
  command -v "$tool" >/dev/null || continue
  for gr in "$REAL"/*.gr; do
    "$tool" -c "$gr" >"$PACKED/$(basename "$gr").$tool"
    import "$PACKED/$(basename "$gr").$tool"
  done
done
import - <"$REAL/USA-road-d.NY.small.gr"

# The other problem kinds, through their own import, plain, compressed and from a pipe.
FAMILY=../shared/data/family
PROBLEMS="DIMACS problems (.max .min .asn .col)"
if [ -d "$FAMILY" ]; then
  for file in "$FAMILY"/*/*; do
    [ "$(basename "$file")" = README.md ] && continue
    import --plugin "$PROBLEMS" "$file"
    gzip -c "$file" >"$PACKED/$(basename "$file").gz"
    import --plugin "$PROBLEMS" "$PACKED/$(basename "$file").gz"
    import --plugin "$PROBLEMS" - <"$file"
  done
else
  echo "no family files in $FAMILY: skipped"
fi

if [ "$failed" -ne 0 ]; then
  echo "the sanitizers reported on real files"
  exit 1
fi
echo "every real file imported clean under the sanitizers"
