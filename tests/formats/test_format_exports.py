"""orvane-import --export to the other tools' formats, each read back by a
reader that is not the writer's: scipy.io.mmread for Matrix Market, METIS's
graphchk and gpmetis for .graph, a reader of GAP's documented serialized
layout for .sg/.wsg, line by line for the edge lists. The expected content
comes from the DIMACS files parsed here, with the cleaning rules done again.
"""

import gzip
import math
import os
import random
import shutil
import struct
import subprocess

import pytest

PROGRAM = os.environ.get("ORVANE_IMPORT", "")
if not PROGRAM:
    pytest.skip("ORVANE_IMPORT names no program", allow_module_level=True)
REAL = os.environ.get("ORVANE_REAL_DATA_DIR", "")
FAMILY = os.environ.get("ORVANE_FAMILY_DATA_DIR", "")
TIMEOUT = 120

ARC_VALUES = {"sp": ["weights"], "max": ["capacity"], "min": ["lowerBound", "capacity", "cost"],
              "asn": ["cost"], "edge": [], "col": []}


def run(*args, threads=None):
    cmd = [PROGRAM, "-q"] + ([f"--threads={threads}"] if threads else []) + list(args)
    return subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT)


# --- the DIMACS files, read here --------------------------------------------

class Dimacs:
    def __init__(self, path):
        self.kind, self.n, self.arcs = "sp", 0, []  # arcs: (u, v, [values]), 1-based
        self.node_weights = {}  # of the n lines of the kinds whose nodes have weights
        opener = gzip.open if path.endswith(".gz") else open
        with opener(path, "rt", errors="replace") as f:
            for line in f:
                t = line.split()
                if not t:
                    continue
                if t[0] == "p":
                    if t[1] in ("aux",):
                        continue
                    self.kind = t[1] if t[1] in ARC_VALUES else "sp"
                    self.n = int(t[2])
                elif t[0] == "n" and self.kind in ("sp", "edge", "col") and len(t) > 2:
                    self.node_weights[int(t[1])] = float(t[2])
                elif t[0] in ("a", "e"):
                    count = len(ARC_VALUES[self.kind])
                    values = [float(x) for x in t[3:3 + count]]
                    values += [0.0] * (count - len(values))
                    self.arcs.append((int(t[1]), int(t[2]), values))
        self.undirected = self.kind in ("edge", "col")

    def cleaned(self, self_loops=False, parallel=None):
        """The arcs an export writes after --drop-self-loops / --parallel-arcs."""
        arcs = [a for a in self.arcs if not (self_loops and a[0] == a[1])]
        if parallel is None:
            return arcs
        key = (lambda a: (min(a[0], a[1]), max(a[0], a[1]))) if self.undirected \
            else (lambda a: (a[0], a[1]))
        kept = {}
        for i, a in enumerate(arcs):
            k = key(a)
            if k not in kept or parallel == "last":
                kept[k] = i
            elif parallel == "least" and self.arcs and a[2] and arcs[kept[k]][2]:
                w, best = a[2][0], arcs[kept[k]][2][0]
                if not math.isnan(w) and (math.isnan(best) or w < best):
                    kept[k] = i
        keep = set(kept.values())
        return [a for i, a in enumerate(arcs) if i in keep]


def same_number(text, value):
    got = float(text)
    return (math.isnan(got) and math.isnan(value)) or got == value


# --- the independent readers --------------------------------------------------

