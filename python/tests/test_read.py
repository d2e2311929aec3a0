"""read(): every kind, every source, the errors and warnings, the threads."""

import errno
import gc
import io
import os
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import orvane_dimacs as od
from conftest import HOST, compressed, run_host

NAN = float("nan")

# One small file of each kind, with what it must read as.
KIND_CASES = {
    "sp": (
        "c a comment\np sp 4 3\na 1 2 7\na 2 3 -0\ne 4 1\nn 2 1.5 two\nv 1 10 20\nv 4 -1.25 3e2\n",
        dict(
            kind="sp",
            num_nodes=4,
            declared_arcs=3,
            tail=[0, 1, 3],
            head=[1, 2, 0],
            arc_values={"weight": [7.0, -0.0, 0.0]},
            node_values={"weight": [0.0, 1.5, 0.0, 0.0]},
            x=[10.0, NAN, NAN, -1.25],
            y=[20.0, NAN, NAN, 300.0],
            labels=[None, "two", None, None],
        ),
    ),
    "max": (
        "p max 4 3\nn 1 s\nn 4 t\na 1 2 5\na 2 4 2.5\na 1 3 0\n",
        dict(
            kind="max",
            num_nodes=4,
            tail=[0, 1, 0],
            head=[1, 3, 2],
            arc_values={"capacity": [5.0, 2.5, 0.0]},
            node_values={},
            source=0,
            sink=3,
            x=None,
        ),
    ),
    "min": (
        "p min 3 2\nn 1 4\nn 3 -4\na 1 2 0 4 3\na 2 3 1 5 -2\n",
        dict(
            kind="min",
            tail=[0, 1],
            head=[1, 2],
            arc_values={"lower": [0.0, 1.0], "capacity": [4.0, 5.0], "cost": [3.0, -2.0]},
            node_values={"supply": [4.0, 0.0, -4.0]},
        ),
    ),
    "asn": (
        "p asn 4 2\nn 2\nn 1\na 1 3 7\na 2 4 1\n",
        dict(kind="asn", tail=[0, 1], head=[2, 3], arc_values={"cost": [7.0, 1.0]}, first_side=[0, 1]),
    ),
    "edge": (
        "p edge 3 2\nn 2 9\ne 1 2\ne 2 3\n",
        dict(kind="edge", problem="edge", tail=[0, 1], head=[1, 2], arc_values={}, node_values={"weight": [0.0, 9.0, 0.0]}),
    ),
    "col": ("p col 3 1\ne 1 3\n", dict(kind="edge", problem="col", tail=[0], head=[2], arc_values={})),
}


