#!/usr/bin/env bash
# Side-by-side comparison of the import with the baselines on the same files:
# LEMON's readDimacsSp, a minimal parser that only fills vectors, and a newline
# count on one core and on all. The import runs on one thread and on all
# (ORVANE_THREADS). Every program runs once per repetition, the order rotating
# between repetitions; the table gives medians of the wall time and of the
# peak RSS. A scaling run follows: the import of .gr + .co on 1, 2, 4, 8 and
# all threads.
#
#   bench/compare.sh [-r REPETITIONS] [-S] [SIZE...]   sizes: ny west usa (default: ny west)
#   -S: no scaling run
#
# Instances are generated (or reused) in $ORVANE_BENCH_DATA (default
# /tmp/orvane-bench) as country-SIZE.gr/.co, so that files of the earlier grid
# generator left there are not taken for them; the release build goes to
# $ORVANE_BENCH_BUILD (default build-release in the repository).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
REPS=5
SCALING=1
while getopts "r:S" opt; do
  case $opt in
    r) REPS=$OPTARG ;;
    S) SCALING=0 ;;
    *) echo "usage: $0 [-r REPETITIONS] [-S] [ny|west|usa ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SIZES=${*:-ny west}
# shellcheck disable=SC2086
check_sizes $SIZES

# LEMON for the library reader, GNU time for the peak memory of each run.
"$ROOT/scripts/install-packages" bench

release_build -- orvane-bench-import ImportDIMACS orvane-gen-roads

# The baselines, with the optimisation of the release build.
BASE=$BUILD/bench-baseline
mkdir -p "$BASE"
CXXFLAGS="-O3 -DNDEBUG -std=c++17"
c++ $CXXFLAGS "$ROOT/bench/baseline/LemonDimacs.cpp" -o "$BASE/lemon-dimacs" -llemon
c++ $CXXFLAGS "$ROOT/bench/baseline/MinimalParser.cpp" -o "$BASE/minimal-parser"
c++ $CXXFLAGS "$ROOT/bench/baseline/LineCount.cpp" -o "$BASE/line-count"
c++ $CXXFLAGS -pthread "$ROOT/bench/baseline/ParallelLineCount.cpp" -o "$BASE/line-count-parallel"

for s in $SIZES; do
  network "$s"
done

echo "== machine: $(machine)"
echo "== load before the run: $(load)"
echo "== $REPS repetitions on $SIZES"
python3 - "$BUILD" "$BASE" "$DATA" "$REPS" "$SCALING" $SIZES <<'PY'
import os, re, statistics, subprocess, sys, time

build, base, data, reps = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
scaling, sizes = sys.argv[5] == "1", sys.argv[6:]
imp = os.path.join(build, "bench", "orvane-bench-import")
cores = os.cpu_count()

def programs(size):
    gr, co = (os.path.join(data, "country-" + size + ext) for ext in (".gr", ".co"))
    one, every = {"ORVANE_THREADS": "1"}, {"ORVANE_THREADS": str(cores)}
    return [
        ("newline count", ".gr+.co", [base + "/line-count", gr, co], {}),
        ("newline count, all cores", ".gr+.co", [base + "/line-count-parallel", gr, co], every),
        ("minimal parser", ".gr+.co", [base + "/minimal-parser", gr, co], {}),
        ("orvane import, 1 thread", ".gr+.co", [imp, gr, co], one),
        ("orvane import, all cores", ".gr+.co", [imp, gr, co], every),
        ("minimal parser", ".gr", [base + "/minimal-parser", gr], {}),
        ("orvane import, 1 thread", ".gr", [imp, gr], one),
        ("orvane import, all cores", ".gr", [imp, gr], every),
        ("LEMON readDimacsSp", ".gr", [base + "/lemon-dimacs", gr], {}),
    ], os.path.getsize(gr), os.path.getsize(co)

def timed(cmd, env):
    # GNU time gives the peak RSS: a child of this interpreter would inherit its
    # high-water mark through exec.
    with open(os.devnull, "w") as null:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=null,
                              stderr=subprocess.PIPE, text=True, env=dict(os.environ, **env))
        seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + proc.stderr)
    return seconds, int(proc.stderr.split()[-1]) / 1024.0  # kilobytes