def read_gap(path, weighted):
    """GAP's serialized graph: bool directed, int64 entries, int64 nodes,
    int64 offsets[n+1], int32 neighbours (or int32 id, int32 weight pairs),
    then for a directed graph the incoming lists the same way."""
    data = open(path, "rb").read()
    assert data[0] in (0, 1)
    directed = data[0] == 1
    entries, n = struct.unpack_from("<qq", data, 1)
    pos = 17

    def lists():
        nonlocal pos
        offsets = struct.unpack_from(f"<{n + 1}q", data, pos)
        pos += 8 * (n + 1)
        assert offsets[0] == 0 and offsets[n] == entries
        if weighted:
            flat = struct.unpack_from(f"<{2 * entries}i", data, pos)
            pos += 8 * entries
            items = list(zip(flat[0::2], flat[1::2]))
        else:
            items = list(struct.unpack_from(f"<{entries}i", data, pos))
            pos += 4 * entries
        return [items[offsets[u]:offsets[u + 1]] for u in range(n)]

    out = lists()
    incoming = lists() if directed else None
    assert pos == len(data), "bytes after the layout's end"
    return directed, n, entries, out, incoming


def read_metis(path):
    """n, m, fmt and per node (node weight, [(neighbour, weight)])."""
    lines = [l for l in open(path) if not l.startswith("%")]
    head = lines[0].split()
    n, m = int(head[0]), int(head[1])
    fmt = head[2] if len(head) > 2 else "0"
    node_weights, edge_weights = fmt.zfill(3)[1] == "1", fmt.zfill(3)[2] == "1"
    nodes = []
    for line in lines[1:1 + n]:
        t = [int(x) for x in line.split()]
        w = t.pop(0) if node_weights else None
        step = 2 if edge_weights else 1
        nodes.append((w, [(t[i], t[i + 1] if edge_weights else None)
                          for i in range(0, len(t), step)]))
    assert len(nodes) == n and all(not l.strip() for l in lines[1 + n:])
    return n, m, nodes


def metis_tools_accept(path, tmp_path):
    if shutil.which("graphchk") is None or shutil.which("gpmetis") is None:
        pytest.skip("METIS's graphchk and gpmetis are not installed (Debian: metis)")
    check = subprocess.run(["graphchk", str(path)], capture_output=True, text=True,
                           timeout=TIMEOUT)
    assert check.returncode == 0 and "The format of the graph is correct" in check.stdout, \
        check.stdout[-800:]
    part = tmp_path / "part.graph"
    shutil.copy(path, part)
    run_parts = subprocess.run(["gpmetis", str(part), "2"], capture_output=True, text=True,
                               timeout=TIMEOUT)
    assert run_parts.returncode == 0, run_parts.stdout[-800:]
    parts = open(f"{part}.part.2").read().split()
    assert len(parts) == read_metis(path)[0] and set(parts) <= {"0", "1"}


# --- what each format must hold, from the parsed file -------------------------

def check_mtx(path, ref, arcs, column):
    scipy_io = pytest.importorskip("scipy.io")
    head = open(path).readline().split()
    matrix = scipy_io.mmread(str(path)).tocoo()
    assert matrix.shape == (ref.n, ref.n)
    values = [a[2][column] for a in arcs] if column is not None else None
    field = "pattern" if values is None else (
        "integer" if all(v == int(v) for v in values if math.isfinite(v))
        and all(math.isfinite(v) for v in values) else "real")
    assert head[3:] == [field, "symmetric" if ref.undirected else "general"]
    expected = []
    for k, (u, v, _) in enumerate(arcs):
        w = 1.0 if values is None else values[k]
        r, c = (max(u, v), min(u, v)) if ref.undirected else (u, v)
        expected.append((r - 1, c - 1, w))
        if ref.undirected and r != c:
            expected.append((c - 1, r - 1, w))
    got = sorted(zip(matrix.row.tolist(), matrix.col.tolist(),
                     [float(x) for x in matrix.data.tolist()]))
    assert len(got) == len(expected)
    for g, e in zip(got, sorted(expected)):
        assert g[:2] == e[:2] and (g[2] == e[2] or (math.isnan(g[2]) and math.isnan(e[2])))


def check_edge_list(path, arcs, base, columns):
    lines = open(path).read().splitlines()
    assert len(lines) == len(arcs)
    for line, (u, v, values) in zip(lines, arcs):
        t = line.split(" ")
        assert [int(t[0]), int(t[1])] == [u - 1 + base, v - 1 + base], line
        assert len(t) == 2 + len(columns), line
        for text, c in zip(t[2:], columns):
            assert same_number(text, values[c]), line


