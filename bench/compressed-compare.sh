#!/usr/bin/env bash
# The import of a compressed graph and coordinate file pair against each
# format's own parallel tool decompressing the same two files, one after the
# other, to /dev/null (not a pipe, which alone triples bgzip's time), and
# against the plain pair. The single gzip streams are held against the
# reader's byte source inflating the larger file alone, which is what the
# import cannot beat. Every program runs once a repetition, its files read
# once just before it (memory reclaim may have dropped them from the page
# cache); the table gives medians with their ranges, peak RSS by GNU time.
# -p pauses before each run: on a virtual machine an idle pause of a few
# seconds made the next run slower (the plain pair 0.36-0.47 s against
# 0.24-0.28 s back to back), so there is none by default.
#
#   bench/compressed-compare.sh [-r REPETITIONS] [-p SECONDS] [-o OTHER_BUILD] [-f FORMS] [SIZE]
#
# SIZE is ny, west or usa (default usa). The pair is
# $ORVANE_BENCH_DATA/country-SIZE.gr and .co (default /tmp/orvane-bench, as
# bench/compare.sh), made when missing, and so are their compressed copies
# beside them: .gr.gz (gzip -6), .gr.bgz.gz (bgzip), .gr.zst (pzstd), .gr.xz
# (xz -T0), and the same for .co. The release build is $ORVANE_BENCH_BUILD
# (default build-release); -o runs the import of another build's tree too
# (its bin/orvane-import), side by side. -f runs only the forms named in a
# comma-separated list of plain, gzip, bgzf, pzstd and xz (default all; the
# plain pair is always run, for the peak ratio), and makes only their copies.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
REPS=5
PAUSE=0
OTHER=
FORMS=plain,gzip,bgzf,pzstd,xz
while getopts "r:p:o:f:" opt; do
  case $opt in
    r) REPS=$OPTARG ;;
    p) PAUSE=$OPTARG ;;
    o) OTHER=$OPTARG ;;
    f) FORMS=$OPTARG ;;
    *) echo "usage: $0 [-r REPETITIONS] [-p SECONDS] [-o OTHER_BUILD] [-f FORMS] [ny|west|usa]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
SIZE=${1:-usa}
check_sizes "$SIZE"
if [ -n "$OTHER" ] && [ ! -x "$OTHER/bin/orvane-import" ]; then
  echo "$0: $OTHER/bin/orvane-import: no such program" >&2
  exit 2
fi

"$ROOT/scripts/install-packages" bench

release_build -DORVANE_BUILD_BENCH=ON -- orvane-import ImportDIMACS orvane-bench-source orvane-gen-roads

N=$(nproc)
base=$DATA/country-$SIZE
network "$SIZE"
wants() { case ",$FORMS," in *",$1,"*) return 0 ;; esac; return 1; }
for f in gr co; do
  # Written under a temporary name first: an interrupted run leaves no half file.
  make_copy() {
    [ -s "$1" ] && return 0
    echo "== $1"
    "${@:2}" <"$base.$f" >"$1.part"
    mv "$1.part" "$1"
  }
  if wants gzip; then make_copy "$base.$f.gz" gzip -6 -c; fi
  if wants bgzf; then make_copy "$base.$f.bgz.gz" bgzip -@ "$N" -c; fi
  if wants pzstd; then make_copy "$base.$f.zst" pzstd -q -p "$N" -c; fi
  if wants xz; then make_copy "$base.$f.xz" xz -T0 -c; fi
done

echo "== machine: $(machine)"
echo "== $REPS repetitions on $SIZE, $PAUSE s pause before each run"
python3 - "$BUILD" "$OTHER" "$base" "$REPS" "$PAUSE" "$N" "$FORMS" <<'PY'
import os, statistics, subprocess, sys, time

build, other, base, reps, pause, n = sys.argv[1:3] + [sys.argv[3], int(sys.argv[4]),
                                                     float(sys.argv[5]), sys.argv[6]]
wanted = set(sys.argv[7].split(",")) | {"plain"}
imports = [("this build", os.path.join(build, "bin", "orvane-import"))]
if other:
    imports.append(("other build", os.path.join(other, "bin", "orvane-import")))
source = os.path.join(build, "bench", "orvane-bench-source")

def pair(ext):
    return [base + ".gr" + ext, base + ".co" + ext]

def both(command, ext):
    # The tool on the two files, one after the other, to /dev/null.
    return ["sh", "-c", "; ".join("%s '%s' >/dev/null" % (command, p) for p in pair(ext))]

forms = [  # key, name, extension, the tool's command (or None)
    ("plain", "plain", "", None),
    ("gzip", "gzip -6, one stream each", ".gz", [source, base + ".gr.gz"]),
    ("bgzf", "BGZF (bgzip)", ".bgz.gz", both("bgzip -@%s -dc" % n, ".bgz.gz")),
    ("pzstd", "pzstd", ".zst", both("pzstd -q -d -p %s -c" % n, ".zst")),
    ("xz", "xz -T0", ".xz", both("xz -T0 -dc", ".xz")),
]
forms = [f[1:] for f in forms if f[0] in wanted]

def load():
    return open("/proc/loadavg").read().split()[0]

def warm(paths):
    # This VM's memory reclaim drops cold page cache within seconds: the
    # files are read again just before their run, so that none is timed
    # from the disk.
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 23):
                pass

def timed(cmd, inputs):
    time.sleep(pause)
    warm(inputs)
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + proc.stderr)
    return seconds, int(proc.stderr.split()[-1]) / 1000.0

runs = {}  # (form, program) -> [(s, MB)]
loads = [load()]
for r in range(reps):
    for name, ext, tool in forms:
        progs = list(imports)
        if r % 2 == 1:
            progs.reverse()
        for label, program in progs:
            files = pair(ext)
            runs.setdefault((name, label), []).append(
                timed([program, "-q", files[0], "-c", files[1]], files))
        if tool:
            runs.setdefault((name, "tool"), []).append(timed(tool, pair(ext)))
    loads.append(load())

def med(key, k):
    return statistics.median(v[k] for v in runs[key])

def cell(key):
    ts = sorted(v[0] for v in runs[key])
    return "%.2f s (%.2f–%.2f), %.0f MB" % (med(key, 0), ts[0], ts[-1], med(key, 1))

plain_peak = med(("plain", "this build"), 1)
print()
print("%s, %s cores, median of %d (load average 1 min after each repetition: %s)"
      % (os.path.basename(base), n, reps, " ".join(loads)))
head = "| input, .gr + .co | this build |"
if other:
    head += " other build |"
print(head + " the tool | this ÷ tool | peak ÷ plain |")
print("|---|---:|" + ("---:|" if other else "") + "---:|---:|---:|")
for name, ext, tool in forms:
    row = "| %s | %s |" % (name, cell((name, "this build")))
    if other:
        row += " %s |" % cell((name, "other build"))
    if tool:
        row += " %s | %.2f |" % (cell((name, "tool")),
                                  med((name, "this build"), 0) / med((name, "tool"), 0))
    else:
        row += " | |"
    row += " %.2f |" % (med((name, "this build"), 1) / plain_peak)
    print(row)
if "gzip" in wanted:
    print("(the tool of the gzip -6 row is the byte source inflating the .gr alone)")
PY
