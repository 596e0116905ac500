"""The worked notebook examples/mirdal_from_python.ipynb: its cells are
written here, and it is run in examples/ by Debian's nbclient on the
ipykernel of /usr/bin/python3.

    notebook.py write     makes the notebook anew from the cells below, runs
                          it and writes it with its outputs (after a change
                          of the cells, or of what the commands print)
    notebook.py check     runs the committed notebook and fails where a cell
                          raises or a text output differs from the committed
                          one (the pictures are not compared)

PYTHONPATH must reach the module (build/python)."""
import copy
import pathlib
import sys

import nbclient
import nbformat

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
NOTEBOOK = EXAMPLES / "mirdal_from_python.ipynb"

CELLS = [
    ("markdown", """# mirdal from Python

The commands of mirdal as functions, beside scikit-rf: read a measured device, scan it, design
oscillators at one frequency over several resonator couplings, and make a stable device oscillate with
feedback. Every value is the one the command line prints (`mirdal scan --csv`, `mirdal circuit --json`)."""),
    ("code", """%matplotlib inline
import matplotlib.pyplot as plt
import pandas as pd
import skrf
import mirdal

device = skrf.Network("demo_fet.s2p")   # the demonstration device of examples/ (not a real part)
device"""),
    ("markdown", """## The scan: where the device oscillates best

`mirdal.scan` takes a path, a Network or arrays (f in Hz, S as n x 2 x 2) and returns the columns of the
scan's CSV as a DataFrame."""),
    ("code", """rows = mirdal.scan(device)
rows[["FREQ [GHz]", "K", "GNMAX port 2 [Y0]", "DIST port 2 [mm]", "GNMAX port 1 [Y0]", "status"]].head(8)"""),
    ("code", """fig, (k_axis, g_axis) = plt.subplots(2, 1, sharex=True, figsize=(7, 5))
k_axis.plot(rows["FREQ [GHz]"], rows["K"], marker=".")
k_axis.axhline(1, color="grey", linewidth=0.8)
k_axis.set_ylabel("K")
for port in (2, 1):
    g_axis.plot(rows["FREQ [GHz]"], rows[f"GNMAX port {port} [Y0]"], marker=".", label=f"output on port {port}")
g_axis.set_xlabel("frequency [GHz]")
g_axis.set_ylabel("GNMAX [Y0]")
g_axis.legend()
fig.tight_layout()"""),
    ("markdown", """## Circuits at 4 GHz over the resonator's coupling

`mirdal.circuit` returns the document of `mirdal circuit --json` as a dict; every option of the command
is a keyword argument of the same name. The verdict is the start-up count's over the file's whole band."""),
    ("code", """table = []
for rho in (0.8, 0.9, 0.95, 0.99):
    doc = mirdal.circuit(device, at=4, rho=rho)
    for d in doc["designs"]:
        table.append({"RHO": rho, "output": d["output"], "verdict": d["verdict"],
                      "threshold RHO": d["threshold_rho"],
                      "ranked": d["output"] in doc["ranking"]})
pd.DataFrame(table)"""),
    ("code", """doc = mirdal.circuit(device, at=4, rho=0.95)
best = next(d for d in doc["designs"] if d["output"] == doc["ranking"][0])
pd.DataFrame([{"part": p["name"], "kind": p["kind"], "value": p["value"], "unit": p["unit"]}
              for p in best["parts"]])"""),
    ("markdown", """The load is built from the 50 ohm load resistor by the network in `match`, its elements from the
device's port to the resistor (here the single stub on 50 ohm line, the first form that can be etched)."""),
    ("code", """network = best["match"]
print(network["form"], "solution", network["solution"], "buildable:", network["buildable"])
pd.DataFrame([{"kind": e["kind"], "connection": e["connection"], "value": e["value"], "unit": e["unit"],
               "width [mm]": e.get("width_mm")} for e in network["elements"]])"""),
    ("markdown", """## Feedback: a new device as a Network

`mirdal.feedback` returns the device `mirdal feedback` writes, as a scikit-rf Network with its noise
parameters; here the demonstration device taken common gate with 1 nH from the gate to ground."""),
    ("code", """common_gate = mirdal.feedback(device, common="base", lead="1nH")
print(common_gate)
print("noise parameters:", common_gate.noisy)
print(common_gate.comments.splitlines()[2])"""),
    ("code", """cg_rows = mirdal.scan(common_gate, config=1)
cg_rows[["FREQ [GHz]", "K", "GNMAX port 2 [Y0]", "GNMAX port 1 [Y0]"]].head(5)"""),
]


def client(nb):
    return nbclient.NotebookClient(nb, timeout=300, kernel_name="python3",
                                   resources={"metadata": {"path": str(EXAMPLES)}})


def texts(nb):
    """Each code cell's text outputs, pictures left out."""
    out = []
    for cell in nb.cells:
        if cell.cell_type != "code":
            continue
        shown = []
        for o in cell.outputs:
            if o.output_type == "stream":
                shown.append(o.text)
            elif "data" in o:
                shown.append(o.data.get("text/plain", ""))
        out.append(shown)
    return out


def write():
    nb = nbformat.v4.new_notebook()
    nb.metadata["kernelspec"] = {"name": "python3", "display_name": "Python 3 (ipykernel)", "language": "python"}
    for kind, source in CELLS:
        nb.cells.append(nbformat.v4.new_markdown_cell(source) if kind == "markdown" else
                        nbformat.v4.new_code_cell(source))
    for i, cell in enumerate(nb.cells):
        cell["id"] = "cell-%d" % i  # the same ids each time, so that a rewrite changes only what changed
    client(nb).execute()
    nbformat.write(nb, str(NOTEBOOK))


def check():
    committed = nbformat.read(str(NOTEBOOK), as_version=4)
    fresh = copy.deepcopy(committed)
    client(fresh).execute()  # raises CellExecutionError where a cell raises
    if texts(fresh) != texts(committed):
        for i, (a, b) in enumerate(zip(texts(fresh), texts(committed))):
            if a != b:
                print("code cell %d: now\n%s\ncommitted\n%s" % (i, "".join(a), "".join(b)))
        sys.exit("the notebook's outputs are not those committed: run tests/python/notebook.py write")


if __name__ == "__main__":
    {"write": write, "check": check}[sys.argv[1]]()
