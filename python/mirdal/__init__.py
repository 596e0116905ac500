"""mirdal from Python: the program's commands as functions.

    import skrf, mirdal
    device = skrf.Network("amp.s2p")
    rows = mirdal.scan(device)                        # the scan's columns
    doc = mirdal.circuit(device, at=4, rho=0.95)      # circuit --json, as a dict
    cg = mirdal.feedback(device, common="base", lead="1nH")   # a new Network

Each function runs the command itself, in this process and without the
interpreter's lock: the same reader, the same designs, the same values as
the command line. A source is a Touchstone file's path, a scikit-rf Network
or arrays (f in Hz, S as n x 2 x 2 complex). The options are the command's
own, as keyword arguments of the same names ('-' written '_'), their values
as the command line takes them (a number, a text such as "4500MHz", a pair
as a tuple). A file that cannot be read raises OSError, data the reader
refuses and options the command refuses raise ValueError, each with the
command's message; the command's warnings are Python warnings (MirdalWarning)
and its notes go to standard error.
"""

import csv as _csv
import inspect as _inspect
import io as _io
import json as _json
import keyword as _keyword
import math as _math
import os as _os
import re as _re
import sys as _sys
import textwrap as _textwrap
import warnings as _warnings

import numpy as _np

from . import _mirdal

__version__ = _mirdal.version
__all__ = ["scan", "circuit", "feedback", "MirdalWarning"]


class MirdalWarning(UserWarning):
    """A warning of mirdal's commands, as the command line says it."""


# ---- Sources: a path, a Network, or arrays


class _Source:
    """One FILE of a command: the name its messages show, and the Touchstone
    text of a network held here (None: read from the path)."""

    def __init__(self, name, text=None, first_line=0, points=0):
        self.name, self.text = name, text
        # The text's line of the first network point, and how many there are.
        self.first_line, self.points = first_line, points

    def point(self, line):
        """What a message says instead of the text's line."""
        k = line - self.first_line + 1
        if 1 <= k <= self.points:
            return "frequency point %d" % k
        if k > self.points:
            return "noise point %d" % (k - self.points)
        return "the header"


def _number(x):
    """The shortest text that reads back as x."""
    return repr(float(x))


def _reference(z0, n):
    """The reference impedances of ports 1 and 2: real, positive and the same
    at every frequency, as a Touchstone file holds them."""
    z = _np.asarray(z0, dtype=complex)
    if z.ndim == 0:
        z = _np.full((n, 2), z)
    elif z.ndim == 1 and z.shape[0] == 2:
        z = _np.broadcast_to(z, (n, 2))
    elif z.ndim == 1 and z.shape[0] == n:
        z = _np.stack([z, z], axis=1)
    if z.shape != (n, 2):
        raise ValueError("the reference impedance must be one number, one per port, or one per port and frequency, "
                         "not of shape %s" % (z.shape,))
    if _np.any(z.imag != 0) or not _np.all(z.real > 0) or _np.any(z != z[0]):
        raise ValueError("the reference impedance must be real, above 0 ohm and the same at every frequency, as a "
                         "Touchstone file holds it")
    return z[0, 0].real, z[0, 1].real


