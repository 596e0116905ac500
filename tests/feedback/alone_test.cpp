// The device feedback writes, judged alone with 50 ohm at its ports: its
// growing natural frequencies counted on the measured device with the part
// and the two terminations as its embedding. Held against an independent
// count (scikit-rf reading the files, the star of the three terminals'
// impedances to ground as a tee, a dense grid), against ngspice's transient
// of a transistor model whose derived form oscillates alone and of one whose
// form does not, and through the seam itself: D of the whole circuit on the
// measured device, times a factor of the part's passive network alone, is D
// of the derived device's circuit times D of the derived device alone. Then
// circuit and scan --common --lead: the counts equal those on the file
// feedback writes (N + P), the simulator's transient of the exported netlist
// around the transistor as measured grows where they say so, and the report,
// JSON and netlist say which device was designed on.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "circuit/embedding.h"
#include "circuit/own.h"
#include "circuit/startup.h"
#include "feedback/feedback.h"
#include "json_schema.h"
#include "session_runner.h"
#include "tools.h"

namespace mirdal {
namespace {

using circuit::Complex;
using circuit::OwnFrequencies;
using testing::kNgspice;
using testing::read_file;
using testing::run_command;
using testing::run_python;
using testing::ScratchFolder;
using testing::SessionResult;
using testing::source_path;


// The line of the file feedback writes, read back.
OwnFrequencies written_own(const std::string& path) {
    std::istringstream lines(read_file(path));
    for (std::string l; std::getline(lines, l);)
        if (l.starts_with("!"))
            if (const auto own = circuit::read_own_line(l.substr(1))) return *own;
    ADD_FAILURE() << path << " has no line of its own natural frequencies";
    return {};
}

TEST(OwnLine, ReadsBackWhatIsWrittenAndRefusesWhatIsNotOne) {
    OwnFrequencies two;
    two.known = true;
    two.growing = 4;
    two.near_ghz = {4.8212345678, 7.26};
    two.counted_on = "dev.s2p as measured (configuration 2) with a 1 nH inductor; or so";
    OwnFrequencies stable;
    stable.known = true;
    stable.counted_on = "x";
    OwnFrequencies unknown;
    unknown.known = true;
    unknown.counted = false;
    unknown.why_not = "D turns anticlockwise over the band";
    unknown.counted_on = "y";
    for (const OwnFrequencies& o : {two, stable, unknown}) {
        const auto back = circuit::read_own_line(circuit::own_line(o));
        ASSERT_TRUE(back) << circuit::own_line(o);
        EXPECT_EQ(back->growing, o.growing);
        EXPECT_EQ(back->counted, o.counted);
        EXPECT_EQ(back->why_not, o.why_not);
        EXPECT_EQ(back->counted_on, o.counted_on);
        ASSERT_EQ(back->near_ghz.size(), o.near_ghz.size());
        for (std::size_t i = 0; i < o.near_ghz.size(); ++i) EXPECT_NEAR(back->near_ghz[i], o.near_ghz[i], 1e-8);
    }
    EXPECT_EQ(circuit::own_line(two),
              "Own natural frequencies (P): 4 growing, near 4.82123457, 7.26 GHz; counted on " + two.counted_on);
    // Not the line at all, and lines that begin as one but cannot be read:
    // those are not counted, so that no count rests on them.
    EXPECT_FALSE(circuit::read_own_line("Own natural frequencies: 2 growing"));
    EXPECT_FALSE(circuit::read_own_line("Noise parameters: none"));
    for (const char* bad : {"Own natural frequencies (P): 3 growing, near 4 GHz", "Own natural frequencies (P): 2 growing",
                            "Own natural frequencies (P): 4 growing, near 4 GHz",
                            "Own natural frequencies (P): 2 growing, near -4 GHz",
                            "Own natural frequencies (P): 0 growing", "Own natural frequencies (P): many"}) {
        const auto o = circuit::read_own_line(bad);
        ASSERT_TRUE(o) << bad;
        EXPECT_FALSE(o->counted) << bad;
        EXPECT_EQ(o->why_not, "the file's line of them cannot be read") << bad;
    }
}

// ---- The seam: the part in the embedding

TEST(AloneEmbedding, WholeCircuitIsTheDerivedCircuitTimesTheDeviceAloneOverAPassiveFactor) {
    // A measured device (common emitter) and, around the derived device,
    // a network of parts on its three terminals with a load; the derived
    // device's S-parameters from feedback's impedance form, D on the measured
    // device from the star through the part: an independent route each.
    const twoport::SParameters s{{{Complex(0.62, -0.41), Complex(0.05, 0.03)}, {Complex(-1.9, 1.3), Complex(0.44, -0.5)}}};
    const circuit::Scattering measured{s[0][0], s[0][1], s[1][0], s[1][1]};
    circuit::Matrix3 around{};
    auto branch = [&](int a, int b, Complex y) {
        around[a][a] += y;
        around[b][b] += y;
        around[a][b] -= y;
        around[b][a] -= y;
    };
    branch(0, 1, Complex(0, 0.7));
    branch(1, 2, Complex(0.3, -1.2));
    branch(0, 2, Complex(0.15, 0.4));
    using Kind = feedback::Part::Kind;
    const feedback::Part parts[] = {{Kind::none, 0}, {Kind::inductor, 1.3}, {Kind::capacitor, 0.6},
                                    {Kind::resistor, 12}, {Kind::short_stub, 4}, {Kind::open_stub, 7}};
    for (twoport::Terminal common : {twoport::emitter, twoport::base, twoport::collector})
        for (const feedback::Part& part : parts)
            for (double f : {0.7, 4.0, 11.3}) {
                SCOPED_TRACE(part.text() + " from terminal " + std::to_string(common) + " at " + std::to_string(f));
                feedback::Feedback fb;
                fb.common = common;
                fb.lead = part;
                const auto derived = feedback::with_feedback(s, fb, f);
                ASSERT_TRUE(derived);
                const circuit::Scattering d{(*derived)[0][0], (*derived)[0][1], (*derived)[1][0], (*derived)[1][1]};
                const int c = fb.new_config();
                const Complex whole =
                    circuit::characteristic(measured, circuit::embedding_scattering(circuit::through_lead(around, fb, f), 2));
                const circuit::Scattering e = circuit::embedding_scattering(around, c);
                const Complex of_derived = circuit::characteristic(d, e);
                const Complex alone = circuit::characteristic(
                    measured,
                    circuit::embedding_scattering(circuit::through_lead(circuit::port_terminations(c, 1, 1), fb, f), 2));
                // The part's network seen from the derived ports with 50 ohm
                // at the measured ones (a matched device, S = 0): passive,
                // so its factor adds no growing natural frequency.
                const auto matched = feedback::with_feedback(twoport::SParameters{}, fb, f);
                ASSERT_TRUE(matched);
                const Complex passive = circuit::characteristic(
                    {(*matched)[0][0], (*matched)[0][1], (*matched)[1][0], (*matched)[1][1]}, e);
                EXPECT_LT(std::abs(whole * passive - of_derived * alone), 1e-9 * (1 + std::abs(whole * passive)));
            }
}

// ---- Against an independent count

// The reference: scikit-rf reads the measured file, the S-parameters are
// taken between its points linearly in magnitude and phase on a grid of
// 40001 frequencies, and the embedding is the tee of the three terminals'
// impedances to ground seen from the measured ports: Z = [[z1 + zg, zg],
// [zg, z2 + zg]]. Each case prints P and the frequency of each net crossing.
std::string reference_script(const std::string& file, int config, const std::vector<std::string>& cases) {
    std::string py = R"(import numpy as np, skrf
n = skrf.Network(')" + file + R"(')
f = n.f
F = np.linspace(f[0], f[-1], 40001)
S = np.empty((len(F), 2, 2), complex)
for i in range(2):
    for j in range(2):
        S[:, i, j] = np.interp(F, f, np.abs(n.s[:, i, j])) * np.exp(1j * np.interp(F, f, np.unwrap(np.angle(n.s[:, i, j]))))
config = )" + std::to_string(config) + R"(
g = {1: 1, 2: 0, 3: 2}[config]
p1, p2 = {1: (0, 2), 2: (1, 2), 3: (1, 0)}[config]
w = 2 * np.pi * F
def count(common, zpart):
    z = [np.ones(len(F), complex) for t in range(3)]
    z[common] = zpart / 50
    Z = np.empty((len(F), 2, 2), complex)
    Z[:, 0, 0] = z[p1] + z[g]; Z[:, 0, 1] = Z[:, 1, 0] = z[g]; Z[:, 1, 1] = z[p2] + z[g]
    I = np.eye(2)
    Se = (Z - I) @ np.linalg.inv(Z + I)
    D = np.linalg.det(I - S @ Se)
    net = []
    for k in np.where(np.sign(D.imag[:-1]) * np.sign(D.imag[1:]) < 0)[0]:
        t = D.imag[k] / (D.imag[k] - D.imag[k + 1])
        if D.real[k] + t * (D.real[k + 1] - D.real[k]) < 0:
            d = 1 if D.imag[k + 1] > D.imag[k] else -1
            if net and net[-1][1] != d: net.pop()
            else: net.append((F[k] + t * (F[k + 1] - F[k]), d))
    print(2 * sum(d for x, d in net), *[x / 1e9 for x, d in net])
)";
    for (const std::string& c : cases) py += c + "\n";
    return py;
}

struct Reference {
    int growing = -1;
    std::vector<double> near_ghz;
};

std::vector<Reference> reference_counts(const std::string& script) {
    std::vector<Reference> out;
    std::istringstream lines(run_python(script));
    for (std::string l; std::getline(lines, l);) {
        std::istringstream cells(l);
        Reference r;
        cells >> r.growing;
        for (double x; cells >> x;) r.near_ghz.push_back(x);
        out.push_back(r);
    }
    return out;
}

struct Case {
    const char* common;  // as feedback takes it
    int terminal;        // its index: emitter 0, base 1, collector 2
    const char* lead;    // --lead, or empty
    const char* zpart;   // the part's impedance in ohm, in numpy over w (rad/s)
};

void expect_counts_equal(const std::string& file, int config, const std::vector<Case>& cases) {
    std::vector<std::string> calls;
    for (const Case& c : cases) calls.push_back("count(" + std::to_string(c.terminal) + ", " + c.zpart + ")");
    const std::vector<Reference> ref = reference_counts(reference_script(file, config, calls));
    ASSERT_EQ(ref.size(), cases.size()) << "scikit-rf could not read " << file
                                        << " (or is not installed for /usr/bin/python3)";
    ScratchFolder dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.common) + " " + c.lead);
        std::vector<std::string> args{"feedback", file, "--config", std::to_string(config), "--common", c.common,
                                      "-o", dir / "new.s2p"};
        if (*c.lead) args.insert(args.end(), {"--lead", c.lead});
        const SessionResult r = run_command(args);
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const OwnFrequencies own = written_own(dir / "new.s2p");
        ASSERT_TRUE(own.counted) << own.why_not;
        EXPECT_EQ(own.growing, ref[i].growing);
        ASSERT_EQ(own.near_ghz.size(), ref[i].near_ghz.size());
        for (std::size_t k = 0; k < own.near_ghz.size(); ++k)
            EXPECT_NEAR(own.near_ghz[k], ref[i].near_ghz[k], 2e-3 * ref[i].near_ghz[k]);
        // The report says it in words, the count in it.
        EXPECT_NE(r.console.find(own.growing == 0 ? "this device is stable: no growing natural frequency"
                                                  : "this device oscillates: " + std::to_string(own.growing) +
                                                        " growing natural frequencies, near "),
                  std::string::npos)
            << r.console;
    }
}

