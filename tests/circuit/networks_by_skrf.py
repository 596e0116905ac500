"""The load's networks of `mirdal circuit` as a user builds them, modelled
apart from the program: each line and stub by scikit-rf's own microstrip
model (skrf.media.MLine: Hammerstad and Jensen's impedance of the width as
printed, zero strip thickness, no loss, and the dispersion model named on the
command line), each part as an ideal lumped part, cascaded by scikit-rf and
ended in the 50 ohm load resistor.

    networks_by_skrf.py REPORT.txt REPORT.json DISPERSION

REPORT.txt and REPORT.json are the text report and the JSON of one run.
Prints a line per network of every design, tab-separated:

    output form solution buildable printed full rounding width_rule

printed and full: |Gamma - Gamma_asked|, in 50 ohm, of the network built
from the report's printed digits and from the JSON's full ones against the
load the design asks for at f0; rounding: the two models' |Gamma| apart;
width_rule: "ok" where every printed width is etchable by the rule or the
report names the line as not, else what is wrong. A network whose line has
no strip of the line model prints "no-strip" in place of the numbers."""
import json
import re
import sys

import numpy
if not hasattr(numpy, "complex"):  # Debian's scikit-rf 0.15 still uses the alias NumPy 1.24 removed
    numpy.complex = complex
import skrf
from skrf.media import MLine, DefinedGammaZ0

TITLE = re.compile(r"(single stub, solution \d|lumped L-section, solution \d|quarter-wave line)")
ELEMENT = re.compile(
    r"a (series|shunt) (line|open stub|short stub|capacitor|inductor) of ([-\d.e+]+) (ohm|pF|nH)"
    r"(?:, ([-\d.e+]+) mm \(([-\d.e+]+) deg, (?:([-\d.e+]+) mm wide|no strip of the line model)\))?")
MIN_WIDTH_MM, MIN_RATIO, MAX_RATIO = 0.1, 0.01, 100


def printed_networks(text):
    """Per design with a load, its networks as printed: (entry, why not built)."""
    designs, current, entry = [], None, None
    for line in text.splitlines():
        body, indent = line.strip(), len(line) - len(line.lstrip())
        if line.startswith("  The load's network"):
            current = []
            designs.append(current)
            continue
        if current is None:
            continue
        if indent <= 2:
            current = None
        elif indent == 4 and TITLE.match(body):
            entry = [body, ""]
            current.append(entry)
        elif indent >= 6 and entry is not None and body.startswith("cannot be built"):
            entry[1] = body
        elif indent >= 6 and entry is not None and entry[1]:
            entry[1] += " " + body
        elif indent >= 6 and entry is not None:
            entry[0] += " " + body
    return designs


def elements_of(entry):
    out = []
    for m in ELEMENT.finditer(entry):
        how, kind, value, unit, length, _, width = m.groups()
        line = unit == "ohm"
        out.append({"connection": how, "kind": kind.replace(" ", "_"), "unit": unit,
                    "value": float(length) if line else float(value),
                    "impedance_ohm": float(value) if line else None,
                    "width_mm": float(width) if width else None, "no_strip": line and not width})
    return out


def admittance(elements, f_ghz, er, h_mm, dispersion):
    """The network's admittance at the port in Y0, or None without a strip."""
    freq = skrf.Frequency(f_ghz, f_ghz, 1, "ghz")
    ideal = DefinedGammaZ0(freq, z0=50, Z0=50)
    chain = None
    for e in elements:
        if e["kind"] == "resistor":
            break
        if e["kind"] in ("line", "open_stub", "short_stub"):
            if e.get("width_mm") is None:
                return None
            strip = MLine(freq, w=e["width_mm"] * 1e-3, h=h_mm * 1e-3, t=0.0, ep_r=er, rho=None, tand=0,
                          diel="frequencyinvariant", disp=dispersion)
            length = e["value"] * 1e-3
            part = {"line": strip.line, "open_stub": strip.shunt_delay_open,
                    "short_stub": strip.shunt_delay_short}[e["kind"]](length, "m")
        elif e["kind"] == "capacitor":
            c = e["value"] * 1e-12
            part = ideal.capacitor(c) if e["connection"] == "series" else ideal.shunt_capacitor(c)
        else:
            l = e["value"] * 1e-9
            part = ideal.inductor(l) if e["connection"] == "series" else ideal.shunt_inductor(l)
        chain = part if chain is None else chain ** part
    # The far port in the 50 ohm resistor; scikit-rf puts an impedance step
    # wherever two ports' impedances differ.
    ended = chain ** ideal.match()
    g = ended.s[0, 0, 0]
    return 50 / (ended.z0[0, 0] * (1 + g) / (1 - g))