def _network_text(name, f, s, z0, noise, comments=""):
    """The Touchstone version 2 text of the network, every number in full,
    which the command's reader then reads as it reads a file; the network's
    comments (a device feedback wrote says there what it does alone) as the
    file's."""
    f = _np.asarray(f, dtype=float)
    s = _np.asarray(s, dtype=complex)
    if f.ndim != 1 or s.shape != (f.shape[0], 2, 2):
        raise ValueError("a network needs f as n frequencies in Hz and S as n x 2 x 2, not f of shape %s and S of "
                         "shape %s" % (f.shape, s.shape))
    n = f.shape[0]
    z1, z2 = _reference(z0, n)
    notes = [name] + [line for line in (comments or "").splitlines() if line.strip()]
    head = ["! " + _re.sub(r"[\x00-\x1f\x7f]", "?", line) for line in notes] + ["[Version] 2.0", "# Hz S RI R 50", "[Number of Ports] 2", "[Two-Port Data Order] 21_12",
            "[Number of Frequencies] %d" % n]
    if noise is not None:
        head.append("[Number of Noise Frequencies] %d" % len(noise[0]))
    head += ["[Reference] %s %s" % (_number(z1), _number(z2)), "[Network Data]"]
    lines = list(head)
    for k in range(n):
        m = s[k]
        lines.append(" ".join(_number(v) for v in (f[k], m[0, 0].real, m[0, 0].imag, m[1, 0].real, m[1, 0].imag,
                                                   m[0, 1].real, m[0, 1].imag, m[1, 1].real, m[1, 1].imag)))
    if noise is not None:
        # Rn normalised to port 1's reference, as the reader reads it.
        lines.append("[Noise Data]")
        for fn, nf, g, rn in zip(*noise):
            lines.append(" ".join(_number(v) for v in (fn, nf, abs(g), _math.degrees(_np.angle(g)), rn / z1)))
    lines.append("[End]")
    return _Source(name, "\n".join(lines) + "\n", len(head) + 1, n)


def _network_noise(network):
    """The noise lines of a scikit-rf Network at its noise frequencies: Hz,
    NFmin in dB, Gamma_opt, Rn in ohm; None without noise."""
    if not getattr(network, "noisy", False):
        return None
    from skrf.constants import K_BOLTZMANN, T0
    c = _np.asarray(network.noise)
    c00, c01, c11 = c[:, 0, 0], c[:, 0, 1], c[:, 1, 1]
    rn = _np.real(c00 / (4 * K_BOLTZMANN * T0))
    y_opt = _np.sqrt(c11 / c00 - _np.square(_np.imag(c01 / c00))) + 1j * _np.imag(c01 / c00)
    nfmin = _np.real(1 + (c01 + c00 * _np.conj(y_opt)) / (2 * K_BOLTZMANN * T0))
    z0 = _np.asarray(network.z0)[0, 0]
    gamma = (1 - y_opt * z0) / (1 + y_opt * z0)
    return (_np.asarray(network.noise_freq.f, dtype=float), 10 * _np.log10(nfmin), gamma, rn)


def _array_noise(noise):
    """Noise given with arrays: a mapping or a tuple of f (Hz), nfmin_db,
    gamma_opt (complex) and rn (ohm)."""
    if noise is None:
        return None
    if hasattr(noise, "keys"):
        noise = (noise["f"], noise["nfmin_db"], noise["gamma_opt"], noise["rn"])
    f, nf, g, rn = (_np.atleast_1d(_np.asarray(x)) for x in noise)
    return (f.astype(float), nf.astype(float), g.astype(complex), rn.astype(float))


def _source(source):
    if isinstance(source, (str, bytes, _os.PathLike)):
        path = _os.fsdecode(source)
        # A name that begins with '-' would read as an option.
        return _Source("./" + path if path.startswith("-") else path)
    if hasattr(source, "s") and hasattr(source, "f") and hasattr(source, "z0"):
        name = "network " + source.name if getattr(source, "name", None) else "network"
        if getattr(source, "nports", 2) != 2:
            raise ValueError("%s: mirdal needs a two-port, not %d ports" % (name, source.nports))
        return _network_text(name, source.f, source.s, source.z0, _network_noise(source),
                             getattr(source, "comments", ""))
    if isinstance(source, (tuple, list)) and 2 <= len(source) <= 4:
        f, s, z0, noise = (list(source) + [50.0, None])[:4]
        return _network_text("arrays", f, s, z0, _array_noise(noise))
    raise TypeError("a source is a Touchstone file's path, a scikit-rf Network or arrays (f in Hz, S as n x 2 x 2 "
                    "complex[, z0[, noise]]), not %s" % type(source).__name__)


# ---- Options: the command's own, from its rows in the table of commands


