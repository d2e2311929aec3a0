#!/usr/bin/env bash
# Max-flow and min-cost flow files read by orvane-import and by LEMON's
# readers (the baselines of bench/, built as bench/compare.sh builds them) must
# give the same counts and value sums: nodes, arcs, the capacities, lower
# bounds, costs and supplies, and the terminals of a max-flow file. The files:
# those of the family folder (when it is there) and small generated networks,
# each also read in small chunks on every core, and one through gzip.
set -euo pipefail
cd "$(dirname "$0")/../.."

PROGRAM=${ORVANE_FAMILY_PROGRAM:-build/bin/orvane-import}
GENERATOR=${ORVANE_FAMILY_GENERATOR:-build/bin/orvane-gen-roads}
FAMILY=../shared/data/family
PLUGIN="DIMACS problems (.max .min .asn .col)"
for p in "$PROGRAM" "$GENERATOR"; do
  if [ ! -x "$p" ]; then
    echo "$p is missing: build the dev preset first" >&2
    exit 1
  fi
done
scripts/install-packages bench >/dev/null
for tool in python3 c++ gzip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: scripts/install-packages ci installs it" >&2
    exit 1
  fi
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# As bench/compare.sh builds them.
for kind in Max Min; do
  c++ -O3 -DNDEBUG -std=c++17 "bench/baseline/LemonDimacs$kind.cpp" \
    -o "$WORK/lemon-${kind,,}" -llemon
done

# What the import's JSON says, in the baselines' words and order: "nodes N
# arcs M capacity-sum C ...". A figure the JSON lacks is written as
# "missing", so that it cannot compare equal.
figures() {
  python3 - "$@" <<'PY'
import json, sys
path, kind = sys.argv[1], sys.argv[2]
j = json.load(open(path))
problem = j.get("problem") or {}

def number(v):
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return str(v) if isinstance(v, int) and not isinstance(v, bool) else "missing"

def value(name, key="sum"):
    return number((problem.get(name) or {}).get(key))

out = ["nodes", number(j.get("nodes")), "arcs", number(j.get("edges"))]
if problem.get("kind") != kind:
    out += ["kind", str(problem.get("kind"))]
if kind == "max":
    out += ["capacity-sum", value("capacities")]
    out += ["source", number(problem.get("source")), "sink", number(problem.get("sink"))]
else:
    out += ["lower-sum", value("lower_bounds"), "capacity-sum", value("capacities")]
    out += ["cost-sum", value("costs"), "supply-sum", value("supplies")]
    out += ["positive-supply-sum", value("supplies", "supply")]
print(" ".join(out))
PY
}

failed=0
checked=0
fail() {
  echo "FAIL $1: $2"
  failed=1
}

# compare NAME KIND FILE [PLAIN]: FILE through the import (as it comes and in
# 4 KiB chunks on every core) against PLAIN (default FILE) through LEMON.
compare() {
  local name=$1 kind=$2 file=$3 plain=${4:-$3}
  local want got way
  if ! want=$("$WORK/lemon-$kind" "$plain" 2>&1); then
    fail "$name" "LEMON does not read it: $want"
    return
  fi
  for way in whole chunked; do
    local extra=()
    [ "$way" = chunked ] && extra=(ORVANE_IMPORT_CHUNK_BYTES=4096)
    if ! env "${extra[@]}" "$PROGRAM" -q --json "$WORK/$name.$way.json" "$file" \
      2>"$WORK/$name.err"; then
      fail "$name" "the import ($way) failed: $(head -c 300 "$WORK/$name.err")"
      return
    fi
    local plugin
    plugin=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("plugin"))' \
      "$WORK/$name.$way.json")
    if [ "$plugin" != "$PLUGIN" ]; then
      fail "$name" "imported by '$plugin', not '$PLUGIN'"
      return
    fi
    # In chunks, a file of several of them must have been read on several threads.
    if [ "$way" = chunked ] && [ "$(nproc)" -gt 1 ] && [ "$(stat -c %s "$file")" -gt 65536 ] &&
      [ "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("threads"))' \
        "$WORK/$name.$way.json")" = 1 ]; then
      fail "$name" "read in 4 KiB chunks on one thread only"
      return
    fi
    got=$(figures "$WORK/$name.$way.json" "$kind")
    if [ "$got" != "$want" ]; then
      fail "$name" "the import ($way) reads '$got', LEMON '$want'"
      return
    fi
  done
  checked=$((checked + 1))
  echo "ok   $name: $want"
}

for kind in max min; do
  if [ -d "$FAMILY/$kind" ]; then
    for f in "$FAMILY/$kind"/*; do
      [ -f "$f" ] || continue
      compare "family-$kind-$(basename "$f")" "$kind" "$f"
    done
  else
    echo "no $FAMILY/$kind: the generated files only"
  fi
  "$GENERATOR" --nodes 20000 --seed 4 --kind "$kind" -o "$WORK/net" 2>/dev/null
  compare "generated-$kind" "$kind" "$WORK/net.$kind"
  "$GENERATOR" --nodes 2 --arcs 2 --kind "$kind" -o "$WORK/pair" 2>/dev/null
  compare "generated-pair-$kind" "$kind" "$WORK/pair.$kind"
  gzip -c "$WORK/net.$kind" >"$WORK/net.$kind.gz"
  compare "generated-$kind-gzip" "$kind" "$WORK/net.$kind.gz" "$WORK/net.$kind"
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "$checked files read by the import as LEMON reads them"