TEST(AloneAgainstReference, ExampleDeviceWithEachKindOfPart) {
    expect_counts_equal(source_path("examples/demo_fet.s2p"), 2,
                        {{"emitter", 0, "", "0 * w"},
                         {"base", 1, "", "0 * w"},
                         {"collector", 2, "", "0 * w"},
                         {"base", 1, "0.5nH", "1j * w * 0.5e-9"},
                         {"base", 1, "1nH", "1j * w * 1e-9"},
                         {"base", 1, "7nH", "1j * w * 7e-9"},
                         {"base", 1, "0.8pF", "-1j / (w * 0.8e-12)"},
                         {"emitter", 0, "0.4nH", "1j * w * 0.4e-9"},
                         {"collector", 2, "2pF", "-1j / (w * 2e-12)"},
                         {"base", 1, "j40ohm", "40j + 0 * w"},
                         {"base", 1, "15ohm", "15 + 0 * w"}});
}

// ---- Against ngspice: a FET whose common-gate form with a gate inductor
// oscillates alone, and with a smaller one does not

constexpr const char* kFet =
    ".subckt fet g d s\nCgs g s 0.3p\nCgd g d 0.03p\nCds d s 0.1p\nRds d s 300\n"
    "Edel x 0 g s 1\nTdel x 0 y 0 Z0=50 TD=3p\nRdel y 0 50\nGm d s y 0 0.1\n.ends\n";

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool run_ngspice(const ScratchFolder& dir, const std::string& deck) {
    write_text(dir / "deck.cir", deck);
    return std::system((std::string(kNgspice) + " -b " + (dir / "deck.cir") + " > " + (dir / "log.txt") + " 2>&1").c_str()) ==
           0;
}