# What the functions return in place of these options' listings.
_RETURNED = {"scan": {"csv", "wide"}, "circuit": {"csv", "json"}, "feedback": {"csv", "output"}}


def _declared(command):
    """The command's options as keyword arguments, from the command's table:
    keyword -> (option, its value's name or "" for a flag, its help), in the
    help's order."""
    options = {}
    for names, value, text in _mirdal.command_help(command)["options"]:
        long_names = [x for x in names if x.startswith("--")]
        option = long_names[0] if long_names else names[0]
        if option == "--help":
            continue
        word = option.lstrip("-").replace("-", "_")
        if _keyword.iskeyword(word):
            word += "_"
        options[word] = (option, value, text)
    return options


def _value_text(option, value):
    if isinstance(value, bool):
        raise ValueError("%s takes a value, not %r" % (option, value))
    if isinstance(value, str):
        return value
    if isinstance(value, (int, _np.integer)):
        return str(int(value))
    if isinstance(value, (float, _np.floating)):
        return _number(value)
    if isinstance(value, (tuple, list)):
        return ",".join(_value_text(option, v) for v in value)
    return str(value)


def _arguments(command, options):
    declared = _declared(command)
    args = []
    for word, value in options.items():
        key = word if word in declared else word + "_" if word + "_" in declared else None
        if key is None or key in _RETURNED[command]:
            raise TypeError("mirdal.%s() got an unexpected keyword argument %r" % (command, word))
        option, takes_value = declared[key][0], bool(declared[key][1])
        if value is None or (value is False and not takes_value):
            continue
        if takes_value:
            args += [option, _value_text(option, value)]
        elif value is True:
            args.append(option)
        else:
            raise ValueError("%s is a flag: True or False, not %r" % (option, value))
    return args


# ---- Running a command


def _text(b):
    return b.decode("utf-8", errors="replace")


def _located(message, sources):
    """The messages with each line of a held network's text told as the
    network's point: "NAME, frequency point 5: ... frequency point 4", not
    "NAME:12: ... line 11"."""
    out = []
    for line in message.splitlines(keepends=True):
        for s in sources:
            m = _re.match(_re.escape(s.name) + r":(\d+):", line) if s.text is not None else None
            if m:
                rest = _re.sub(r"\bline (\d+)", lambda n, s=s: s.point(int(n.group(1))), line[m.end():])
                line = "%s, %s:%s" % (s.name, s.point(int(m.group(1))), rest)
        out.append(line)
    return "".join(out)


def _say(messages, sources):
    for line in _located(messages, sources).splitlines():
        if ": warning: " in line:
            _warnings.warn(line, MirdalWarning, stacklevel=4)
        else:
            _sys.stderr.write(line + "\n")


def _file_error(message, error_number):
    """OSError of the errno's kind (FileNotFoundError, PermissionError, ...)
    for a file that cannot be opened or read, ValueError for its data; the
    command's message either way."""
    if not error_number:
        return ValueError(message)
    e = type(OSError(error_number, ""))(message)
    e.errno = error_number  # its text stays the message
    return e


def _run(command, sources, options, listing=(), failure=ValueError):
    """The command's outcome, listing being the options of the listing the
    function returns; raises its usage error, its first file error, or (exit
    status 1) the last thing it said as failure."""
    args = [command] + [s.name for s in sources] + _arguments(command, options) + list(listing)
    outcome = _mirdal.run(args, [(s.name, s.text) for s in sources])
    messages = _text(outcome["messages"])
    if outcome["usage"]:
        raise ValueError(_text(outcome["usage"]))
    if outcome["file_errors"]:
        message, _line, error_number = outcome["file_errors"][0]
        _say(messages, sources)
        raise _file_error(_located(_text(message), sources), error_number)
    if outcome["status"] == 1 and failure is not None:
        said = [x for x in _located(messages, sources).splitlines() if ": warning: " not in x]
        _say("\n".join(x for x in messages.splitlines() if ": warning: " in x), sources)
        raise failure(said[-1][len("mirdal: "):] if said and said[-1].startswith("mirdal: ") else
                      said[-1] if said else "mirdal %s failed" % command)
    _say(messages, sources)
    return outcome


