#!/usr/bin/env bash
# Every test fixture imported by orvane-import on one thread and on the
# default thread count, in chunks of 7 bytes so that even the small fixtures
# are cut everywhere: the dump, the standard output and error and the exit
# status must be byte for byte the same.
set -euo pipefail
cd "$(dirname "$0")/../.."

PROGRAM=${ORVANE_DUMP_PROGRAM:-build/bin/orvane-import}
if [ ! -x "$PROGRAM" ]; then
  echo "$PROGRAM is missing: build the dev preset first" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

run() { # run NAME THREADS ARGS...: leaves NAME.THREADS.{dump,out,err,status}
  local name=$1 threads=$2
  shift 2
  local status=0
  if [ "$threads" = default ]; then
    env -u ORVANE_THREADS ORVANE_IMPORT_CHUNK_BYTES=7 "$PROGRAM" -q "$@" \
      --dump "$WORK/$name.$threads.dump" >"$WORK/$name.$threads.out" \
      2>"$WORK/$name.$threads.err" || status=$?
  else
    ORVANE_THREADS=$threads "$PROGRAM" -q "$@" --dump "$WORK/$name.$threads.dump" \
      >"$WORK/$name.$threads.out" 2>"$WORK/$name.$threads.err" || status=$?
  fi
  echo "$status" >"$WORK/$name.$threads.status"
}

failed=0
compare() { # compare NAME ARGS...
  local name=$1
  shift
  run "$name" 1 "$@"
  run "$name" default "$@"
  for part in dump out err status; do
    local a="$WORK/$name.1.$part" b="$WORK/$name.default.$part"
    if [ -e "$a" ] || [ -e "$b" ]; then
      if ! cmp -s "$a" "$b"; then
        echo "FAIL $name: the $part differs between one thread and the default"
        diff "$a" "$b" | head -n 20 || true
        failed=1
        return
      fi
    fi
  done
  echo "ok   $name (exit status $(cat "$WORK/$name.1.status"))"
}

k=0
for gr in tests/fixtures/*/*.gr examples/*.gr; do
  k=$((k + 1))
  co="${gr%.gr}.co"
  if [ -e "$co" ]; then
    compare "$k-$(basename "$gr")" "$gr" -c "$co"
  else
    compare "$k-$(basename "$gr")" "$gr"
  fi
done
for co in tests/fixtures/*/*.co; do
  k=$((k + 1))
  compare "$k-$(basename "$co")" tests/fixtures/plugin/small.gr -c "$co"
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every fixture imports the same on one thread and on all"