def check_gap(path, ref, arcs, column):
    directed, n, entries, out, incoming = read_gap(path, column is not None)
    assert directed == (not ref.undirected) and n == ref.n
    weight = (lambda a: int(a[2][column])) if column is not None else None
    want_out = [[] for _ in range(n)]
    want_in = [[] for _ in range(n)]
    for a in arcs:
        u, v = a[0] - 1, a[1] - 1
        want_out[u].append((v, weight(a)) if weight else v)
        (want_out if ref.undirected else want_in)[v].append((u, weight(a)) if weight else u)
    assert entries == sum(map(len, want_out))
    assert out == [sorted(l) for l in want_out]
    if directed:
        assert incoming == [sorted(l) for l in want_in]


def metis_edges(ref, arcs, column, merge):
    """{(u, v): weight} both ways, as the export makes them undirected."""
    pairs = {}
    for k, a in enumerate(arcs):
        u, v = a[0], a[1]
        w = a[2][column] if column is not None else None
        key = (min(u, v), max(u, v))
        if key in pairs and w is not None:
            old = pairs[key]
            w = {"smaller": min(old, w), "larger": max(old, w), "either": old}[merge]
        pairs[key] = w
    edges = {}
    for (u, v), w in pairs.items():
        edges[(u, v)] = edges[(v, u)] = w
    return edges


def check_metis(path, ref, arcs, column, merge, tmp_path):
    n, m, nodes = read_metis(path)
    edges = metis_edges(ref, arcs, column, merge)
    assert n == ref.n and m == len(edges) // 2
    weighted_nodes = any(w != 0 for w in ref.node_weights.values())
    assert [w for w, _ in nodes] == ([ref.node_weights.get(u, 0) for u in range(1, n + 1)]
                                     if weighted_nodes else [None] * n)
    got = {}
    for u, (_, adjacency) in enumerate(nodes, start=1):
        for v, w in adjacency:
            got[(u, v)] = None if w is None else float(w)
    assert got == edges
    metis_tools_accept(path, tmp_path)


# --- every real and family file, in every format --------------------------------

def data_files():
    files = []
    for folder in (REAL, FAMILY):
        if folder and os.path.isdir(folder):
            for root, _, names in os.walk(folder):
                files += [os.path.join(root, n) for n in sorted(names)
                          if not n.endswith((".md", ".co"))]
    return sorted(files)


def main_column(ref):
    return None if not ARC_VALUES[ref.kind] else len(ARC_VALUES[ref.kind]) - 1


FORMATS = ["mtx", "el", "wel", "edges", "sg", "wsg", "graph"]


@pytest.mark.parametrize("suffix", FORMATS)
@pytest.mark.parametrize("path", data_files() or [None],
                         ids=lambda p: os.path.basename(p) if p else "none")