def _columns(text):
    """The CSV's columns: numbers as float arrays (NaN where a cell is empty),
    the others as arrays of texts."""
    rows = list(_csv.reader(_io.StringIO(text, newline="")))
    header, body = (rows[0], rows[1:]) if rows else ([], [])
    columns = {}
    for i, name in enumerate(header):
        cells = [r[i] for r in body]
        try:
            columns[name] = _np.array([float(c) if c != "" else _np.nan for c in cells], dtype=float)
        except ValueError:
            columns[name] = _np.array(cells, dtype=object)
    try:
        import pandas
    except ImportError:
        return columns
    return pandas.DataFrame(columns)


def scan(source, **options):
    sources = [_source(s) for s in source] if isinstance(source, (list,)) else [_source(source)]
    outcome = _run("scan", sources, options, listing=["--csv"], failure=None)
    return _columns(_text(outcome["output"]))


def circuit(source, **options):
    outcome = _run("circuit", [_source(source)], options, listing=["--json"], failure=OSError)
    return _json.loads(_text(outcome["output"]))


def _device(name, text):
    """The new device's Touchstone text as a scikit-rf Network, noise and
    comments included; without scikit-rf a dict of its arrays."""
    read = _mirdal.read_text(name, text)
    f = _np.asarray(read["freq_ghz"], dtype=float) * 1e9
    ma = _np.asarray(read["s"], dtype=float).reshape(-1, 4, 2)
    c = ma[:, :, 0] * _np.exp(1j * _np.deg2rad(ma[:, :, 1]))
    s = _np.stack([_np.stack([c[:, 0], c[:, 2]], axis=1), _np.stack([c[:, 1], c[:, 3]], axis=1)], axis=1)
    comments = "\n".join(line[1:].strip() for line in text.splitlines() if line.startswith("!"))
    noise = None
    if read["noise"]:
        fn, nf, mag, deg, rn, ref = (_np.asarray(x, dtype=float) for x in zip(*read["noise"]))
        # The file is version 1: Rn normalised to its reference.
        noise = {"f": fn * 1e9, "nfmin_db": nf, "gamma_opt": mag * _np.exp(1j * _np.deg2rad(deg)), "rn": rn * ref}
    try:
        import skrf
    except ImportError:
        return {"f": f, "s": s, "z0": 50.0, "noise": noise, "comments": comments}
    network = skrf.Network(name=name, comments=comments)
    network.frequency = skrf.Frequency.from_f(f, unit="hz")
    network.s = s
    network.z0 = 50
    network.frequency.unit = "ghz"
    if noise is not None:
        noise_freq = skrf.Frequency.from_f(noise["f"], unit="hz")
        noise_freq.unit = "ghz"
        network.set_noise_a(noise_freq, noise["nfmin_db"], noise["gamma_opt"], noise["rn"])
    return network


def feedback(source, **options):
    src = _source(source)
    outcome = _run("feedback", [src], options)
    base = _os.path.splitext(_os.path.basename(src.name))[0] if src.text is None else src.name
    return _device(base + " with feedback", _text(outcome["device"]))


# ---- What help() shows: the command's own help, in keyword arguments


_SOURCE = ("source: a Touchstone file's path (.s2p, .ts); a scikit-rf Network (its frequencies, S-parameters, "
           "reference impedance and noise data); or arrays (f, s[, z0[, noise]]): f in Hz, S as n x 2 x 2 complex, "
           "z0 in ohm (default 50), noise a dict of f (Hz), nfmin_db, gamma_opt and rn (ohm).")