// The measurements "early" and "late" of the deck's transient, from
// ngspice's log; zero where the deck did not run.
std::pair<double, double> early_and_late(const ScratchFolder& dir, const std::string& deck) {
    if (!run_ngspice(dir, deck)) return {0, 0};
    double early = 0, late = 0;
    std::istringstream log(read_file(dir / "log.txt"));
    for (std::string l; std::getline(log, l);) {
        std::istringstream cells(l);
        std::string name, eq;
        double v = 0;
        if (!(cells >> name >> eq >> v) || eq != "=") continue;
        if (name == "early") early = v;
        if (name == "late") late = v;
    }
    return {early, late};
}

// The largest drain voltage in an early and a late window after a kick,
// each port in 50 ohm; the pins are the FET's gate, drain and source.
std::pair<double, double> transient_peaks(const ScratchFolder& dir, const std::string& pins, const std::string& lead) {
    return early_and_late(dir, "* alone\n" + std::string(kFet) + "X1 " + pins + " fet\n" + lead +
                                   "\nRp1 p1 0 50\nRp2 p2 0 50\nIkick 0 p2 PULSE(0 1m 0 1p 1p 5p 100)\n"
                                   ".control\ntran 0.5p 6n\nmeas tran early MAX v(p2) from=1n to=2n\n"
                                   "meas tran late MAX v(p2) from=5n to=6n\nquit 0\n.endc\n.end\n");
}