def test_data_files_read_back(path, suffix, tmp_path):
    if path is None:
        pytest.skip("no data folder")
    ref = Dimacs(path)
    if run(path).returncode != 0:
        pytest.skip("the import refuses the file")
    out = tmp_path / f"out.{suffix}"
    column = main_column(ref)
    args = [path, "--export", str(out), "--drop-values", "--drop-labels"]
    if ref.kind == "min" and suffix not in ("el", "sg"):
        args += ["--export-value", "cost"]
    clean = suffix in ("sg", "wsg", "graph")
    if clean:
        args += ["--drop-self-loops", "--parallel-arcs", "first"]
    if suffix == "graph" and not ref.undirected:
        args += ["--undirected", "smaller"]
    arcs = ref.cleaned(self_loops=clean, parallel="first" if clean else None)
    # What the format cannot hold must be refused, not written.
    values = [a[2][column] for a in arcs] if column is not None else []
    refusal = None
    if suffix in ("wel", "wsg") and column is None:
        refusal = "no values"
    elif suffix in ("wel", "wsg") and any(not (math.isfinite(w) and w == int(w)
                                              and -2**31 <= w < 2**31) for w in values):
        refusal = "int32"
    elif suffix == "graph":
        weights = metis_edges(ref, arcs, column, "smaller").values()
        if not arcs:
            refusal = "no edges"
        elif column is not None and any(not (math.isfinite(w) and w == int(w) and w >= 1)
                                        for w in weights):
            refusal = "whole numbers from 1"
    r = run(*args)
    if refusal:
        assert r.returncode == 1 and refusal in r.stderr, r.stderr
        assert not out.exists()
        return
    assert r.returncode == 0, r.stderr
    if suffix == "mtx":
        check_mtx(out, ref, arcs, column)
    elif suffix in ("el", "wel", "edges"):
        columns = {"el": [], "wel": [column], "edges": list(range(len(ARC_VALUES[ref.kind])))}
        if ref.kind == "min" and suffix == "edges":
            columns["edges"] = [2]  # --export-value cost
        check_edge_list(out, arcs, 1 if suffix == "edges" else 0, columns[suffix])
    elif suffix in ("sg", "wsg"):
        check_gap(out, ref, arcs, column if suffix == "wsg" else None)
    else:
        check_metis(out, ref, arcs, column, "smaller", tmp_path)


# --- small fixtures of the cases the real files may not show ---------------------

FIXTURES = {
    "symmetric": "p sp 4 6\na 1 2 3\na 2 1 3\na 2 3 5\na 3 2 5\na 4 1 7\na 1 4 7\n",
    "directed": "p sp 4 4\na 1 2 3\na 2 3 5\na 3 1 2\na 4 1 9\n",
    "self_loops_and_parallel": "p sp 3 6\na 1 2 4\na 1 1 1\na 2 1 4\na 1 2 2\na 2 1 9\na 3 3 1\n",
    "fractional_negative": "p sp 3 3\na 1 2 -1.5\na 2 3 0.25\na 3 1 1e20\n",
    "huge_ids": "p sp 3000000 3\na 1 3000000 1\na 3000000 1 1\na 2999999 1 2\n",
    "empty": "p sp 0 0\n",
    "no_arcs": "p sp 5 0\n",
    "edges": "p edge 5 4\ne 1 2\ne 3 2\ne 5 4\ne 1 5\n",
    "edges_self_loop_and_repeat": "p edge 3 4\ne 1 2\ne 2 1\ne 3 3\ne 2 3\n",
    "min": "p min 3 2\nn 1 4\nn 3 -4\na 1 2 0 4 3\na 2 3 1 4 7\n",
    # Arcs grouped by source: with the cleaning and --undirected, METIS counts
    # the edges without its lists, unless a kept arc could fail in them.
    "grouped": "p sp 5 9\na 1 2 4\na 1 2 6\na 1 3 2\na 2 1 5\na 2 4 1\na 3 1 2\na 4 5 3\n"
               "a 5 4 3\na 5 5 1\n",
    "grouped_edges": "p edge 4 5\ne 1 2\ne 1 3\ne 2 1\ne 3 4\ne 4 4\n",
    "grouped_zero": "p sp 3 4\na 1 2 0\na 2 1 5\na 2 3 1\na 3 2 1\n",
}


def fixture(tmp_path, name):
    path = tmp_path / f"{name}.gr"
    path.write_text(FIXTURES[name])
    return str(path)


