"""scan_bench's device as a Touchstone file: 1 to 18 GHz, nine numbers a
line with four to nine digits, K crossing 1, a ripple of 0.01 sin(37 f) on
|S11|. The file the bench scripts race on."""
import math

HEADER = "! synthetic device\n# GHz S MA R 50\n"


def device_lines(points):
    """The data lines of the device at `points` points, in frequency order."""
    lines = []
    for k in range(points):
        f = 1 + 17.0 * k / (points - 1)
        u, w = (f - 1) / 17, 0.01 * math.sin(37 * f)
        lines.append("%.9f %.6f %.4f %.6f %.4f %.6f %.4f %.6f %.4f\n" % (
            f, 0.92 - 0.3 * u + w, -55 - 115 * u + 3 * w, 4.2 - 2.9 * u, 125 - 100 * u,
            0.045 + 0.06 * u, 62 - 45 * u, 0.62 - 0.2 * u, -28 - 80 * u))
    return lines


def write_device(path, lines):
    """The file of those lines, behind the header."""
    with open(path, "w") as f:
        f.write(HEADER + "".join(lines))