// The FET measured common source from 0.25 to 40 GHz, as dir/fet.s2p.
void measure_fet(const ScratchFolder& dir) {
    const std::string ac = std::string("* measured\n") + kFet +
                           "Xa p1a p2a 0 fet\nVa sa 0 DC 0 AC 2\nRsa sa p1a 50\nRla p2a 0 50\n"
                           "Xb p1b p2b 0 fet\nVb sb 0 DC 0 AC 2\nRsb sb p2b 50\nRlb p1b 0 50\n"
                           ".control\nset numdgt=15\nac lin 160 0.25e9 40e9\nwrdata " +
                           (dir / "ac.txt") + " v(p1a) v(p2a) v(p1b) v(p2b)\nquit 0\n.endc\n.end\n";
    ASSERT_TRUE(run_ngspice(dir, ac)) << read_file(dir / "log.txt");
    const testing::Ac data = testing::read_wrdata(dir / "ac.txt", 4);
    ASSERT_EQ(data.f.size(), 160u);
    std::ostringstream file;
    file.precision(17);
    file << "! the FET of the ngspice bench, common source\n# GHz S RI R 50\n";
    for (std::size_t k = 0; k < data.f.size(); ++k) {
        const auto& v = data.v[k];
        file << data.f[k];
        for (Complex x : {v[0] - 1.0, v[1], v[2], v[3] - 1.0}) file << " " << x.real() << " " << x.imag();
        file << "\n";
    }
    write_text(dir / "fet.s2p", file.str());
}

TEST(AloneInNgspice, DerivedDeviceGrowsAloneWhereTheCountSaysSo) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    ASSERT_NO_FATAL_FAILURE(measure_fet(dir));
    // As measured it is stable with 50 ohm at its ports, as a measured device is.
    const auto [cs_early, cs_late] = transient_peaks(dir, "p1 p2 0", "");
    EXPECT_LT(cs_late, cs_early);

    const struct {
        const char* lead;
        const char* spice;
        bool grows;
    } cases[] = {{"0.3nH", "Llead c 0 0.3n", false}, {"1nH", "Llead c 0 1n", true}, {"3nH", "Llead c 0 3n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lead);
        const auto [early, late] = transient_peaks(dir, "c p2 p1", c.spice);
        ASSERT_GT(early, 0) << read_file(dir / "log.txt");
        EXPECT_EQ(late > 10 * early, c.grows) << early << " then " << late;
        EXPECT_EQ(late < early, !c.grows) << early << " then " << late;
        const SessionResult r = run_command(
            {"feedback", dir / "fet.s2p", "--common", "base", "--lead", c.lead, "-o", dir / "cg.s2p"});
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const OwnFrequencies own = written_own(dir / "cg.s2p");
        ASSERT_TRUE(own.counted) << own.why_not;
        EXPECT_EQ(own.growing, c.grows ? 2 : 0);
    }
    // And the count on the same file against the independent one.
    expect_counts_equal(dir / "fet.s2p", 2,
                        {{"base", 1, "0.3nH", "1j * w * 0.3e-9"},
                         {"base", 1, "1nH", "1j * w * 1e-9"},
                         {"base", 1, "3nH", "1j * w * 3e-9"},
                         {"collector", 2, "0.5pF", "-1j / (w * 0.5e-12)"}});
}