@pytest.mark.parametrize("suffix", ["mtx", "el", "wel", "edges", "sg", "wsg"])
@pytest.mark.parametrize("name", sorted(FIXTURES))
def test_fixtures_read_back(name, suffix, tmp_path):
    path = fixture(tmp_path, name)
    ref = Dimacs(path)
    out = tmp_path / f"out.{suffix}"
    column = main_column(ref)
    args = [path, "--export", str(out), "--drop-values"]
    if ref.kind == "min":
        args += ["--export-value", "cost"]
    clean = suffix in ("sg", "wsg")
    if clean:
        args += ["--drop-self-loops", "--parallel-arcs", "last"]
    arcs = ref.cleaned(self_loops=clean, parallel="last" if clean else None)
    r = run(*args)
    whole = all(a[2][column] == int(a[2][column]) and abs(a[2][column]) < 2**31
                for a in arcs) if column is not None else False
    if suffix in ("wel", "wsg") and (column is None or not whole) and arcs:
        assert r.returncode == 1 and not out.exists(), r.stderr
        return
    if suffix in ("wel", "wsg") and column is None:
        assert r.returncode == 1 and not out.exists(), r.stderr
        return
    assert r.returncode == 0, r.stderr
    if suffix == "mtx":
        check_mtx(out, ref, arcs, column)
    elif suffix in ("el", "wel", "edges"):
        columns = [] if suffix == "el" or column is None else [column]
        check_edge_list(out, arcs, 1 if suffix == "edges" else 0, columns)
    else:
        check_gap(out, ref, arcs, column if suffix == "wsg" else None)


@pytest.mark.parametrize("name,args,merge", [
    ("symmetric", [], "either"),
    ("directed", ["--undirected", "smaller"], "smaller"),
    ("self_loops_and_parallel", ["--drop-self-loops", "--parallel-arcs", "first",
                                 "--undirected", "larger"], "larger"),
    ("self_loops_and_parallel", ["--drop-self-loops", "--parallel-arcs", "least",
                                 "--undirected", "either"], "either"),
    ("huge_ids", ["--undirected", "either"], "either"),
    ("edges", [], None),
    ("edges_self_loop_and_repeat", ["--drop-self-loops", "--parallel-arcs", "last"], None),
    ("grouped", ["--drop-self-loops", "--parallel-arcs", "last", "--undirected", "smaller"],
     "smaller"),
    ("grouped", ["--drop-self-loops", "--parallel-arcs", "first", "--undirected", "either"],
     "either"),
    ("grouped_edges", ["--drop-self-loops", "--parallel-arcs", "first"], None),
    # The weight 0 fails the scan, but the larger of the two is written.
    ("grouped_zero", ["--parallel-arcs", "last", "--undirected", "larger"], "larger"),
])
def test_metis_fixtures(name, args, merge, tmp_path):
    path = fixture(tmp_path, name)
    ref = Dimacs(path)
    out = tmp_path / "out.graph"
    r = run(path, "--export", str(out), *args)
    assert r.returncode == 0, r.stderr
    rule = {"--parallel-arcs": args[args.index("--parallel-arcs") + 1]} \
        if "--parallel-arcs" in args else {}
    arcs = ref.cleaned(self_loops="--drop-self-loops" in args,
                       parallel=rule.get("--parallel-arcs"))
    check_metis(out, ref, arcs, main_column(ref), merge or "either", tmp_path)


def test_metis_grouped_chunks_same_as_a_copy(tmp_path):
    # Arcs grouped by source over several blocks of nodes (one-way and two-way
    # pairs, parallel arcs, self-loops): counted without the lists. The same
    # file on any thread count and as from the arcs in another order (the arc
    # lines reversed, the first of a set kept instead of the last). Chunks of
    # a block each: tests/export/ChunkedListsTest.cpp.
    rng = random.Random(7)
    n = 3 * 4096 + 500
    arcs = []
    for u in range(1, n + 1):
        for v in sorted({u + 1, u + 37, rng.randrange(1, n + 1)}):
            if v <= n:
                arcs.append((u, v, rng.randrange(1, 9)))
        if u % 3 == 0:
            arcs.append((u, u - 1, rng.randrange(1, 9)))
        if u % 97 == 0:
            arcs.append((u, u, 1))
        if u % 89 == 0 and u < n:
            arcs.append((u, u + 1, 9))
    lines = [f"a {u} {v} {w}\n" for u, v, w in arcs]
    grouped, backwards = tmp_path / "grouped.gr", tmp_path / "backwards.gr"
    grouped.write_text(f"p sp {n} {len(arcs)}\n" + "".join(lines))
    backwards.write_text(f"p sp {n} {len(arcs)}\n" + "".join(reversed(lines)))
    outs = []
    for path, rule, threads in ((grouped, "last", 4), (grouped, "last", 1), (grouped, "last", 7),
                                (backwards, "first", 3)):
        out = tmp_path / f"out{len(outs)}.graph"
        r = run(str(path), "--export", str(out), "--drop-self-loops", "--parallel-arcs", rule,
                "--undirected", "smaller", threads=threads)
        assert r.returncode == 0, r.stderr
        data = out.read_bytes()
        outs.append(data[data.index(b"\n") + 1:])
    assert outs[0] == outs[1] == outs[2] == outs[3]
    ref = Dimacs(str(grouped))
    check_metis(tmp_path / "out0.graph", ref, ref.cleaned(self_loops=True, parallel="last"),
                main_column(ref), "smaller", tmp_path)


