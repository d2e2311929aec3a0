#!/usr/bin/env bash
# Every test fixture imported by orvane-import with --threads 1 and with the
# default thread count (ORVANE_THREADS unset), in chunks of 7 bytes so that
# even the small fixtures are cut everywhere: the dump, the standard output and
# error (the plug-in's warnings among them), the exit status and the JSON apart
# from its threads and timings must be byte for byte the same. The JSON also
# says how many threads each run used: on a machine of several processors the
# default must have used more than one, or nothing was compared.
set -euo pipefail
cd "$(dirname "$0")/../.."

PROGRAM=${ORVANE_DUMP_PROGRAM:-build/bin/orvane-import}
if [ ! -x "$PROGRAM" ]; then
  echo "$PROGRAM is missing: build the dev preset first" >&2
  exit 1
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is missing: scripts/install-packages ci installs it" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

run() { # run NAME WAY ARGS...: leaves NAME.WAY.{dump,out,err,status,json}
  local name=$1 way=$2
  shift 2
  local threads=()
  [ "$way" = one ] && threads=(--threads 1)
  local status=0
  env -u ORVANE_THREADS ORVANE_IMPORT_CHUNK_BYTES=7 "$PROGRAM" -q "${threads[@]}" "$@" \
    --dump "$WORK/$name.$way.dump" --json "$WORK/$name.$way.json" \
    >"$WORK/$name.$way.out" 2>"$WORK/$name.$way.err" || status=$?
  echo "$status" >"$WORK/$name.$way.status"
}

# The threads a run's JSON reports (0 without a JSON), and the JSON without
# what differs from run to run.
threads() {
  python3 -c 'import json, sys
try:
    print(json.load(open(sys.argv[1]))["threads"])
except (OSError, ValueError):
    print(0)' "$1"
}
steady() {
  python3 -c 'import json, sys
try:
    j = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    sys.exit(0)
for key in ("threads", "seconds", "check_seconds", "mb_per_second", "peak_memory_bytes"):
    j.pop(key, None)
print(json.dumps(j, sort_keys=True, indent=1))' "$1"
}

failed=0
most=0 # the most threads a default run used
compare() { # compare NAME ARGS...
  local name=$1
  shift
  run "$name" one "$@"
  run "$name" default "$@"
  steady "$WORK/$name.one.json" >"$WORK/$name.one.steady"
  steady "$WORK/$name.default.json" >"$WORK/$name.default.steady"
  local one default
  one=$(threads "$WORK/$name.one.json")
  default=$(threads "$WORK/$name.default.json")
  if [ "$one" -gt 1 ]; then
    echo "FAIL $name: --threads 1 ran on $one threads"
    failed=1
    return
  fi
  [ "$default" -gt "$most" ] && most=$default
  for part in dump out err status steady; do
    local a="$WORK/$name.one.$part" b="$WORK/$name.default.$part"
    if [ -e "$a" ] || [ -e "$b" ]; then
      if ! cmp -s "$a" "$b"; then
        echo "FAIL $name: the $part differs between one thread and $default"
        diff "$a" "$b" | head -n 20 || true
        failed=1
        return
      fi
    fi
  done
  echo "ok   $name (exit status $(cat "$WORK/$name.one.status"), 1 and $default threads)"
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
processors=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')
if [ "$processors" -gt 1 ] && [ "$most" -le 1 ]; then
  echo "FAIL no default run used more than one thread on $processors processors"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "every fixture imports the same on one thread and on up to $most"