// ---- circuit on the device as measured with the part in the embedding

// Each design's count, as the JSON has it.
std::vector<nlohmann::json> counts(const std::string& json) {
    std::vector<nlohmann::json> out;
    const nlohmann::json doc = testing::circuit_document(json);
    for (const auto& d : doc["designs"]) out.push_back(d["growing_frequencies"]);
    return out;
}

TEST(CircuitOnTheMeasuredDevice, AgreesWithTheWrittenFileAndTheSimulator) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    ASSERT_NO_FATAL_FAILURE(measure_fet(dir));
    // With 0.3 nH the common-gate device is stable alone, with 1 nH it
    // oscillates near 13.7 GHz; at 15 GHz the circuit damps that.
    const struct {
        const char* lead;
        const char* at;
        const char* port;
        bool grows;
    } cases[] = {{"0.3nH", "15", "1", false}, {"0.3nH", "10", "2", true}, {"1nH", "10", "2", true},
                 {"1nH", "15", "1", false},   {"1nH", "6", "2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lead) + " at " + c.at + " GHz, port " + c.port);
        // The load's network as the quarter-wave line, whose DC path is the
        // load resistor's.
        const std::vector<std::string> settings{"--at", c.at, "--port", c.port, "--q0", "100", "--rho", "0.5",
                                                "--match", "quarter-wave"};
        std::vector<std::string> options{"circuit", dir / "fet.s2p", "--common", "base", "--lead", c.lead,
                                         "--netlist", dir / "osc.cir", "--json"};
        options.insert(options.end(), settings.begin(), settings.end());
        const SessionResult on_measured = run_command(options);
        ASSERT_EQ(on_measured.exit_status, 0) << on_measured.errors;
        ASSERT_EQ(run_command({"feedback", dir / "fet.s2p", "--common", "base", "--lead", c.lead, "-o", dir / "cg.s2p"})
                      .exit_status,
                  0);
        std::vector<std::string> written{"circuit", dir / "cg.s2p", "--config", "1", "--json"};
        written.insert(written.end(), settings.begin(), settings.end());
        const SessionResult on_file = run_command(written);
        ASSERT_EQ(on_file.exit_status, 0) << on_file.errors;
        // One design, the same count by either route (where the pairs lie
        // the two D's place differently: their crossings move with the
        // device's own factor, their turns do not).
        const auto a = counts(on_measured.console), b = counts(on_file.console);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a[0].get<int>() > 0, c.grows);
        const nlohmann::json doc = nlohmann::json::parse(on_measured.console);
        EXPECT_EQ(doc["configuration"], 1);
        EXPECT_EQ(doc["designed_on"]["measured_configuration"], 2);
        EXPECT_EQ(doc["designed_on"]["common"], "b");
        EXPECT_EQ(doc["designed_on"]["alone"]["growing_frequencies"], std::string(c.lead) == "1nH" ? 2 : 0);
        EXPECT_EQ(doc["device_alone"]["assumption"],
                  "counted as for a measured device: stable with 50 ohm at its ports");
        EXPECT_EQ(nlohmann::json::parse(on_file.console)["device_alone"]["growing_frequencies"],
                  doc["designed_on"]["alone"]["growing_frequencies"]);

        // The netlist around the FET as measured (gate b, drain c, source
        // e), kicked: it grows where the count says the circuit starts.
        const std::string deck = "* the circuit\n.include " + (dir / "osc.cir") + "\n" + kFet +
                                 "Xf b c e fet\nXo b c e osc_port" + c.port +
                                 "\nIkick 0 c PULSE(0 1m 0 1p 1p 5p 1000)\n.control\ntran 1p 4n\n"
                                 "meas tran early MAX v(c) from=0.5n to=1n\nmeas tran late MAX v(c) from=3n to=4n\n"
                                 "quit 0\n.endc\n.end\n";
        const auto [early, late] = early_and_late(dir, deck);
        ASSERT_GT(early, 0) << read_file(dir / "log.txt");
        EXPECT_EQ(late > 10 * early, c.grows) << early << " then " << late;
        EXPECT_EQ(late < early, !c.grows) << early << " then " << late;
    }
}