# --- refusals: the element and the option named, nothing written ---------------

REFUSALS = [
    # fixture, suffix, extra options, status, words the message holds
    ("directed", "txt", [], 2, [".mtx", ".graph", ".wsg", ".edges"]),
    ("directed", "el", [], 1, ["weights", "--drop-values", ".wel"]),
    ("directed", "sg", [], 1, ["--drop-values", ".wsg"]),
    ("directed", "graph", [], 1, ["arc 1 -> 2", "no reverse", "--undirected"]),
    ("self_loops_and_parallel", "graph", ["--parallel-arcs", "first"], 1,
     ["arc 1 -> 1", "self-loop", "--drop-self-loops"]),
    ("self_loops_and_parallel", "graph", ["--drop-self-loops"], 1,
     ["arc 1 -> 2 (arc line 4", "repeats", "--parallel-arcs"]),
    ("self_loops_and_parallel", "graph", ["--drop-self-loops", "--parallel-arcs", "last"], 1,
     ["arc 1 -> 2", "weights 2 and its reverse 9", "--undirected"]),
    ("self_loops_and_parallel", "wsg", ["--drop-self-loops"], 1, ["repeats", "--parallel-arcs"]),
    ("fractional_negative", "graph", ["--undirected", "larger"], 1,
     ["-1.5", "whole numbers from 1"]),
    ("fractional_negative", "wsg", [], 1, ["arc 1 -> 2", "-1.5", "int32"]),
    ("fractional_negative", "wel", [], 1, ["-1.5", "int32"]),
    ("min", "mtx", [], 1, ["lowerBound", "cost", "--export-value"]),
    ("min", "mtx", ["--export-value", "cost"], 1, ["node 1", "supply 4", "--drop-values"]),
    ("min", "mtx", ["--export-value", "flow"], 1, ["\"flow\"", "lowerBound"]),
    ("no_arcs", "graph", [], 1, ["no edges"]),
    ("grouped", "graph", ["--parallel-arcs", "last", "--undirected", "either"], 1,
     ["arc 5 -> 5", "self-loop", "--drop-self-loops"]),
    ("grouped_zero", "graph", ["--parallel-arcs", "last", "--undirected", "smaller"], 1,
     ["arc 1 -> 2", "weights 0", "whole numbers from 1"]),
    ("directed", "gr", ["--export-value", "weights"], 2, ["--export-value", "DIMACS"]),
    ("directed", "graph", ["--undirected", "most"], 2, ["smaller, larger or either"]),
    ("directed", "mtx", ["--undirected", "smaller"], 2, ["--undirected", ".graph"]),
]


@pytest.mark.parametrize("name,suffix,args,status,words", REFUSALS,
                         ids=[f"{r[0]}-{r[1]}-{i}" for i, r in enumerate(REFUSALS)])