def reflection(y):
    return (1 - y) / (1 + y)


def width_rule(elements, why_not, h_mm):
    """Whether every printed width is etchable by the rule or named as not."""
    for e in elements:
        if e["impedance_ohm"] is None:
            continue
        line = "the line of %.4g ohm" % e["impedance_ohm"]
        if e["no_strip"]:
            if line + ": the line model has no strip" not in why_not:
                return "%s: no strip, not named" % line
            continue
        w = e["width_mm"]
        etchable = w >= MIN_WIDTH_MM and MIN_RATIO * h_mm <= w <= MAX_RATIO * h_mm
        # A line may be refused for another reason (a load across terminals
        # that are not grounded), but its width only where it is not etchable.
        refused_for_width = "%s is %.4g mm wide" % (line, w) in why_not
        if (etchable and refused_for_width) or (not etchable and line not in why_not):
            return "%s, %g mm wide: %s" % (line, w, "refused though etchable" if etchable else "not etchable, not named")
    return "ok"


def json_width_rule(network, h_mm):
    """The JSON's word on the same: a line without a strip, or of a width
    the rule does not etch, leaves its network not buildable and says why."""
    for e in network["elements"]:
        if "width_mm" not in e:
            continue
        w = e["width_mm"]
        if w is None or not (w >= MIN_WIDTH_MM and MIN_RATIO * h_mm <= w <= MAX_RATIO * h_mm):
            if network["buildable"] or not network["why_not_buildable"]:
                return "JSON: a line %s wide in a network said to be buildable" % w
    return "ok"


def main(text_path, json_path, dispersion):
    doc = json.load(open(json_path))
    er, h = doc["substrate"]["er"], doc["substrate"]["h_mm"]
    f0 = doc["frequency_ghz"]
    loaded = [d for d in doc["designs"] if d["match"]]
    printed = printed_networks(open(text_path).read())
    if len(printed) != len(loaded):
        sys.exit("%d designs with a network printed, %d in the JSON" % (len(printed), len(loaded)))
    for d, entries in zip(loaded, printed):
        asked = reflection(complex(d["load"]["conductance_y0"], d["load"].get("tuning_susceptance_y0", 0.0)))
        if len(entries) != len(d["match"]["networks"]):
            sys.exit("%s: %d networks printed, %d in the JSON" % (d["output"], len(entries), len(d["match"]["networks"])))
        for (entry, why_not), network in zip(entries, d["match"]["networks"]):
            ours = elements_of(entry)
            head = [d["output"], network["form"], str(network["solution"]), str(network["buildable"]).lower()]
            rule = width_rule(ours, why_not, h)
            if rule == "ok":
                rule = json_width_rule(network, h)
            by_print = admittance(ours, f0, er, h, dispersion)
            by_json = admittance(network["elements"], f0, er, h, dispersion)
            if by_print is None or by_json is None:
                print("\t".join(head + ["no-strip", "no-strip", "no-strip", rule]))
                continue
            g_print, g_json = reflection(by_print), reflection(by_json)
            print("\t".join(head + ["%.6g" % abs(g_print - asked), "%.6g" % abs(g_json - asked),
                                    "%.6g" % abs(g_print - g_json), rule]))


if __name__ == "__main__":
    main(*sys.argv[1:4])