def sums(cmd, env):
    check = cmd[:1] + ["--check"] + cmd[1:] if cmd[0] == imp else cmd
    out = subprocess.run(check, check=True, capture_output=True, text=True,
                         env=dict(os.environ, **env)).stdout
    fields = dict(re.findall(r"(arcs|weight-sum) (\d+)", out))
    return fields.get("arcs"), fields.get("weight-sum")

growth = []
for size in sizes:
    progs, grBytes, coBytes = programs(size)
    # Every reader must have read the same arcs and weights.
    seen = {}
    for name, files, cmd, env in progs:
        if not name.startswith("newline count"):
            seen[(name, files)] = sums(cmd, env)
    if len(set(seen.values())) != 1:
        sys.exit("the readers disagree on %s: %s" % (size, seen))
    times = {k: [] for k in range(len(progs))}
    rss = {k: [] for k in range(len(progs))}
    for r in range(reps):
        order = list(range(len(progs)))
        order = order[r % len(order):] + order[:r % len(order)]
        for k in order:
            t, m = timed(progs[k][2], progs[k][3])
            times[k].append(t)
            rss[k].append(m)
    med = {k: statistics.median(v) for k, v in times.items()}
    mem = {k: statistics.median(v) for k, v in rss.items()}
    arcs = int(next(iter(seen.values()))[0])
    print()
    print("%s: %d arcs, .gr %.1f MB, .co %.1f MB (median of %d; ratios to the minimal parser on "
          "the same files)" % (size, arcs, grBytes / 1e6, coBytes / 1e6, reps))
    print("| program | files | time s | MB/s | x minimal | peak RSS MB | x minimal |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for k, (name, files, _, _) in enumerate(progs):
        ref = next(j for j, p in enumerate(progs) if p[0] == "minimal parser" and p[1] == files)
        mb = (grBytes + (coBytes if files == ".gr+.co" else 0)) / 1e6
        print("| %s | %s | %.3f | %.0f | %.2f | %.1f | %.2f |" % (
            name, files, med[k], mb / med[k], med[k] / med[ref], mem[k], mem[k] / mem[ref]))
    row = {(p[0], p[1]): k for k, p in enumerate(progs)}
    one, every = row[("orvane import, 1 thread", ".gr+.co")], row[("orvane import, all cores", ".gr+.co")]
    floor = row[("newline count, all cores", ".gr+.co")]
    lemon, everyGr = row[("LEMON readDimacsSp", ".gr")], row[("orvane import, all cores", ".gr")]
    print("all cores / 1 thread (.gr+.co): %.2fx time, %.2fx peak RSS; all cores / parallel "
          "floor: %.1fx; LEMON (.gr) / all cores (.gr): %.1fx"
          % (med[every] / med[one], mem[every] / mem[one], med[every] / med[floor],
             med[lemon] / med[everyGr]))
    growth.append((size, arcs, med[every], mem[every]))

if scaling:
    for size in sizes:
        gr, co = (os.path.join(data, "country-" + size + ext) for ext in (".gr", ".co"))
        counts = [1, 2, 4, 8] + ([cores] if cores not in (1, 2, 4, 8) else [])
        times = {n: [] for n in counts}
        rss = {n: [] for n in counts}
        for r in range(reps):
            order = counts[r % len(counts):] + counts[:r % len(counts)]
            for n in order:
                t, m = timed([imp, gr, co], {"ORVANE_THREADS": str(n)})
                times[n].append(t)
                rss[n].append(m)
        print()
        print("%s scaling, .gr+.co (median of %d)" % (size, reps))
        print("| threads | time s | speed-up | peak RSS MB |")
        print("|---:|---:|---:|---:|")
        base1 = statistics.median(times[1])
        for n in counts:
            t = statistics.median(times[n])
            print("| %d | %.3f | %.2f | %.1f |" % (n, t, base1 / t, statistics.median(rss[n])))

if len(growth) > 1:
    print()
    print("growth of the import on all cores (.gr+.co): time and memory per million arcs")
    for size, arcs, t, m in growth:
        print("  %-5s %9d arcs  %.3f s  %.1f MB  %.4f s/M  %.1f MB/M"
              % (size, arcs, t, m, t / arcs * 1e6, m / arcs * 1e6))
PY