TEST(CircuitOnTheMeasuredDevice, ReportSaysWhichDeviceAndTheNetlistHasThePart) {
    const std::string file = source_path("examples/demo_fet.s2p");
    const SessionResult r =
        run_command({"circuit", file, "--at", "4", "--common", "base", "--lead", "1nH", "--netlist", "-"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    for (const char* words :
         {".subckt osc_port2 b c e\n* the part from b to ground: a 1 nH inductor\nLlead b 0 1e-09\n",
          "Tline e 0 dr1 0", "* the load's network at port 2, single stub, solution 1, to the 50 ohm load\n"
          "* series line 5.58 mm, 50 ohm, 69.23 deg at f0\nTm1 c 0 m_1 0 ", "* pins b c e: the transistor's terminals as measured (its ports b and c,\n"
                                          "* its reference e)\n"})
        EXPECT_NE(r.console.find(words), std::string::npos) << words << "\n" << r.console;
    const SessionResult report = run_command({"circuit", file, "--at", "4", "--common", "base", "--lead", "1nH"});
    for (const char* words : {"Designed on the device of ", "with the base (gate) common and a 1 nH inductor",
                              "  The derived device alone with 50 ohm at its ports: it oscillates, 2 growing"})
        // Joined where the report wraps: where its lines break depends on the file's path.
        EXPECT_TRUE(report.console.find(words) != std::string::npos ||
                    testing::joined(report.console).find(words) != std::string::npos)
            << words << "\n" << report.console;
    EXPECT_EQ(testing::overlong_lines(report.console), std::vector<std::string>{});
    // The part's own tolerance is among the sensitivities.
    const nlohmann::json doc = testing::circuit_document(
        run_command({"circuit", file, "--at", "4", "--common", "base", "--lead", "1nH", "--json"}).console);
    bool lead_listed = false;
    for (const auto& d : doc["designs"])
        for (const auto& x : d["sensitivities"]) lead_listed = lead_listed || x["quantity"] == "the part in the common lead";
    EXPECT_TRUE(lead_listed) << doc["designs"][0]["sensitivities"].dump();
    // scan designs on the same derived device as a file of it gives: the
    // same rows; its header says which device.
    testing::ScratchFolder dir;
    ASSERT_EQ(run_command({"feedback", file, "--common", "base", "--lead", "1nH", "-o", dir / "cg.s2p"}).exit_status, 0);
    const SessionResult scanned = run_command({"scan", file, "--common", "base", "--lead", "1nH", "--csv"});
    const SessionResult of_file = run_command({"scan", dir / "cg.s2p", "--config", "1", "--csv"});
    ASSERT_EQ(scanned.exit_status, 0) << scanned.errors;
    const std::vector<std::string> a = testing::split_lines(scanned.console), b = testing::split_lines(of_file.console);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 30u);
    const std::string derived_words = "the device as measured in configuration 2 with the base (gate) common and a 1 nH "
                                      "inductor from it to ground";
    for (std::size_t i = 1; i < a.size(); ++i) {
        EXPECT_NE(a[i].find(derived_words), std::string::npos) << a[i];
        // The cells from the program's on: the file and its provenance differ.
        EXPECT_EQ(a[i].substr(a[i].rfind("mirdal")), b[i].substr(b[i].rfind("mirdal")));
    }
    // What --fragile's counts rest on, once for each file.
    const SessionResult marked = run_command({"scan", dir / "cg.s2p", "--config", "1", "--fragile", "--from", "4",
                                              "--to", "4"});
    EXPECT_NE(marked.console.find("\nfragile marks: N + P, the file's device alone with 50 ohm at its ports: 2 "
                                  "growing natural frequencies, near 10.75 GHz\n"),
              std::string::npos)
        << marked.console;
    const SessionResult measured = run_command({"scan", file, "--fragile", "--from", "4", "--to", "4"});
    EXPECT_NE(measured.console.find("\nfragile marks: counted as for a measured device: stable with 50 ohm at its "
                                    "ports\n"),
              std::string::npos)
        << measured.console;
    // --lead without --common is a usage error.
    const SessionResult usage = run_command({"circuit", file, "--at", "4", "--lead", "1nH"});
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_NE(usage.errors.find("--lead is the part from --common's terminal to ground: it needs --common T"),
              std::string::npos)
        << usage.errors;
}

}  // namespace
}  // namespace mirdal