def same(a, b):
    """Equal bit for bit (NaN and -0 included)."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def check(g, expected):
    for name, want in expected.items():
        got = getattr(g, name)
        if isinstance(want, dict):
            assert sorted(got) == sorted(want), name
            for k, v in want.items():
                assert same(got[k], v), (name, k, got[k], v)
        elif isinstance(want, list) and name != "labels":
            assert same(got, want), (name, got, want)
        else:
            assert got == want or (got is None and want is None), (name, got, want)


@pytest.mark.parametrize("kind", sorted(KIND_CASES))
def test_every_kind(kind, write_text):
    text, expected = KIND_CASES[kind]
    path = write_text("g." + kind, text)
    coordinates = None
    if kind == "sp":
        # The coordinate file's own lines come after the graph file's.
        coordinates = write_text("g.co", "p aux sp co 4\nv 2 5 6\nv 4 -1.25 3e2\n")
        expected = dict(expected, x=[10.0, 5.0, NAN, -1.25], y=[20.0, 6.0, NAN, 300.0])
    g = od.read(path, coordinates)
    check(g, expected)
    assert g.num_arcs == len(expected["tail"])
    assert g.tail.dtype == np.int32 and g.head.dtype == np.int32
    assert od.read_header(path)[:2] == (expected["kind"], expected.get("problem", kind))


SP_TEXT = KIND_CASES["sp"][0]


@pytest.mark.parametrize(
    "how", ["path", "pathlib", "file", "file-after-comment", "bytesio", "bytes", "bytearray", "gzip", "zstd", "xz", "bzip2"]
)
def test_every_source(how, tmp_path):
    plain = tmp_path / "g.gr"
    plain.write_text(SP_TEXT)
    if how == "path":
        g = od.read(str(plain))
    elif how == "pathlib":
        g = od.read(plain)
    elif how == "file":
        with open(plain, "rb") as f:
            g = od.read(f)
    elif how == "file-after-comment":
        # A file object read from where it stands (here, past its first line).
        with open(plain, "rb") as f:
            f.readline()
            g = od.read(f)
            assert f.read() == b""
    elif how == "bytesio":
        g = od.read(io.BytesIO(plain.read_bytes()))
    elif how == "bytes":
        g = od.read(plain.read_bytes())
    elif how == "bytearray":
        g = od.read(bytearray(plain.read_bytes()))
    else:
        packed = compressed(plain, how)
        g = od.read(packed)
        assert g.compression == how
        # The same bytes from memory and from a file object.
        assert same(od.read(packed.read_bytes()).tail, g.tail)
        with open(packed, "rb") as f:
            assert same(od.read(f).arc_values["weight"], g.arc_values["weight"])
    check(g, {k: v for k, v in KIND_CASES["sp"][1].items()})


def test_text_file_object_is_refused(tmp_path):
    (tmp_path / "g.gr").write_text(SP_TEXT)
    with open(tmp_path / "g.gr") as f, pytest.raises(TypeError, match="binary"):
        od.read(f)


@pytest.mark.parametrize("kind", ["sp", "max"])
def test_standard_input(kind, tmp_path):
    text = KIND_CASES[kind][0]
    packed = tmp_path / "g.gz"
    import gzip

    packed.write_bytes(gzip.compress(text.encode()))
    code = (
        "import orvane_dimacs as od; g = od.read('-'); "
        "print(g.kind, g.num_nodes, g.tail.tolist(), g.head.tolist())"
    )
    for data in (text.encode(), packed.read_bytes()):
        out = subprocess.run([sys.executable, "-c", code], input=data, capture_output=True, timeout=60, check=True)
        expected = KIND_CASES[kind][1]
        assert out.stdout.decode().split()[0] == kind


# Rejected lines: (file text, line, reason fragment); each checked against the C++ import too.
REJECTED = [
    ("p sp 3 2\na 1 2 5\na 1 9 5\n", 3),
    ("a 1 2 3\np sp 3 1\n", 1),
    ("p sp 3 1\np sp 3 1\n", 2),
    ("p sp -1 0\n", 1),
    ("p xx 3 1\n", 1),
    ("p max 3 2\nn 1 s\nn 2 t\na 1 2 x\n", 4),
    ("p max 3 1\nn 1 s\nn 1 t\n", 3),
    ("p min 3 1\na 1 2 0 4\n", 2),
    ("p min 3 1\nn 1 2\nn 3 -2\na 1 2 0 4 1\nn 1 2\n", 5),
    ("p edge 3 1\ne 1 4\n", 2),
    ("p asn 2 1\nn 3\n", 2),
]


@pytest.mark.parametrize("text,line", REJECTED)
def test_rejected_line(text, line, tmp_path):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(od.FormatError) as caught:
        od.read(path)
    e = caught.value
    assert isinstance(e, ValueError)
    assert e.line == line and e.path == str(path)
    assert str(e) == f"{path}:{line}: {e.reason}"
    # The same text as the C++ import's, on every thread count.
    with pytest.raises(od.FormatError) as again:
        od.read(path, threads=1)
    assert str(again.value) == str(e)
    if HOST:
        host = run_host("-q", path)
        assert host.returncode == 1
        assert f"orvane-import: {e}" in host.stderr.splitlines()


def test_rejected_coordinate_line(write_text):
    g = write_text("g.gr", "p sp 2 1\na 1 2 1\n")
    co = write_text("g.co", "v 1 0 0\nv 3 1 1\n")
    with pytest.raises(od.FormatError) as caught:
        od.read(g, co)
    assert caught.value.path == str(co) and caught.value.line == 2


def test_cut_compressed_file_is_a_read_failure(tmp_path):
    import gzip

    data = gzip.compress(("p sp 100 100\n" + "a 1 2 3\n" * 100).encode())
    with pytest.raises(od.FormatError) as caught:
        od.read(data[: len(data) // 2])
    assert caught.value.read_failure


@pytest.mark.parametrize(
    "make,err",
    [(lambda d: d / "missing.gr", errno.ENOENT), (lambda d: d, errno.EISDIR)],
    ids=["missing", "directory"],
)
def test_open_failure_is_oserror(make, err, tmp_path):
    path = make(tmp_path)
    with pytest.raises(OSError) as caught:
        od.read(path)
    assert caught.value.errno == err and caught.value.filename == str(path)
    with pytest.raises(OSError):
        od.read_header(path)
    (tmp_path / "g.gr").write_text("p sp 1 0\n")
    with pytest.raises(OSError) as caught:
        od.read(tmp_path / "g.gr", tmp_path / "missing.co")
    assert caught.value.errno == errno.ENOENT


@pytest.mark.parametrize(
    "text,kinds",
    [
        ("p sp 2 1\nx 1 2\na 1 2 1\nzz\n", [("unknown field", 2), ("unknown field", 4)]),
        ("p max 2 1\na 1 2 3\n", [("missing terminal", 1)]),
        ("c\np edge 3 2\ne 1 2\n", [("count mismatch", 2)]),
    ],
)
def test_warnings(text, kinds, write_text):
    path = write_text("w.txt", text)
    with pytest.warns(od.DimacsWarning) as caught:
        g = od.read(path)
    assert [(w.kind, w.line) for w in g.warnings] == kinds
    assert all(w.file == str(path) for w in g.warnings)
    assert [(str(path), line) for _, line in kinds] == [(w.filename, w.lineno) for w in caught]
    assert str(caught[0].message).startswith(f"{path}:{kinds[0][1]}: {kinds[0][0]}")


def test_unknown_line_is_worded_as_the_imports_word_it(write_text):
    # The token runs into "in line :", the line follows: the plug-ins' text.
    path = write_text("w.gr", "p sp 2 1\nzz 1 2\na 1 2 1\n")
    with pytest.warns(od.DimacsWarning):
        g = od.read(path)
    assert [w.text for w in g.warnings] == ["unknown field zzin line :\nzz 1 2"]


def test_many_warnings_are_summed_up(write_text):
    path = write_text("w.gr", "p sp 1 0\n" + "x\n" * 250)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        g = od.read(path)
    assert len(g.warnings) == 250 and len(caught) == 101
    assert "150 more warnings" in str(caught[-1].message)


def big_sp_text(nodes=20000, arcs=200000, seed=1):
    rng = np.random.default_rng(seed)
    t = rng.integers(1, nodes + 1, arcs)
    h = rng.integers(1, nodes + 1, arcs)
    w = rng.integers(0, 10000, arcs)
    lines = [f"p sp {nodes} {arcs}"] + [f"a {a} {b} {c}" for a, b, c in zip(t, h, w)]
    lines += [f"n {k} {k * 0.5} l{k}" for k in range(1, nodes + 1, 97)]
    lines += ["frob 1 2"] * 3
    lines += [f"v {k} {k * 1.5} {-k}" for k in range(nodes, 0, -1)]
    return "\n".join(lines) + "\n"


@pytest.mark.parametrize("kind", ["sp", "min"])
def test_threads_give_the_one_thread_result(kind, tmp_path, monkeypatch):
    if kind == "sp":
        text = big_sp_text()
    else:
        rng = np.random.default_rng(2)
        arcs = rng.integers(1, 5001, (100000, 2))
        text = "p min 5000 100000\nn 1 5\nn 2 -5\n" + "".join(
            f"a {a} {b} 0 {a % 7} {b % 11 - 5}\n" for a, b in arcs
        )
    path = tmp_path / "big.txt"
    path.write_text(text)
    # Small chunks, so that the arcs and the points go through many of them.
    monkeypatch.setenv("ORVANE_IMPORT_CHUNK_BYTES", "65536")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        one = od.read(path, threads=1)
        many = od.read(path, threads=8)
    assert one.threads == 1 and many.threads > 1
    for name in ("tail", "head", "x", "y"):
        assert same(getattr(one, name), getattr(many, name)) or getattr(one, name) is None
    for d in ("arc_values", "node_values"):
        for k in getattr(one, d):
            assert same(getattr(one, d)[k], getattr(many, d)[k])
    assert one.labels == many.labels and one.warnings == many.warnings


def test_views_outlive_the_graph(write_text):
    g = od.read(write_text("g.gr", SP_TEXT))
    tail, weights = g.tail, g.arc_values["weight"]
    part = weights[1:]
    assert not tail.flags.owndata and not tail.flags.writeable
    del g
    gc.collect()
    assert tail.tolist() == [0, 1, 3] and same(part, [-0.0, 0.0])
    del tail, weights
    gc.collect()
    assert same(part, [-0.0, 0.0])


@pytest.mark.parametrize("threads", [1, 8])
def test_progress_reaches_the_total(threads, tmp_path, monkeypatch):
    text = big_sp_text()
    cut = text.index("\nv ") + 1
    path, co = tmp_path / "big.gr", tmp_path / "big.co"
    path.write_text(text[:cut])
    co.write_text(text[cut:])
    total = path.stat().st_size + co.stat().st_size
    monkeypatch.setenv("ORVANE_IMPORT_CHUNK_BYTES", "65536")
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        od.read(path, co, progress=lambda done, total: seen.append((done, total)), threads=threads)
    assert len(seen) > 1 and seen[-1] == (total, total)
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)


def test_progress_callback_exception_stops_the_read(tmp_path):
    path = tmp_path / "big.gr"
    path.write_text(big_sp_text())

    def stop(done, total):
        raise RuntimeError("enough")

    for threads in (1, 4):
        with pytest.raises(RuntimeError, match="enough"):
            od.read(path, progress=stop, threads=threads)


def test_other_threads_run_during_a_read():
    data = big_sp_text(arcs=600000).encode()
    count = [0]
    running = threading.Event()
    done = threading.Event()

    def spin():
        running.set()
        while not done.is_set():
            count[0] += 1

    t = threading.Thread(target=spin)
    t.start()
    running.wait(10)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            before = count[0]
            od.read(data, threads=1)
            during = count[0] - before
    finally:
        done.set()
        t.join(10)
    # With the GIL held the whole read, the spinning thread would not move.
    assert during > 1000


INTERRUPTED = """
import sys, orvane_dimacs as od
print("reading", flush=True)
try:
    od.read("-", kind="sp", threads=THREADS)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(3)
