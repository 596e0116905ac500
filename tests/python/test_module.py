"""The Python module against the program: the same values as the command's
JSON and CSV, a Network or arrays read as the file is, the command's errors
and messages, the interpreter's lock released while a command runs, and a
help that lists every option of the command."""
import csv
import io
import json
import math
import os
import pathlib
import subprocess
import threading
import warnings

import jsonschema
import numpy as np
import pytest
import skrf

import mirdal

SOURCE = pathlib.Path(os.environ["MIRDAL_SOURCE_DIR"])
BINARY = os.environ["MIRDAL_BINARY"]
DEMO = str(SOURCE / "examples" / "demo_fet.s2p")
K_ABOVE_ONE = str(SOURCE / "tests" / "circuit" / "k_above_one.s2p")
NEAR_LINE_END = str(SOURCE / "tests" / "circuit" / "near_line_end.s2p")
SCHEMA = json.loads((SOURCE / "circuit.schema.json").read_text())


def command(*args, ok=(0,)):
    r = subprocess.run([BINARY, *args], capture_output=True, text=True)
    assert r.returncode in ok, r.stderr
    return r


def first_error_line(r):
    return r.stderr.splitlines()[0].removeprefix("mirdal: ")


# Every option of circuit tried, on both branches.
CIRCUIT_CASES = [
    (DEMO, dict(at=4), ["--at", "4"]),
    (DEMO, dict(at="4500MHz", rho=0.95, q0=2000, margin=2.5, port=1), ["--at", "4500MHz", "--rho", "0.95", "--q0",
                                                                      "2000", "--margin", "2.5", "--port", "1"]),
    (DEMO, dict(at=6, line=(3.55, 0.508), dr_diameter=(6, 0.8), tolerance="none,part=2%", trials=300, seed=7, jobs=3),
     ["--at", "6", "--line", "3.55,0.508", "--dr-diameter", "6,0.8", "--tolerance", "none,part=2%", "--trials", "300",
      "--seed", "7", "--jobs", "3"]),
    (DEMO, dict(at=4, nf=1.5, power=3, flicker=1e6, psat=18, vswr=2, tauf=1.5, temp=(-20, 70)),
     ["--at", "4", "--nf", "1.5", "--power", "3", "--flicker", "1e6", "--psat", "18", "--vswr", "2", "--tauf", "1.5",
      "--temp", "-20,70"]),
    (K_ABOVE_ONE, dict(at=4), ["--at", "4"]),
    (K_ABOVE_ONE, dict(at=4, load="E-C", config=1), ["--at", "4", "--load", "E-C", "--config", "1"]),
]


@pytest.mark.parametrize("path,options,args", CIRCUIT_CASES)
def test_circuit_is_the_commands_json(path, options, args):
    expected = json.loads(command("circuit", path, "--json", *args, ok=(0, 3)).stdout)
    doc = mirdal.circuit(path, **options)
    assert doc == expected
    jsonschema.validate(doc, SCHEMA)


@pytest.mark.parametrize("options,args", [
    (dict(), []),
    (dict(config=1, line=(3.55, 0.508), from_=4, to="9GHz", jobs=2), ["--config", "1", "--line", "3.55,0.508",
                                                                      "--from", "4", "--to", "9GHz", "--jobs", "2"]),
    (dict(fragile=True, to=6), ["--fragile", "--to", "6"]),
])
def test_scan_is_the_commands_csv(options, args):
    rows = list(csv.reader(io.StringIO(command("scan", DEMO, K_ABOVE_ONE, "--csv", *args).stdout, newline="")))
    columns = mirdal.scan([DEMO, K_ABOVE_ONE], **options)
    assert list(columns.columns) == rows[0]
    assert len(columns) == len(rows) - 1
    for i, name in enumerate(rows[0]):
        for cell, value in zip((r[i] for r in rows[1:]), columns[name]):
            if isinstance(value, float):
                assert (cell == "" and math.isnan(value)) or float(cell) == value, name
            else:
                assert cell == value, name


def without_name(doc):
    return {k: v for k, v in doc.items() if k not in ("file", "file_bytes_hex")}


def close(a, b):
    """The same document, numbers to within what passing through complex
    numbers changes (a few units of the last place)."""
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-12)
    return a == b


def test_a_network_reads_as_its_file():
    network = skrf.Network(DEMO)
    # The typed run's Reals are equal; the circuit's doubles to the last digits.
    assert mirdal.scan(network).drop(columns="file").equals(mirdal.scan(DEMO).drop(columns="file"))
    doc = mirdal.circuit(network, at=4, trials=50, seed=1)
    assert doc["file"] == "network demo_fet"
    assert close(without_name(doc), without_name(mirdal.circuit(DEMO, at=4, trials=50, seed=1)))
    # Arrays with the file's noise lines, and a reference of 75 ohm.
    rows = [line.split() for line in open(DEMO) if line.strip() and line[0] not in "!#"]
    lines = np.array([r for r in rows if len(r) == 5], dtype=float)
    assert lines.shape == (9, 5)
    noise = {"f": lines[:, 0] * 1e9, "nfmin_db": lines[:, 1], "gamma_opt": lines[:, 2] * np.exp(1j * np.radians(
        lines[:, 3])), "rn": lines[:, 4] * 50}
    # Arrays carry no comments to name the device's kind: the flicker corner given to both.
    from_arrays = mirdal.circuit((network.f, network.s, 50, noise), at=4, flicker=1e7)
    assert from_arrays["file"] == "arrays"
    assert close(without_name(from_arrays), without_name(mirdal.circuit(DEMO, at=4, flicker=1e7)))
    eye = np.eye(2)
    z = 50 * (eye + network.s) @ np.linalg.inv(eye - network.s)
    at_75 = skrf.Network(frequency=network.frequency, s=(z - 75 * eye) @ np.linalg.inv(z + 75 * eye), z0=75)
    renormalised, from_file = mirdal.circuit(at_75, at=4), mirdal.circuit(DEMO, at=4)
    assert close(renormalised["k"], from_file["k"])
    assert all(close(a["parts"], b["parts"]) for a, b in zip(renormalised["designs"], from_file["designs"]))