def test_refusals(name, suffix, args, status, words, tmp_path):
    path = fixture(tmp_path, name)
    out = tmp_path / f"out.{suffix}"
    out.write_text("old\n")
    r = run(path, "--export", str(out), *args)
    assert r.returncode == status, r.stderr
    for w in words:
        assert w in r.stderr, r.stderr
    assert out.read_text() == "old\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([out.name, f"{name}.gr"])


def test_labels_and_coordinates_need_an_option(tmp_path):
    path = tmp_path / "l.gr"
    path.write_text("p sp 2 1\nn 2 0 B\na 1 2 1\n")
    out = tmp_path / "l.mtx"
    r = run(str(path), "--export", str(out))
    assert r.returncode == 1 and "node 2" in r.stderr and "--drop-labels" in r.stderr
    assert not out.exists()
    assert run(str(path), "--export", str(out), "--drop-labels").returncode == 0
    co = tmp_path / "l.co"
    co.write_text("p aux sp co 2\nv 1 1 1\nv 2 2 2\n")
    r = run(str(path), "-c", str(co), "--export", str(out), "--export-coordinates",
            str(tmp_path / "x.co"))
    assert r.returncode == 2 and "--export-coordinates" in r.stderr


# --- the same bytes on any thread count, compressed as the name says ---------------

@pytest.mark.parametrize("suffix", FORMATS)
def test_same_bytes_on_any_thread_count_and_compressed(suffix, tmp_path):
    # DE has arcs of weight 0, which METIS refuses; New York's sample has none.
    name = "USA-road-d.NY.small.gr" if suffix == "graph" else "DE.gr"
    source = os.path.join(REAL, name) if REAL else ""
    if not os.path.exists(source):
        pytest.skip(f"no {name}")
    args = ["--drop-self-loops", "--parallel-arcs", "last", "--drop-values"]
    if suffix == "graph":
        args += ["--undirected", "either"]
    outs = []
    for threads, name in ((1, f"a.{suffix}"), (7, f"b.{suffix}"), (4, f"c.{suffix}.gz")):
        out = tmp_path / name
        r = run(source, "--export", str(out), *args, threads=threads)
        assert r.returncode == 0, r.stderr
        outs.append(out.read_bytes() if not name.endswith(".gz")
                    else gzip.decompress(out.read_bytes()))
    assert outs[0] == outs[1] == outs[2]
    assert len(outs[0]) > (1 << 16)


@pytest.mark.parametrize("suffix", ["sg", "wsg", "graph"])
def test_same_bytes_in_place_chunked_and_from_a_copy(suffix, tmp_path):
    # Arcs grouped by source are read in place and the incoming lists
    # gathered a chunk of nodes at a time; arcs in another order have their
    # out lists gathered so too. The same arcs kept give the same file:
    # reversed, the last of a set comes first.
    # DE has arcs of weight 0, which METIS refuses.
    name = "USA-road-d.NY.small.gr" if suffix == "graph" else "DE.gr"
    source = os.path.join(REAL, name) if REAL else ""
    if not os.path.exists(source):
        pytest.skip(f"no {name}")
    lines = open(source).read().splitlines(keepends=True)
    arcs = [l for l in lines if l.startswith("a ")]
    backwards = tmp_path / "backwards.gr"
    backwards.write_text("".join(l for l in lines if not l.startswith("a ")) +
                         "".join(reversed(arcs)))
    args = ["--drop-self-loops", "--drop-values"]
    if suffix == "graph":
        args += ["--undirected", "either"]
    outs = []
    for path, rule, threads in ((source, "last", 4), (source, "last", 3),
                                (str(backwards), "first", 4)):
        out = tmp_path / f"out{len(outs)}.{suffix}"
        r = run(path, "--export", str(out), "--parallel-arcs", rule, *args, threads=threads)
        assert r.returncode == 0, r.stderr
        data = out.read_bytes()
        # METIS's comment line names the file read.
        outs.append(data[data.index(b"\n") + 1:] if suffix == "graph" else data)
    assert outs[0] == outs[1] == outs[2]
    assert len(outs[0]) > (1 << 16)
