"""The pages of circuit --html and scan --html as a browser shows them: one
file with nothing outside it, every line of the text report in the page's
text, no horizontal scroll at 1280 px, and printed to PDF on A4 and Letter
with every line of the report on its pages."""
import html.parser
import os
import pathlib
import re
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ["MIRDAL_SOURCE_DIR"])
BINARY = os.environ["MIRDAL_BINARY"]
DEMO = str(SOURCE / "examples" / "demo_fet.s2p")
K_ABOVE_ONE = str(SOURCE / "tests" / "circuit" / "k_above_one.s2p")
CHROMIUM = shutil.which("chromium")
pytestmark = pytest.mark.skipif(not CHROMIUM or not shutil.which("pdftotext"), reason="no chromium or pdftotext")


def chromium(*args):
    r = subprocess.run([CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                        "--window-size=1280,900", *args], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    return r.stdout


class Text(html.parser.HTMLParser):
    """The text a reader sees: everything but the style sheet and the title."""

    def __init__(self):
        super().__init__()
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("style", "title", "script"):
            self.skip += 1

    def handle_endtag(self, tag):
        if tag in ("style", "title", "script"):
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def flat(text):
    return " ".join(text.split())


def unspaced(text):
    return "".join(text.split())


def with_head(page, tmp_path, name, extra):
    copy = tmp_path / name
    copy.write_text(page.read_text().replace("</head>", extra + "</head>", 1))
    return copy


# circuit with the Monte Carlo and estimates of use, on both branches; scan
# of two files.
CASES = [
    ("circuit", [DEMO, "--at", "4", "--trials", "300", "--seed", "1", "--psat", "18"]),
    ("circuit", [K_ABOVE_ONE, "--at", "4", "--trials", "100", "--seed", "2"]),
    # Every network unbuildable: the ranking names each one's line.
    ("circuit", [DEMO, "--at", "4", "--rho", "0.95", "--match", "quarter-wave"]),
    ("scan", [DEMO, K_ABOVE_ONE]),
]


@pytest.mark.parametrize("command,args", CASES)
def test_the_page_holds_the_report_and_fits(command, args, tmp_path):
    page = tmp_path / "page.html"
    report = subprocess.run([BINARY, command, *args], capture_output=True, text=True, cwd=tmp_path).stdout
    subprocess.run([BINARY, command, *args, "--html", str(page)], check=True, capture_output=True, cwd=tmp_path)
    source = page.read_text()
    # Self-contained: no script, no reference to another file or address.
    assert "<script" not in source
    assert not re.search(r'\b(?:src|href)\s*=|url\(|@import', source)

    # The page as Chromium has it: every line of the report in its text.
    shown = Text()
    shown.feed(chromium("--dump-dom", page.as_uri()))
    text = flat("".join(shown.parts))
    lines = [flat(x) for x in report.splitlines() if x.strip()]
    assert lines and [x for x in lines if x not in text] == []

    # No horizontal scroll on a laptop's 1280 px.
    probe = with_head(page, tmp_path, "probe.html", "")
    probe.write_text(probe.read_text().replace(
        "</body>", "<script>document.title = 'width ' + document.documentElement.scrollWidth</script></body>"))
    width = int(re.search(r"<title>width (\d+)</title>", chromium("--dump-dom", probe.as_uri())).group(1))
    assert width <= 1280

    # Printed on A4 and on Letter: every line of the report on the pages.
    for size in ("A4", "Letter"):
        printable = with_head(page, tmp_path, size + ".html", "<style>@page { size: %s; }</style>" % size)
        pdf = tmp_path / (size + ".pdf")
        chromium("--no-pdf-header-footer", "--print-to-pdf=" + str(pdf), printable.as_uri())
        info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
        assert ("(A4)" if size == "A4" else "(letter)") in info
        printed = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True).stdout
        # A word wider than the page (a path in a deep folder) is broken
        # across printed lines: compared without the blanks.
        assert [x for x in lines if unspaced(x) not in unspaced(printed)] == [], size