def test_feedback_is_the_commands_device(tmp_path):
    out = tmp_path / "cg.s2p"
    command("feedback", DEMO, "--common", "base", "--lead", "1nH", "-o", str(out))
    expected = skrf.Network(str(out))
    got = mirdal.feedback(DEMO, common="base", lead="1nH")
    np.testing.assert_array_equal(got.f, expected.f)
    np.testing.assert_allclose(got.s, expected.s, rtol=1e-15)
    noise_f = expected.noise_freq.f
    np.testing.assert_array_equal(got.noise_freq.f, noise_f)
    np.testing.assert_allclose(got.noise, expected.noise, rtol=1e-12)
    assert "Common terminal: the base (gate)" in got.comments
    # Judged as the command judges its file: with what the device does alone.
    judged = json.loads(command("circuit", str(out), "--at", "4", "--config", "1", "--json", ok=(0, 3)).stdout)
    assert close(without_name(mirdal.circuit(got, at=4, config=1)), without_name(judged))
    best = mirdal.feedback(DEMO, common="base", best=True, at=4, range=(-100, 100))
    assert "Chosen by --best at 4 GHz" in best.comments


def test_errors_are_the_commands(tmp_path):
    missing = str(tmp_path / "none.s2p")
    with pytest.raises(FileNotFoundError) as e:
        mirdal.circuit(missing, at=4)
    assert str(e.value) == first_error_line(command("circuit", missing, "--at", "4", ok=(1,)))
    assert e.value.errno == 2
    bad = SOURCE / "tests" / "touchstone" / "not_a_number.s2p"
    with pytest.raises(ValueError) as e:
        mirdal.scan(str(bad))
    assert str(e.value) == first_error_line(command("scan", str(bad), "--csv", ok=(1,)))
    for options, args in [(dict(at=30), ["--at", "30"]), (dict(at=4, rho=2), ["--at", "4", "--rho", "2"]),
                          (dict(at=4, load="B-C"), ["--at", "4", "--load", "B-C"]), (dict(), [])]:
        with pytest.raises(ValueError) as e:
            mirdal.circuit(DEMO, **options)
        assert str(e.value) == first_error_line(command("circuit", DEMO, *args, ok=(1, 2)))
    with pytest.raises(ValueError, match="^the new device: not written: No reactance from -1 to 1 ohm"):
        mirdal.feedback(K_ABOVE_ONE, common="emitter", best=True, at=4, range=(-1, 1))
    with pytest.raises(TypeError, match="unexpected keyword argument 'json'"):
        mirdal.circuit(DEMO, at=4, json=True)
    # A network's error names its point, not a line of a file.
    network = skrf.Network(DEMO)
    f = network.f.copy()
    f[[3, 4]] = f[[4, 3]]
    with pytest.raises(ValueError) as e:
        mirdal.scan((f, network.s))
    assert str(e.value) == "arrays, frequency point 5: frequency 3.5e+09 Hz is below 4e+09 Hz on frequency point 4"
    with pytest.raises(ValueError, match="n x 2 x 2"):
        mirdal.scan((f, network.s[:, :1, :]))


def test_warnings_are_python_warnings():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mirdal.circuit(NEAR_LINE_END, at=46.8, line=(4.4, 1.6), port=1)
    expected = [x for x in command("circuit", NEAR_LINE_END, "--at", "46.8", "--line", "4.4,1.6", "--port", "1")
                .stderr.splitlines() if ": warning: " in x]
    assert expected and [str(w.message) for w in caught if w.category is mirdal.MirdalWarning] == expected


def test_the_lock_is_released_while_a_command_runs():
    # While one thread runs a long Monte Carlo, another runs Python code.
    ticks, done = [0], threading.Event()

    def count():
        while not done.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = ticks[0]
        docs = []
        workers = [threading.Thread(target=lambda: docs.append(mirdal.circuit(DEMO, at=4, trials=4000, seed=3,
                                                                             jobs=1))) for _ in range(2)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        during = ticks[0] - before
    finally:
        done.set()
        counter.join()
    assert len(docs) == 2 and docs[0] == docs[1]
    assert during > 10000


def test_help_reads_as_the_commands():
    for name, function in [("scan", mirdal.scan), ("circuit", mirdal.circuit), ("feedback", mirdal.feedback)]:
        usage = command(name, "--help").stdout
        doc = function.__doc__
        listed = usage.split("Options:")[1].split("Examples:")[0]
        options = [line.split()[0] for line in listed.splitlines() if line.startswith("  -")]
        for option in options:
            if option in ("-h,", "--help", "--csv", "--json", "--wide", "-o,"):
                continue
            keyword = option.lstrip("-").replace("-", "_")
            keyword = keyword + "_" if keyword in ("from",) else keyword
            assert "\n  " + keyword + "=" in doc, (name, option)
        assert "Returns:" in doc