_ABOUT = {
    "scan": ("scan(source, **options)",
             _SOURCE + " A list of sources is scanned one after the other, as FILE... is.",
             "Returns the columns of `mirdal scan --csv`, every value the CSV's: a pandas DataFrame where pandas is "
             "installed, else a dict of numpy arrays (numbers as floats, NaN where a cell is empty; words as "
             "texts). A source that cannot be read raises its error; the points of the others are lost then. "
             "plot= and html= write their files as the command does."),
    "circuit": ("circuit(source, *, at, **options)",
                _SOURCE,
                "Returns the document of `mirdal circuit --json` as a dict (it validates against "
                "circuit.schema.json): the designs, their parts and start-up counts, the sensitivities, the Monte "
                "Carlo and the estimates of use. A design that ended with the run-time error report is a document "
                "too, saying why. plot=, html= and netlist= write their files as the command does; a file that "
                "cannot be written raises OSError."),
    "feedback": ("feedback(source, *, common, **options)",
                 _SOURCE,
                 "Returns the new device as a scikit-rf Network (noise parameters included where the source has "
                 "them, the command's comments in .comments), or without scikit-rf a dict of f (Hz), s, z0, noise "
                 "and comments: the device `mirdal feedback` writes as a Touchstone file. With best=True, the "
                 "device of the part --best chooses; where none makes the device unstable, ValueError."),
}


def _wrapped(first, text, indent, width=80):
    """text beside first from column indent on, as the command's help lays an
    option out; a longer first stands on a line of its own."""
    if len(first) + 2 > indent:
        return first + "\n" + _textwrap.fill(text, width, initial_indent=" " * indent, subsequent_indent=" " * indent)
    return _textwrap.fill(text, width, initial_indent=first.ljust(indent), subsequent_indent=" " * indent)


def _example(command, line):
    """A command line of the help's examples as the call that does the same,
    or None where it does more than the function can (a redirection, a
    listing the function returns, another command)."""
    words = line.split()
    if words[:2] != ["mirdal", command] or ">" in words or "<" in words:
        return None
    declared = {option: word for word, (option, value, text) in _declared(command).items()}
    sources, keywords, i = [], [], 2
    while i < len(words):
        w = words[i]
        if not w.startswith("-"):
            sources.append(repr(w))
            i += 1
            continue
        word = declared.get(w) or declared.get({"-o": "--output"}.get(w, w))
        if word is None or word in _RETURNED[command]:
            return None
        if _declared(command)[word][1]:
            value = words[i + 1]
            try:
                float(value)
                shown = value
            except ValueError:
                shown = repr(value)
            keywords.append("%s=%s" % (word, shown))
            i += 2
        else:
            keywords.append(word + "=True")
            i += 1
    source = sources[0] if len(sources) == 1 else "[" + ", ".join(sources) + "]"
    return "mirdal.%s(%s)" % (command, ", ".join([source] + keywords))


def _help(command):
    h = _mirdal.command_help(command)
    signature, source_text, returns = _ABOUT[command]
    out = ["mirdal." + signature, "", _textwrap.fill(h["about"], 80), "", _textwrap.fill(source_text, 80), "",
           "Options (the command's, as keyword arguments):"]
    for word, (option, value, text) in _declared(command).items():
        if word in _RETURNED[command]:
            continue
        shown = word + ("=" + value.replace("|", " | ") if value else "=True")
        out.append(_wrapped("  " + shown, text, 24))
    left = sorted("--" + w for w in _RETURNED[command])
    out += ["  (" + ", ".join(left) + ": the command line's listings; the function returns its own, below)", "",
            "Returns:", _textwrap.fill(returns, 80, initial_indent="  ", subsequent_indent="  ")]
    examples = [e for e in (_example(command, line) for line in h["examples"]) if e]
    if examples:
        out += ["", "Examples (the command's):"] + ["  " + e for e in examples]
    return "\n".join(out) + "\n"


def _signature(command):
    params = [_inspect.Parameter("source", _inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for word in _declared(command):
        if word not in _RETURNED[command]:
            params.append(_inspect.Parameter(word, _inspect.Parameter.KEYWORD_ONLY, default=None))
    return _inspect.Signature(params)


for _function in (scan, circuit, feedback):
    _function.__doc__ = _help(_function.__name__)
    _function.__signature__ = _signature(_function.__name__)
del _function