print("finished", flush=True)
"""


@pytest.mark.parametrize("threads", [1, 4])
def test_interrupt_stops_a_long_read(threads):
    # An endless stream: only the signal can end the read.
    child = subprocess.Popen(
        [sys.executable, "-c", INTERRUPTED.replace("THREADS", str(threads))],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        assert child.stdout.readline().strip() == b"reading"
        block = b"a 1 2 3\n" * 65536
        child.stdin.write(b"p sp 5 0\n")
        deadline = time.monotonic() + 30
        sent = False
        while child.poll() is None and time.monotonic() < deadline:
            try:
                child.stdin.write(block)
                child.stdin.flush()
            except BrokenPipeError:
                break
            if not sent and time.monotonic() > deadline - 29:
                child.send_signal(signal.SIGINT)
                sent = True
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 3, err.decode()
    assert out.strip() == b"interrupted"


def test_read_header(write_text):
    h = od.read_header(write_text("g.gr", "c\nc\np sp 9 12\na 1 2 x y z\nbroken"))
    assert h == od.Header("sp", "sp", 9, 12, 3, "none")
    assert od.read_header(write_text("e.col", "p col 4 2\n")).kind == "edge"
    assert od.read_header(write_text("none.gr", "c only\n")).kind is None
    with pytest.raises(od.FormatError) as caught:
        od.read_header(write_text("bad.gr", "a 1 2 3\np sp 1 1\n"))
    assert caught.value.line == 1


def test_kind_insisted_on(write_text):
    path = write_text("g.max", KIND_CASES["max"][0])
    with pytest.raises(od.FormatError, match="not 'sp'"):
        od.read(path, kind="sp")
    with pytest.raises(ValueError):
        od.read(path, kind="flow")
    with pytest.raises(ValueError, match="shortest-path"):
        od.read(path, write_text("g.co", "v 1 0 0\n"))


# A coordinate file is read beside the graph file on several threads; what it
# gives must be what reading it after the graph file gives.
CO_CASES = {
    "points": "c\np aux sp co 3\n" + "".join(f"v {k} {k}.5 -{k}\n" for k in (3, 1, 2, 1)),
    "with an arc": "v 1 1 1\na 2 3 4\nv 2 2 2\n",
    "with a node line": "v 1 1 1\nn 2 7 seven\n",
    "unknown line": "v 1 1 1\nq 5\nvv\n",
    "rejected": "v 1 1 1\nv 4 0 0\n",
}


@pytest.mark.parametrize("case", sorted(CO_CASES))
@pytest.mark.parametrize("graph_points", [False, True], ids=["plain graph", "graph with v lines"])
def test_coordinates_beside_the_graph_file(case, graph_points, tmp_path):
    gr = tmp_path / "g.gr"
    gr.write_text("p sp 3 2\na 1 2 1\na 2 3 2\n" + ("v 2 9 9\nv 3 8 8\n" if graph_points else ""))
    co = tmp_path / "g.co"
    co.write_text(CO_CASES[case])

    def outcome(threads):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            try:
                g = od.read(gr, co, threads=threads)
            except od.FormatError as e:
                return str(e)
        return (g.tail.tolist(), g.head.tolist(), g.arc_values["weight"].tobytes(), g.x.tobytes(),
                g.y.tobytes(), g.node_values["weight"].tobytes(), g.labels, g.warnings,
                [str(w.message) for w in caught])

    one = outcome(1)
    assert outcome(8) == one
    if case == "rejected":
        assert one.startswith(f"{co}:2: ")


def test_interrupt_ends_the_wait_for_a_stream():
    # Standard input that never gives a byte: the kind is looked for first.
    code = INTERRUPTED.replace('kind="sp", threads=THREADS', "")
    child = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    try:
        assert child.stdout.readline().strip() == b"reading"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=20)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 3, err.decode()
