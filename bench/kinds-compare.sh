#!/usr/bin/env bash
# The import of max-flow and min-cost flow files against the shortest-path
# import of the same arcs and against LEMON's readers of each kind, on all
# cores. The network of a size and seed is written three ways by
# orvane-gen-roads (--kind sp, max, min): the same arcs, with a weight, a
# capacity, or a lower bound, capacity and cost. Every program runs once per
# repetition, the order rotating between repetitions; the table gives medians
# of the wall time and of the peak RSS, and the load average around the runs.
#
#   bench/kinds-compare.sh [-r REPETITIONS] [SIZE...]   sizes: ny west usa (default: usa)
#
# The shortest-path file is $ORVANE_BENCH_DATA/country-SIZE.gr (default
# /tmp/orvane-bench, as bench/compare.sh), made when missing; the flow files go
# to $ORVANE_BENCH_KINDS_DATA (default /tmp/benchkinds) as country-SIZE.max and
# .min. The release build is $ORVANE_BENCH_BUILD (default build-release).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
KINDS=${ORVANE_BENCH_KINDS_DATA:-/tmp/benchkinds}
REPS=5
while getopts "r:" opt; do
  case $opt in
    r) REPS=$OPTARG ;;
    *) echo "usage: $0 [-r REPETITIONS] [ny|west|usa ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(usa)
check_sizes "${SIZES[@]}"

"$ROOT/scripts/install-packages" bench

targets=(orvane-bench-import ImportDIMACS orvane-gen-roads)
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if cmake --build "$BUILD" --target help | grep -q '^ImportDIMACSProblems:'; then
  targets+=(ImportDIMACSProblems)
else
  echo "$0: this checkout has no ImportDIMACSProblems target: nothing reads the flow files" >&2
  exit 1
fi
release_build -- "${targets[@]}"

# The baselines, with the optimisation of the release build.
BASE=$BUILD/bench-baseline
mkdir -p "$BASE"
FLAGS=(-O3 -DNDEBUG -std=c++17)
c++ "${FLAGS[@]}" "$ROOT/bench/baseline/LemonDimacs.cpp" -o "$BASE/lemon-dimacs" -llemon
c++ "${FLAGS[@]}" "$ROOT/bench/baseline/LemonDimacsMax.cpp" -o "$BASE/lemon-dimacs-max" -llemon
c++ "${FLAGS[@]}" "$ROOT/bench/baseline/LemonDimacsMin.cpp" -o "$BASE/lemon-dimacs-min" -llemon

mkdir -p "$KINDS"
for s in "${SIZES[@]}"; do
  network "$s"
  for kind in max min; do
    if [ ! -s "$KINDS/country-$s.$kind" ]; then
      echo "== generating the $s $kind instance in $KINDS"
      "$BUILD/bin/orvane-gen-roads" --preset "$s" --seed 1 --kind "$kind" -o "$KINDS/country-$s"
    fi
  done
done

echo "== machine: $(machine)"
echo "== $REPS repetitions on ${SIZES[*]}"
python3 - "$BUILD" "$BASE" "$DATA" "$KINDS" "$REPS" "${SIZES[@]}" <<'PY'
import os, re, statistics, subprocess, sys, time

build, base, data, kinds, reps = sys.argv[1:5] + [int(sys.argv[5])]
sizes = sys.argv[6:]
imp = os.path.join(build, "bench", "orvane-bench-import")
problems = "DIMACS problems (.max .min .asn .col)"
every = {"ORVANE_THREADS": str(os.cpu_count())}

def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])

def timed(cmd, env):
    # GNU time gives the peak RSS of the program alone; orvane-bench-import
    # also says the time of importGraph alone (without the process's start,
    # the plug-in load and the graph's release at exit).
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, env=dict(os.environ, **env))
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + proc.stderr)
    own = re.search(r" in ([0-9.]+) s,", proc.stdout)
    return seconds, int(proc.stderr.split()[-1]) / 1024.0, float(own.group(1)) if own else None

def figures(cmd, env):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, **env)).stdout
    return dict(re.findall(r"([a-z-]+) (-?\d+)", out))

for size in sizes:
    gr = os.path.join(data, "country-" + size + ".gr")
    mx, mn = (os.path.join(kinds, "country-" + size + ext) for ext in (".max", ".min"))
    progs = [
        ("orvane import sp, all cores", gr, [imp, gr], every),
        ("orvane import max, all cores", mx, [imp, "--plugin", problems, mx], every),
        ("orvane import min, all cores", mn, [imp, "--plugin", problems, mn], every),
        ("LEMON readDimacsSp", gr, [base + "/lemon-dimacs", gr], {}),
        ("LEMON readDimacsMax", mx, [base + "/lemon-dimacs-max", mx], {}),
        ("LEMON readDimacsMin", mn, [base + "/lemon-dimacs-min", mn], {}),
    ]
    # Each import must read what LEMON reads: the counts and every sum.
    for ours, lemon in ((0, 3), (1, 4), (2, 5)):
        a = figures(progs[ours][2][:1] + ["--check"] + progs[ours][2][1:], progs[ours][3])
        b = figures(progs[lemon][2], progs[lemon][3])
        common = set(a) & set(b)
        if len(common) < 3 or any(a[k] != b[k] for k in common):
            sys.exit("%s and %s disagree on %s: %s / %s" % (progs[ours][0], progs[lemon][0],
                                                           size, a, b))
        print("same figures: %s / %s: %s" % (progs[ours][0], progs[lemon][0],
              " ".join("%s %s" % (k, b[k]) for k in sorted(common))))
    times = {k: [] for k in range(len(progs))}
    owns = {k: [] for k in range(len(progs))}
    rss = {k: [] for k in range(len(progs))}
    loads = [load()]
    for r in range(reps):
        order = list(range(len(progs)))
        order = order[r % len(order):] + order[:r % len(order)]
        for k in order:
            t, m, own = timed(progs[k][2], progs[k][3])
            times[k].append(t)
            rss[k].append(m)
            if own is not None:
                owns[k].append(own)
        loads.append(load())
    med = {k: statistics.median(v) for k, v in times.items()}
    own = {k: statistics.median(v) for k, v in owns.items() if v}
    mem = {k: statistics.median(v) for k, v in rss.items()}
    print()
    print("%s (median of %d; load average before and after each repetition: %s)"
          % (size, reps, "; ".join(loads)))
    print("| program | file | MB | process s | fastest s | x sp | importGraph s | x sp | "
          "MB/s | peak RSS MB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for k, (name, path, _, _) in enumerate(progs):
        mb = os.path.getsize(path) / 1e6
        inner = ("%.3f | %.2f" % (own[k], own[k] / own[0])) if k in own else "| "
        print("| %s | %s | %.0f | %.3f | %.3f | %.2f | %s | %.0f | %.0f |" % (
            name, os.path.basename(path), mb, med[k], min(times[k]), med[k] / med[0], inner,
            mb / own.get(k, med[k]), mem[k]))
    for ours, lemon, kind in ((1, 4, "max"), (2, 5, "min")):
        print("%s: import / sp import %.2fx process, %.2fx importGraph (target at most 1.2x); "
              "LEMON / import %.1fx process, %.1fx importGraph (target at least 20x)"
              % (kind, med[ours] / med[0], own[ours] / own[0], med[lemon] / med[ours],
                 med[lemon] / own[ours]))
    for k, (name, _, _, _) in enumerate(progs):
        print("  runs of %s: %s s%s" % (name, " ".join("%.3f" % t for t in times[k]),
              (" (importGraph %s)" % " ".join("%.3f" % t for t in owns[k])) if owns[k] else ""))
PY
