// `mirdal feedback`: the new device against the run's own indefinite
// matrix, against ngspice's analysis of a transistor model with a part in
// its lead, a part undone by its opposite, the written file in the
// project's reader, scikit-rf and the other commands, the noise of a
// resistive network, the --best sweep and the command's errors.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/options.h"
#include "feedback/feedback.h"
#include "microstrip/line.h"
#include "plot/svg.h"
#include "points/scan.h"
#include "devices.h"
#include "session_runner.h"
#include "svg_check.h"
#include "tools.h"
#include "touchstone/text.h"
#include "touchstone/writer.h"
#include "twoport/noise.h"

namespace mirdal {
namespace {

using testing::Ac;
using testing::kNgspice;
using testing::read_file;
using testing::read_wrdata;
using testing::run_command;
using testing::run_python;
using testing::SessionResult;
using testing::source_path;
using testing::test_file;
using testing::split_lines;
using twoport::Complex;
using twoport::SParameters;
using twoport::operator*;

constexpr double kPi = std::numbers::pi;

using Folder = testing::ScratchFolder;

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before the caller starts a command that reads it. Binary mode keeps "\n" as one byte, and
// an existing file of that name is replaced.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Turns a matrix indexed [row][column] into one network point at f in GHz. S21 is passed before
// S12, the order of a two-port Touchstone line. Swapping the two would still build, and would show
// up just for devices whose S12 and S21 differ.
touchstone::NetworkPoint point_of(double f, const SParameters& s) {
    return {f,
            twoport::mag_angle(s[0][0]),
            twoport::mag_angle(s[1][0]),
            twoport::mag_angle(s[0][1]),
            twoport::mag_angle(s[1][1]),
            0};
}

// Gives the largest magnitude among the four element differences, so one bound on the result
// bounds each S-parameter. It is an absolute measure: callers that compare large gains scale their
// tolerance themselves.
double distance(const SParameters& a, const SParameters& b) {
    double d = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) d = std::max(d, std::abs(a[i][j] - b[i][j]));
    return d;
}

// Runs the program with "feedback" put before the arguments. The vector is taken by value, so the
// insertion leaves the caller's list as it was.
SessionResult feedback(std::vector<std::string> args) {
    args.insert(args.begin(), "feedback");
    return run_command(args);
}

// ---- The change of configuration is the run's own indefinite matrix

// The run's reduction gives the device's Y11 to Y22 in Reals; a file of
// exactly those parameters, turned to each common terminal, gives the run's
// own indefinite matrix at that terminal's ports within the Reals' rounding.
TEST(Feedback, ConfigurationChangeIsTheRunsOwnIndefiniteMatrix) {
    // An empty source would let the loops below pass without comparing anything, hence the check
    // on the next line.
    const touchstone::File source = test_file(source_path("tests/circuit/k_above_one.s2p"));
    ASSERT_FALSE(source.points.empty());
    Folder dir;
    // The same measured points are read in turn as each of the three configurations, and each
    // reading is then turned to each of the three common terminals. That makes nine changes of
    // configuration, including those where the terminal stays the same.
    for (int config : {1, 2, 3}) {
        std::vector<touchstone::NetworkPoint> run_points;
        std::vector<DesignState> runs;
        for (const touchstone::NetworkPoint& p : source.points) {
            // The session supplies the run's answers for this point without a user. The count of
            // refused answers must stay 0, or the state compared below would not be that of the
            // point in the file.
            points::ScanSession silent;
            int refused = 0;
            DesignState s = points::answered_state(p, config, refused);
            ASSERT_EQ(refused, 0);
            // The reduction comes first because the indefinite matrix is built from its result.
            // The state is kept whole in runs, so that its Y can be compared after the command has
            // made the new file.
            reduce_s_parameters(s);
            admittance_matrix(s);
            auto c = [](const mirdal::Complex& x) { return twoport::Complex(x.re, x.im); };
            // These admittances are normalised to the port resistance, which is why they go into
            // s_from_y without the factor 50 that the resistive network's test applies to values
            // in siemens. The lambda converts from the run's own complex type.
            const twoport::Matrix2 y{{{c(s.Y11), c(s.Y12)}, {c(s.Y21), c(s.Y22)}}};
            run_points.push_back(point_of(p.freq_ghz, twoport::s_from_y(y)));
            runs.push_back(s);
        }
        // The file is written from the run's reduced parameters, not copied from the source. Input
        // and expectation then share the same rounding, and what remains to be tested is the
        // change of terminal alone.
        write_text(dir / "run.s2p", touchstone::version1_file({}, run_points, {}));
        for (const char* common : {"base", "emitter", "collector"}) {
            SCOPED_TRACE(std::to_string(config) + " to common " + common);
            const SessionResult r = feedback(
                {dir / "run.s2p", "--config", std::to_string(config), "--common", common, "-o", dir / "new.s2p"});
            ASSERT_EQ(r.exit_status, 0) << r.errors;
            const touchstone::File made = test_file(dir / "new.s2p");
            ASSERT_EQ(made.points.size(), runs.size());
            // The first letter is enough to tell the three names apart; anything other than 'b' or
            // 'e' is taken as the collector, so a name added to the list above needs a branch
            // here.
            const twoport::Terminal t = common[0] == 'b'   ? twoport::base
                                        : common[0] == 'e' ? twoport::emitter
                                                           : twoport::collector;
            // The two terminals at ports 1 and 2 serve as row and column numbers in the run's
            // three-terminal matrix. With the base common, for example, port 1 is the emitter and
            // port 2 the collector, so Y12 of the new device is compared with
            // Y[emitter][collector].
            const auto ports = twoport::port_terminals(twoport::configuration_of(t));
            for (std::size_t k = 0; k < runs.size(); ++k) {
                // The comparison is made on Y, where changing the common terminal just selects
                // other rows and columns. A difference in S would mix all four elements and not
                // point at the wrong one.
                const twoport::Matrix2 y = twoport::y_from_s(twoport::s_parameters(made.points[k]));
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const mirdal::Complex run = runs[k].Y[ports[i]][ports[j]];
                        const twoport::Complex expected(run.re, run.im);
                        // The bound is about 1e-6 absolute for small admittances and relative for
                        // large ones: an expected magnitude of 9 allows 1e-5.
                        EXPECT_LT(std::abs(y[i][j] - expected), 1e-6 * (1 + std::abs(expected)))
                            << made.points[k].freq_ghz << " GHz, Y" << i + 1 << j + 1;
                    }
            }
        }
    }
}

// ---- A part undone by the opposite reactance

TEST(Feedback, OppositeReactanceReturnsTheOriginal) {
    // Two equal and opposite reactances in series in the same lead add up to zero, so adding one,
    // then the other, then turning back to the original terminal must give the measured device
    // again.
    const std::string file = source_path("examples/demo_fet.s2p");
    const touchstone::File source = test_file(file);
    struct Case {
        const char* config;
        const char* common;
        const char* lead;
        const char* opposite;
        const char* new_config;  // of the file with the part
        const char* back;        // the original common terminal
    };
    // The second case, for example, reads the file as common emitter, makes it common base with
    // -j45.5 ohm, so the result is configuration 1, cancels the part there, and returns to the
    // emitter. The first case keeps the emitter throughout, so its last step changes no
    // configuration.
    const Case cases[] = {{"2", "emitter", "j30ohm", "-j30ohm", "2", "emitter"},
                          {"2", "base", "-j45.5ohm", "j45.5ohm", "1", "emitter"},
                          {"1", "collector", "j120ohm", "-j120ohm", "3", "base"}};
    Folder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.common) + " " + c.lead);
        ASSERT_EQ(feedback({file, "--config", c.config, "--common", c.common, "--lead", c.lead, "-o", dir / "a.s2p"})
                      .exit_status,
                  0);
        // The opposite part has to go into the same lead, so the common terminal is repeated,
        // while --config now describes the file just written instead of the original one.
        ASSERT_EQ(feedback({dir / "a.s2p", "--config", c.new_config, "--common", c.common, "--lead", c.opposite, "-o",
                            dir / "b.s2p"})
                      .exit_status,
                  0);
        // The cancelled device still has the configuration of the intermediate file, so new_config
        // is used again. Turning back needs no part.
        ASSERT_EQ(
            feedback({dir / "b.s2p", "--config", c.new_config, "--common", c.back, "-o", dir / "c.s2p"}).exit_status,
            0);
        const touchstone::File with_part = test_file(dir / "a.s2p"), back = test_file(dir / "c.s2p");
        ASSERT_EQ(back.points.size(), source.points.size());
        for (std::size_t k = 0; k < source.points.size(); ++k) {
            const SParameters s = twoport::s_parameters(source.points[k]);
            // Guards against a command that ignores --lead, for which the round trip would succeed
            // as well. The first case is the telling one: its common terminal does not change, so
            // the part alone can move the S-parameters.
            EXPECT_GT(distance(twoport::s_parameters(with_part.points[k]), s), 1e-3);
            EXPECT_LT(distance(twoport::s_parameters(back.points[k]), s), 1e-9) << source.points[k].freq_ghz;
        }
    }
}

// ---- ngspice: a FET of Cgs, Cgd, Cds, Rds and a delayed gm

// The bench of one two-port: its port 1 and port 2 nodes, the common node
// and what connects that to ground; an instance driven at port 1 and one
// driven at port 2, each port in 50 ohm.
struct Bench {
    // Names the case in the trace of a failing check; it does not go into the netlist.
    const char* name;
    const char* pins;       // the FET's gate, drain and source, in terms of p1, p2 and c
    const char* to_ground;  // the part from c to ground ("L 0.4n"), or empty for c = 0
};

// Writes the netlist of one bench twice, as instance "a" driven at port 1 and "b" driven at port
// 2. Tag and letter are appended to each element and node name, so many benches share one deck
// without being connected. The measured bench with tag "m" gives "Xma p1ma p2ma 0 fet".
std::string instances(const Bench& b, const std::string& tag) {
    std::string out;
    for (const char* driven : {"a", "b"}) {
        // Maps the bench's p1, p2 and c to this instance's nodes. With no part to ground, c
        // becomes node 0 itself; a node of its own would then be left floating.
        auto node = [&](const std::string& n) {
            return n == "c" && !*b.to_ground ? std::string("0") : n + tag + driven;
        };
        std::istringstream names(b.pins);
        std::string g, d, s;
        names >> g >> d >> s;
        const std::string p1 = "p1" + tag + driven, p2 = "p2" + tag + driven;
        out += "X" + tag + driven + " " + node(g) + " " + node(d) + " " + node(s) + " fet\n";
        // The driven port gets the 2 V source behind 50 ohm and the other port a plain 50 ohm
        // load. Both ports are thus terminated in the reference resistance, as the definition of
        // S-parameters needs.
        const std::string in = driven[0] == 'a' ? p1 : p2, out_port = driven[0] == 'a' ? p2 : p1;
        out += "V" + tag + driven + " src" + tag + driven + " 0 DC 0 AC 2\n";
        out += "Rs" + tag + driven + " src" + tag + driven + " " + in + " 50\n";
        out += "Rl" + tag + driven + " " + out_port + " 0 50\n";
        // The first character of the part is the SPICE element letter and the value starts two
        // characters on, past the space. "L 1.5n" with tag "k1" gives "Lk1a ck1a 0 1.5n", so a
        // part must be written as one letter, one space and a value.
        if (*b.to_ground)
            out +=
                std::string(1, b.to_ground[0]) + tag + driven + " c" + tag + driven + " 0 " + (b.to_ground + 2) + "\n";
    }
    return out;
}

// The order here, both ports of the instance driven at port 1 and then both of the one driven at
// port 2, is what s_of relies on when it picks four consecutive values.
std::string probes(const std::string& tag) {
    return " v(p1" + tag + "a) v(p2" + tag + "a) v(p1" + tag + "b) v(p2" + tag + "b)";
}

// S from the four port voltages: a source of 2 V behind 50 ohm sends a wave
// of 1 into its port.
SParameters s_of(const std::vector<Complex>& v, std::size_t at) {
    // A port's voltage is the sum of its incoming and outgoing waves. At the driven port the
    // incoming 1 is subtracted; at the other, matched port the voltage is the outgoing wave
    // itself. A driven port that matches 50 ohm halves the 2 V to 1 V, which gives a reflection of
    // 0. The start index at selects the bench.
    return {{{v[at] - 1.0, v[at + 2]}, {v[at + 1], v[at + 3] - 1.0}}};
}

TEST(FeedbackInNgspice, PartInTheCommonLeadAsTheSimulatorHasIt) {
    // Without the simulator there is nothing to compare with, so the test reports itself as
    // skipped, not passed.
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    Folder dir;
    // The device as measured (common source), then each part in a lead.
    const Bench measured{"common source", "p1 p2 c", ""};
    // Holds the same circuit twice: as a netlist for the simulator, and as the options that should
    // lead the command to it from the common-source file.
    struct Case {
        Bench bench;
        const char* common;
        const char* lead;
    };
    // The pins and the common terminal of a case must agree. "c p2 p1" puts the gate on the common
    // node, the drain at port 2 and the source at port 1, which is --common base; "p1 c p2" puts
    // the drain on the common node, which is --common collector. The part values must match
    // likewise.
    const Case cases[] = {
        {{"common source, 0.4 nH from source", "p1 p2 c", "L 0.4n"}, "emitter", "0.4nH"},
        {{"common gate, 1.5 nH from gate", "c p2 p1", "L 1.5n"}, "base", "1.5nH"},
        {{"common drain, 0.8 pF from drain", "p1 c p2", "C 0.8p"}, "collector", "0.8pF"},
        {{"common gate, 20 ohm from gate", "c p2 p1", "R 20"}, "base", "20ohm"},
    };
    // The delay of gm is made with a line: Edel copies the gate-source voltage onto a 50 ohm line
    // of 3 ps, and Rdel ends the line in its own resistance, so nothing is reflected. Gm then
    // takes 40 mS times the delayed voltage, which lags by about 19 degrees at 18 GHz. Nodes x and
    // y are local to each instance.
    std::string deck =
        "* a small-signal FET\n.subckt fet g d s\nCgs g s 0.3p\nCgd g d 0.03p\nCds d s 0.1p\nRds d s 300\n"
        "Edel x 0 g s 1\nTdel x 0 y 0 Z0=50 TD=3p\nRdel y 0 50\nGm d s y 0 0.04\n.ends\n";
    // The measured device comes first and the cases follow in their order, four voltages each. The
    // index 4 * (i + 1) used in the comparison depends on this order.
    std::string vectors = probes("m");
    deck += instances(measured, "m");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        deck += instances(cases[i].bench, "k" + std::to_string(i));
        vectors += probes("k" + std::to_string(i));
    }
    // The sweep has 18 points 1 GHz apart, from 1 to 18 GHz. Fifteen digits are asked for because
    // the comparison below goes down to 1e-9, which rounded output could not support.
    deck +=
        ".control\nset numdgt=15\nac lin 18 1e9 18e9\nwrdata " + (dir / "ac.txt") + vectors + "\nquit 0\n.endc\n.end\n";
    write_text(dir / "bench.cir", deck);
    // The simulator's output goes to a log file, both streams together, so that a failing run can
    // show it in the message of the check.
    ASSERT_EQ(std::system(
                  (std::string(kNgspice) + " -b " + (dir / "bench.cir") + " > " + (dir / "log.txt") + " 2>&1").c_str()),
              0)
        << read_file(dir / "log.txt");
    // One group of four columns for the measured device and one for each of the four cases makes
    // 20. The number of frequencies is checked too, since a run that stopped early can still leave
    // a readable file.
    const Ac ac = read_wrdata(dir / "ac.txt", 4 * (1 + std::size(cases)));
    ASSERT_EQ(ac.f.size(), 18u) << read_file(dir / "log.txt");

    std::vector<touchstone::NetworkPoint> device;
    // The command receives the simulator's own common-source device, the first four columns, as if
    // it had been measured. Each later difference then comes from the change of configuration or
    // from the part, not from the transistor model.
    for (std::size_t k = 0; k < ac.f.size(); ++k) device.push_back(point_of(ac.f[k], s_of(ac.v[k], 0)));
    write_text(dir / "fet.s2p", touchstone::version1_file({"the FET of the ngspice bench, common source"}, device, {}));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].bench.name);
        const SessionResult r = feedback({dir / "fet.s2p", "--config", "2", "--common", cases[i].common, "--lead",
                                          cases[i].lead, "-o", dir / "new.s2p"});
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const touchstone::File made = test_file(dir / "new.s2p");
        ASSERT_EQ(made.points.size(), ac.f.size());
        for (std::size_t k = 0; k < ac.f.size(); ++k) {
            // The first four columns are the measured device, so case 0 starts at column 4 and
            // case 3 at column 16.
            const SParameters spice = s_of(ac.v[k], 4 * (i + 1));
            // The tolerance grows with |S21|, since the absolute error of the solution grows with
            // the gain.
            EXPECT_LT(distance(twoport::s_parameters(made.points[k]), spice), 1e-9 * (1 + std::abs(spice[1][0])))
                << ac.f[k] << " GHz";
        }
    }
}

// ---- The written file elsewhere

TEST(Feedback, WrittenFileReadsBackAndTheOtherCommandsTakeIt) {
    Folder dir;
    const std::string file = source_path("examples/demo_fet.s2p");
    // No --config is given; the second header line checked below shows that the file was then
    // taken as configuration 2.
    const SessionResult r = feedback({file, "--common", "base", "--lead", "1nH", "-o", dir / "cg.s2p"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    const std::string text = read_file(dir / "cg.s2p");
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_GE(lines.size(), 8u);
    // The version is asked of the program itself, so the expected first line stays right when the
    // version changes.
    const std::string version = split_lines(run_command({"--version"}).console).at(0);  // "mirdal 1.1.0"
    EXPECT_EQ(lines[0], "! " + version + " feedback of " + file);
    EXPECT_EQ(lines[1], "! Measured in configuration 2 (common emitter or source)");
    EXPECT_EQ(lines[2],
              "! Common terminal: the base (gate); these S-parameters are configuration 1 (common base or "
              "gate): --config 1");
    EXPECT_EQ(lines[3], "! Port 1: the emitter (source), port 2: the collector (drain)");
    EXPECT_EQ(lines[4], "! Part from the base (gate) to ground: a 1 nH inductor");
    // The source's own comments are carried over, and they must stand before the option line
    // together with the new ones.
    EXPECT_NE(text.find("! MRD-F41 GaAs FET, demonstration device"), std::string::npos);
    EXPECT_LT(text.find("! MRD-F41"), text.find("# GHz S MA R 50\n"));

    const touchstone::File source = test_file(file), made = test_file(dir / "cg.s2p");
    ASSERT_EQ(made.points.size(), source.points.size());
    ASSERT_EQ(made.noise.size(), source.noise.size());
    // Frequencies are compared for equality, without a tolerance: the change of configuration has
    // no reason to touch them.
    for (std::size_t k = 0; k < made.points.size(); ++k) EXPECT_EQ(made.points[k].freq_ghz, source.points[k].freq_ghz);
    // Nine numbers a line in full: each reads back as the double written.
    feedback::Feedback fb;
    // Computes one point directly through the library with the part that "1nH" stands for. The
    // expected matrix does not pass through magnitude and angle as the file's values do, so a
    // difference in the last binary places is allowed, but no loss from printed digits.
    fb.common = twoport::base;
    fb.lead = {feedback::Part::Kind::inductor, 1};
    const auto expected =
        feedback::with_feedback(twoport::s_parameters(source.points[4]), fb, source.points[4].freq_ghz);
    ASSERT_TRUE(expected);
    EXPECT_LT(distance(twoport::s_parameters(made.points[4]), *expected), 1e-15);

    // scikit-rf reads the same S-parameters and noise.
    std::ostringstream script;
    // Each output line starts with a tag, "S" or "NF", so that the reader below can tell them
    // apart. repr prints enough digits to restore the same double. This library counts frequency
    // in Hz, hence 4e9 and 10e9 for the 4 and 10 GHz used further down.
    script
        << "import numpy, skrf\nn = skrf.Network('" << (dir / "cg.s2p") << "')\n"
        << "for k in range(len(n.f)):\n  s = n.s[k]\n"
        << "  print('S', n.f[k], *[repr(float(x)) for x in (s[0,0].real, s[0,0].imag, s[0,1].real, s[0,1].imag,"
           " s[1,0].real, s[1,0].imag, s[1,1].real, s[1,1].imag)])\n"
        << "for f in (4e9, 10e9):\n  k = list(n.f).index(f)\n  print('NF', repr(float(numpy.real(n.nf(50.0)[k]))))\n";
    const std::string out = run_python(script.str());
    // Empty output is recorded as a failure without leaving the test, so the checks with the other
    // commands still run.
    if (out.empty()) {
        ADD_FAILURE() << "scikit-rf could not read the file (or is not installed for /usr/bin/python3)";
    } else {
        std::istringstream theirs(out);
        std::string tag;
        std::size_t k = 0;
        std::vector<double> nf;
        // The loop reads tag by tag: an "S" is followed by a frequency and eight numbers, an "NF"
        // by one number.
        while (theirs >> tag) {
            if (tag == "S") {
                double f = 0, v[8] = {};
                theirs >> f;
                for (double& x : v) theirs >> x;
                // Stops before the index would run past the points, should the other reader report
                // more of them than the file holds.
                ASSERT_LT(k, made.points.size());
                const SParameters ours = twoport::s_parameters(made.points[k++]);
                // The script prints row by row, S11, S12, S21, S22, real part before imaginary.
                // This is not the S21-before-S12 order of the file's lines.
                const SParameters skrf{
                    {{Complex(v[0], v[1]), Complex(v[2], v[3])}, {Complex(v[4], v[5]), Complex(v[6], v[7])}}};
                EXPECT_LT(distance(ours, skrf), 1e-12) << f;
            } else if (tag == "NF") {
                nf.emplace_back();
                theirs >> nf.back();
            }
        }
        // Together with the check inside the loop this makes the number of points equal; without
        // it, output that ended early would pass.
        EXPECT_EQ(k, made.points.size());
        ASSERT_EQ(nf.size(), 2u);
        // A source reflection of 0 is a 50 ohm source, the same one that the script gives to nf.
        // The factors are compared as plain ratios, not in dB.
        EXPECT_NEAR(twoport::noise_factor(*twoport::noise_at(made.noise, 4), 0), nf[0], 1e-9);
        EXPECT_NEAR(twoport::noise_factor(*twoport::noise_at(made.noise, 10), 0), nf[1], 1e-9);
    }

    // The new file is common base, so each of the following commands has to be told --config 1, as
    // the file's own header says.
    EXPECT_EQ(
        run_command({"design", dir / "cg.s2p", "--at", "4", "--config", "1", "--sweep", "0.99,0.9,3"}).exit_status, 0);
    const SessionResult scan = run_command({"scan", dir / "cg.s2p", "--config", "1"});
    EXPECT_EQ(scan.exit_status, 0) << scan.errors;
    const std::vector<std::string> rows = split_lines(scan.console);
    // Each frequency of the file must give a row that ends in "ok"; a point that the scan could
    // not complete would make the count fall short.
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count_if(rows.begin(), rows.end(), [](const std::string& l) { return l.ends_with("  ok"); })),
              source.points.size())
        << scan.console;
    const SessionResult circuit = run_command({"circuit", dir / "cg.s2p", "--at", "4", "--config", "1"});
    EXPECT_EQ(circuit.exit_status, 0) << circuit.errors;
    // The device oscillates alone near 10.75 GHz, and its file says so: both
    // outputs start at f0, and each count has the device's own pair beside.
    EXPECT_EQ(r.console, dir / "cg.s2p" +
                             ": alone with 50 ohm at its ports this device oscillates: 2 growing natural frequencies, "
                             "near 10.75 GHz\n");
    EXPECT_EQ(lines[6], "! Own natural frequencies (P): 2 growing, near 10.7525219 GHz; counted on " + file +
                            " as measured (configuration 2) with a 1 nH inductor from the base (gate) to ground, over "
                            "2 to 18 GHz");
    // Counts the occurrences of a phrase in the circuit report. The report covers two outputs, so
    // a count of 2 means that both say it and a count of 1 that one of them does.
    auto count = [&](const std::string& words) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = circuit.console.find(words, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(count("Verdict: starts, with a spurious oscillation, at 4 GHz: f0 itself."), 2u) << circuit.console;
    // Port 2's count is its own pair and the device's; port 1's single stub
    // adds a pair of its own near 8.3 GHz.
    EXPECT_EQ(count("Growing natural frequencies: 4 "), 1u) << circuit.console;
    EXPECT_EQ(count("Growing natural frequencies: 6 "), 1u) << circuit.console;
    EXPECT_EQ(count("Spurious oscillation at 8.29566645 GHz"), 1u) << circuit.console;
    EXPECT_EQ(count("Spurious oscillation near 10.7525219 GHz: the device's own;"), 2u) << circuit.console;
}

// ---- The noise of a network at T0 follows from its resistors alone

// A delta of parts between emitter, base and collector, in ohm at f: two
// resistors with a capacitor across one and a resistor with an inductor in
// series. Passive at T0: at any source its noise factor is the inverse of
// its available gain.
twoport::Matrix2 delta_network_y(double f_ghz) {
    // Each part is one admittance in siemens, with f converted to rad/s. At 1 GHz the capacitor
    // adds about 3.1 mS to the 25 mS of the 40 ohm resistor, and the inductor about 7.5 ohm to the
    // 15 ohm resistor. With the emitter grounded, a diagonal element is the sum of the parts at
    // that node and the others are minus the part between the nodes.
    const double w = 2 * kPi * f_ghz * 1e9;
    const Complex y_be = 1.0 / 40.0 + Complex(0, w * 0.5e-12), y_bc = 1.0 / 220.0,
                  y_ce = 1.0 / (15.0 + Complex(0, w * 1.2e-9));
    // Common emitter: port 1 the base, port 2 the collector.
    return {{{y_be + y_bc, -y_bc}, {-y_bc, y_ce + y_bc}}};
}

// First finds the reflection that port 2 shows while the source gs is at port 1, then the gain up
// to a load matched to it. With gs = 0 this becomes |S21|^2 / (1 - |S22|^2). It needs |gs| and the
// reflection at port 2 below 1, which holds for this lossy passive network.
double available_gain(const SParameters& s, Complex gs) {
    const Complex gout = s[1][1] + s[0][1] * s[1][0] * gs / (1.0 - s[0][0] * gs);
    return std::norm(s[1][0]) * (1 - std::norm(gs)) / (std::norm(1.0 - s[0][0] * gs) * (1 - std::norm(gout)));
}

TEST(Feedback, NoiseOfAResistiveNetworkFollowsItsResistors) {
    Folder dir;
    std::vector<touchstone::NetworkPoint> points;
    std::vector<touchstone::NoisePoint> noise;
    for (double f : {1.0, 2.0, 4.0, 8.0}) {
        // The admittances are in siemens, and two scales are in use: s_from_y wants them
        // normalised, hence the factor 50, while the correlation and chain functions take them as
        // they are.
        const twoport::Matrix2 y = delta_network_y(f);
        const SParameters s = twoport::s_from_y(Complex(50) * y);
        points.push_back(point_of(f, s));
        // The noise parameters come from the network's own losses: the correlation matrix of the
        // passive admittances is brought to the chain form, from which the parameters are read.
        const twoport::NoiseParameters n = twoport::noise_parameters(
            twoport::chain_correlation_from_y(twoport::passive_correlation(y), twoport::chain_from_y(y)));
        noise.push_back(feedback::noise_line(n, f));
    }
    write_text(dir / "delta.s2p", touchstone::version1_file({"a delta of resistors at 290 K"}, points, noise));
    // A noise factor is fixed by four real numbers: the minimum, the noise resistance and the two
    // parts of the best source reflection. These four reflections do not lie on one circle, so
    // agreement at all of them leaves no room for an error in any of the numbers.
    const std::vector<Complex> sources{0.0, {0.4, 0.3}, {-0.6, 0.1}, std::polar(0.8, -2.0)};
    // The network with a passive part in its lead is still passive and at the same temperature, so
    // the inverse-gain rule holds for the new device too. The 25 ohm resistor is the case in which
    // the part itself adds noise; the empty string stands for no part.
    for (const char* lead : {"", "25ohm", "1.5nH", "0.7pF", "short:4mm"}) {
        for (const char* common : {"emitter", "base", "collector"}) {
            SCOPED_TRACE(std::string(common) + " " + lead);
            std::vector<std::string> args{dir / "delta.s2p", "--common", common, "-o", dir / "new.s2p"};
            // An empty lead drops the option altogether, since an empty part is an error on the
            // command line.
            if (*lead) args.insert(args.end(), {"--lead", lead});
            const SessionResult r = feedback(args);
            ASSERT_EQ(r.exit_status, 0) << r.errors;
            EXPECT_EQ(r.errors, "");
            const touchstone::File made = test_file(dir / "new.s2p");
            ASSERT_EQ(made.noise.size(), 4u);
            for (std::size_t k = 0; k < 4; ++k) {
                const SParameters s = twoport::s_parameters(made.points[k]);
                const twoport::NoiseParameters n = twoport::noise_parameters(made.noise[k]);
                for (Complex gs : sources)
                    EXPECT_NEAR(twoport::noise_factor(n, gs), 1 / available_gain(s, gs), 1e-9)
                        << made.points[k].freq_ghz << " GHz, source " << gs;
            }
        }
    }
}

TEST(Feedback, NoNoiseBlockWithoutOneInTheSourceAndNeverTheOldOne) {
    Folder dir;
    // This source has network data and no noise lines; the new file must say so in a comment and
    // not leave a reader to wonder.
    const SessionResult r =
        feedback({source_path("tests/circuit/k_above_one.s2p"), "--common", "base", "-o", dir / "a.s2p"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    EXPECT_TRUE(test_file(dir / "a.s2p").noise.empty());
    EXPECT_NE(read_file(dir / "a.s2p").find("! Noise parameters: none: the source file has no noise parameters\n"),
              std::string::npos);
    // A noise line beyond the network data is left out, with a warning.
    write_text(dir / "b.s2p",
               "# GHz S MA R 50\n2 0.9 -50 4 120 0.05 60 0.6 -30\n4 0.8 -70 3.8 110 0.05 55 0.6 -40\n"
               "2 0.5 0.7 30 0.4\n3 0.6 0.7 40 0.4\n5 0.7 0.6 60 0.3\n");
    const SessionResult b = feedback({dir / "b.s2p", "--common", "base", "-o", dir / "c.s2p"});
    ASSERT_EQ(b.exit_status, 0) << b.errors;
    EXPECT_EQ(b.errors, dir / "b.s2p" +
                            ":6: warning: the noise line at 5 GHz is outside the network data's "
                            "frequencies: left out of the new file\n");
    const touchstone::File c = test_file(dir / "c.s2p");
    ASSERT_EQ(c.noise.size(), 2u);
    EXPECT_EQ(c.noise[1].freq_ghz, 3);
    EXPECT_NE(c.noise[0].nfmin_db, 0.5);  // turned, not copied
    // A noise line that is not physical gives no line of the new file (never
    // a noiseless device's, never "nan"), and the file and the warning say so.
    const struct {
        // The noise lines put after the same two network lines. In the first entry both are
        // unphysical, one with a negative noise resistance and one with |Gamma_opt| = 1; in the
        // second just the 3 GHz line is.
        const char* noise;
        const char* words;
    } cases[] = {
        {"2 0.5 0.7 30 -0.383\n3 0.6 1 180 0.4\n", "! Noise parameters: left out: no noise line of the source is physical\n"},
        {"2 0.5 0.7 30 0.4\n3 0.6 1 180 0.4\n", "; 1 noise line of the source is not physical and left out\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.noise);
        write_text(dir / "d.s2p",
                   std::string("# GHz S MA R 50\n2 0.9 -50 4 120 0.05 60 0.6 -30\n4 0.8 -70 3.8 110 0.05 55 0.6 -40\n") +
                       k.noise);
        const SessionResult d = feedback({dir / "d.s2p", "--common", "base", "-o", dir / "e.s2p"});
        ASSERT_EQ(d.exit_status, 0) << d.errors;
        EXPECT_NE(d.errors.find(dir / "d.s2p" + ":5: warning: the noise line at 3 GHz is not physical and is left out: "
                                                "0 <= |Gamma_opt| < 1, but its |Gamma_opt| is 1\n"),
                  std::string::npos)
            << d.errors;
        const std::string text = read_file(dir / "e.s2p");
        EXPECT_NE(text.find(k.words), std::string::npos) << text;
        EXPECT_EQ(text.find("nan"), std::string::npos);
        const touchstone::File e = test_file(dir / "e.s2p");
        // The first entry leaves no noise line, so there is nothing to loop over; the second must
        // leave the one at 2 GHz.
        for (const auto& n : e.noise) EXPECT_EQ(n.freq_ghz, 2);
    }
}

// ---- The committed examples

TEST(Feedback, ExampleFilesAreWhatTheCommandWrites) {
    // The input is copied to the folder where the command runs, so it can be named without a path.
    // The name appears in the output, and a full path would differ from the committed examples.
    const std::string copy = "cp '" + source_path("examples/demo_fet.s2p") + "' .";
    // Without -o the new file goes to the console, which is why the console is compared with the
    // committed .s2p file.
    const SessionResult cg = run_command({"feedback", "demo_fet.s2p", "--common", "base", "--lead", "1nH"}, "", copy);
    ASSERT_EQ(cg.exit_status, 0) << cg.errors;
    EXPECT_EQ(cg.console, testing::with_current_version(testing::example("demo_fet.cg.s2p")));
    const std::vector<std::string> best{"feedback", "demo_fet.s2p", "--common", "base", "--best", "--at", "4"};
    EXPECT_EQ(run_command(best, "", copy).console, testing::with_current_version(testing::example("demo_fet.feedback.txt")));
    // Adds "--plot -" to the same sweep. The picture then takes the console, and the comparison is
    // with the SVG alone.
    std::vector<std::string> plot = best;
    plot.insert(plot.end(), {"--plot", "-"});
    EXPECT_EQ(run_command(plot, "", copy).console, testing::with_current_version(testing::example("demo_fet.feedback.svg")));
}

// ---- --best

TEST(FeedbackBest, TableCsvAndFileOfTheMostUnstablePart) {
    Folder dir;
    const std::string file = source_path("examples/demo_fet.s2p");
    const SessionResult table = feedback({file, "--common", "base", "--best", "--at", "4", "-o", dir / "best.s2p"});
    ASSERT_EQ(table.exit_status, 0) << table.errors;
    const std::vector<std::string> lines = split_lines(table.console);
    EXPECT_EQ(testing::overlong_lines(table.console), std::vector<std::string>{});
    // The verdict line starts with an asterisk and the row it refers to ends with one; there must
    // be exactly one such row.
    const auto verdict =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("* Most", 0) == 0; });
    ASSERT_NE(verdict, lines.end()) << table.console;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" *"); }), 1);

    const SessionResult csv = feedback({file, "--common", "base", "--best", "--at", "4", "--csv"});
    ASSERT_EQ(csv.exit_status, 0) << csv.errors;
    const std::vector<std::string> rows = split_lines(csv.console);
    ASSERT_EQ(rows.size(), 43u);  // the header, 41 reactances and the best
    EXPECT_EQ(rows[0],
              "x_ohm,k,s11_mag,s22_mag,gnmax_port2_y0,gnmax_port1_y0,alone_growing,alone_near_ghz,most_unstable");
    double best_x = 0, best_s = 0, largest = 0;
    // Starts below any reactance of the sweep, so the first row passes the check for rising order.
    double previous = -1e300;
    int oscillating = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::istringstream cells(rows[i]);
        std::string c[9];
        // Splits a row at its commas into the nine columns of the header. Cells may be empty, and
        // getline then leaves an empty string, which the checks below rely on.
        for (std::string& x : c) std::getline(cells, x, ',');
        const double x = std::stod(c[0]), k = std::stod(c[1]), s = std::max(std::stod(c[2]), std::stod(c[3]));
        EXPECT_GT(x, previous);
        previous = x;
        // The largest gain figure exists for K < 1 and is left blank otherwise, so the cell must
        // be empty exactly when K is 1 or more.
        EXPECT_EQ(c[4].empty(), !(k < 1)) << rows[i];
        // Stable alone, or as many frequencies as growing pairs.
        const int growing = std::stoi(c[6]);
        // Growing frequencies come in pairs, so the count is even and half of it is the number of
        // frequencies listed. Two frequencies have one ';' between them and go with a count of 4.
        EXPECT_EQ(c[7].empty() ? 0 : std::count(c[7].begin(), c[7].end(), ';') + 1, growing / 2) << rows[i];
        oscillating += growing > 0;
        // Rows compete just when the device can be unstable, K < 1, and yet is stable alone. The
        // marked row is among them, so best_s >= largest below means that no other row beats it.
        if (k < 1 && growing == 0) largest = std::max(largest, s);
        if (c[8] == "yes") {
            EXPECT_EQ(growing, 0) << rows[i];
            best_x = x;
            best_s = s;
        }
    }
    // Beyond about 18 ohm the common-gate device oscillates alone: the best
    // is the largest reflection below that.
    EXPECT_GT(oscillating, 15);
    EXPECT_GE(best_s, largest);
    EXPECT_GT(best_s, 1);
    EXPECT_GT(best_x, 10);
    EXPECT_LT(best_x, 20);
    // The part it names gives the file written.
    const feedback::Part part = feedback::part_for(best_x, 4);
    ASSERT_EQ(part.kind, feedback::Part::Kind::inductor);
    EXPECT_NE(table.console.find("X =", table.console.find("* Most")), std::string::npos);
    EXPECT_NE(csv.errors.find(part.text()), std::string::npos) << csv.errors;
    // The inductance passes through text and back on the command line. The files are compared byte
    // by byte below, so that text has to read back as the same double.
    ASSERT_EQ(
        feedback({file, "--common", "base", "--lead", touchstone::shortest(part.value) + "nH", "-o", dir / "same.s2p"})
            .exit_status,
        0);
    // The same file, with how the part was chosen among its comments.
    std::string best_file = read_file(dir / "best.s2p");
    const std::string chosen = "! Chosen by --best at 4 GHz: X = " + touchstone::shortest(best_x) +
                               " ohm, the largest |S11'| or |S22'| with K < 1 among the parts whose device is "
                               "stable alone with 50 ohm at its ports, from -200 to 200 ohm\n";
    const std::size_t at = best_file.find(chosen);
    ASSERT_NE(at, std::string::npos) << best_file;
    // With the one comment line cut out, the rest must be identical: --best chooses a part and
    // then writes what --lead would have written for it.
    EXPECT_EQ(best_file.erase(at, chosen.size()), read_file(dir / "same.s2p"));

    // A range where the device stays stable: no part, no file.
    const SessionResult stable = feedback({source_path("tests/circuit/k_above_one.s2p"), "--common", "emitter",
                                           "--best", "--at", "4", "--range", "-1,1", "-o", dir / "none.s2p"});
    EXPECT_EQ(stable.exit_status, 1);
    EXPECT_NE(stable.console.find("No reactance from -1 to 1 ohm makes the device unstable at 4 GHz"),
              std::string::npos)
        << stable.console;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.s2p"));
    // A range where every unstable device oscillates alone: none either,
    // and said plainly.
    const SessionResult alone = feedback({file, "--common", "base", "--best", "--at", "4", "--range", "30,200", "-o",
                                          dir / "none.s2p"});
    EXPECT_EQ(alone.exit_status, 1);
    const std::string none_stable = "No reactance from 30 to 200 ohm gives a device that is both unstable at 4 GHz "
                                    "(K < 1) and stable alone with 50 ohm at its ports";
    EXPECT_NE(alone.console.find("\nNo reactance from 30 to 200 ohm gives a device that is both unstable"),
              std::string::npos)
        << alone.console;
    EXPECT_NE(alone.errors.find("none.s2p: not written: " + none_stable), std::string::npos) << alone.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "none.s2p"));
}

TEST(FeedbackBest, PlotShowsTheCurvesAndTheMostUnstableReactance) {
    Folder dir;
    const SessionResult r = feedback(
        {source_path("examples/demo_fet.s2p"), "--common", "base", "--best", "--at", "4", "--plot", dir / "best.svg"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const std::string svg = read_file(dir / "best.svg");
    const std::vector<std::string> texts = svg_check::self_contained_texts(svg);
    EXPECT_TRUE(svg_check::shows(texts, "Reactance X in the common lead (ohm)"));
    svg_check::XmlDoc doc(svg);
    for (const char* id :
         {"k", "s11", "s22", "gnmax-port2", "gnmax-port1", "most-unstable", "panel-k", "panel-s", "panel-gnmax"})
        EXPECT_NE(svg_check::element_with_id(doc.doc, id), nullptr) << id;
    // |S11'| drawn whole, its peak near the top of its panel (262 to 432
    // px), not cut off the scale.
    const auto s11 = svg_check::path_points(svg_check::element_with_id(doc.doc, "s11"));
    EXPECT_GT(s11.size(), 100u);
    // In SVG y grows downwards, so the smallest y is the peak. It must lie inside the panel and
    // within 18 px of its top edge: smaller would be off the scale, larger would waste the panel's
    // height.
    const double peak = std::min_element(s11.begin(), s11.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
    EXPECT_GE(peak, 262);
    EXPECT_LT(peak, 280);
    // The checks on the document itself need no browser and have been made by now; just those on
    // the drawn pixels are skipped.
    if (svg_check::chromium().empty()) GTEST_SKIP() << "no chromium on PATH";
    const svg_check::Picture pic = svg_check::rendered(svg);
    ASSERT_GT(pic.width, 0u);
    // The curves and the mark in their colours, as drawn.
    // The curves in their colours, each in its panel, and the mark's dashes.
    EXPECT_GT(svg_check::colour_count(pic, plot::palette(0), 80, 70, 870, 240), 200u);
    EXPECT_GT(svg_check::colour_count(pic, plot::palette(1), 80, 262, 870, 432), 100u);
    EXPECT_GT(svg_check::colour_count(pic, plot::palette(2), 80, 262, 870, 432), 100u);
    EXPECT_GT(svg_check::colour_count(pic, plot::palette(4), 80, 454, 870, 624), 100u);
    // The mark is a group; its children can include text nodes and labels, so the loop after this
    // walks to the first line element.
    xmlNodePtr mark = svg_check::element_with_id(doc.doc, "most-unstable")->children;
    while (mark && !svg_check::named(mark, "line")) mark = mark->next;
    ASSERT_NE(mark, nullptr);
    // The position is cut to a whole pixel, and a strip one pixel wider on either side is
    // searched, since the line may be drawn across two columns. The strip is 370 px high, but the
    // line is dashed, so a little over 100 pixels are enough.
    const auto x = static_cast<unsigned>(std::stod(svg_check::attribute(mark, "x1")));
    EXPECT_GT(svg_check::colour_count(pic, "#222222", x - 1, 250, x + 1, 620), 100u);
}

// ---- Errors

TEST(Feedback, ErrorsAsTheOtherCommandsHaveThem) {
    Folder dir;
    const std::string file = source_path("examples/demo_fet.s2p");
    struct Case {
        // Status 2 stands for a command line that is wrong in itself, status 1 for a sound one
        // that fails on its data or files, such as a frequency outside the file or a missing
        // input.
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // A range beyond 10 kohm (an overflowing width among them), not finite,
    // or too narrow for distinct rows: the range allowed.
    auto range = [&](const char* text) -> Case {
        // Builds one case for a --range text. All of them expect the same message, which ends by
        // quoting the text as given.
        return {{file, "--common", "base", "--best", "--at", "4", "--range", text},
                2,
                "--range needs XMIN below XMAX, the reactances in ohm, both from -10000 to 10000 (beyond, a lead is an "
                "open circuit to within about 1 %) and at least 0.01 ohm apart, not '" + std::string(text) + "'"};
    };
    // The ranges are, in order: reversed; finite ends whose difference overflows; an end that
    // overflows on reading; two neighbouring doubles; and a width of 0.001 ohm, below the 0.01 ohm
    // needed.
    const Case cases[] = {
        range("5,-5"),
        range("-1e308,1e308"),
        range("-200,1e309"),
        range("1,1.0000000000000002"),
        range("0,0.001"),
        {{file}, 2, "feedback needs the new common terminal: --common base, emitter or collector"},
        {{file, "--common", "grid"}, 2, "--common needs the new common terminal, base, emitter or collector"},
        {{file, "--common", "base", "--lead", "5nF"}, 2, "--lead needs a part: 5nH (an inductor)"},
        {{file, "--common", "base", "--lead", "0pF"}, 2, "--lead: the capacitance must be above 0 pF, not '0pF'"},
        {{file, "--common", "base", "--best"}, 2, "--best needs the frequency of the sweep: --at FREQ"},
        {{file, "--common", "base", "--at", "4"}, 2, "--at belongs to the sweep of --best"},
        {{file, "--common", "base", "--best", "--at", "4", "--lead", "1nH"}, 2, "--lead cannot be given with it"},
        {{file, "--common", "base", "--best", "--at", "40"}, 1, "40 GHz is outside the file's range 2 to 18 GHz"},
        {{dir / "missing.s2p", "--common", "base"}, 1, dir / "missing.s2p: cannot open"},
        {{file, "--common", "base", "-o", file}, 2, "-o '" + file + "' names the input file"},
        {{file, "--common", "base", "-o", dir / "no/such/folder/x.s2p"},
         1,
         dir / "no/such/folder/x.s2p: the new device could not be written"},
    };
    for (const Case& c : cases) {
        const SessionResult r = feedback(c.args);
        EXPECT_EQ(r.exit_status, c.status) << c.args.back() << "\n" << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        // Without -o the new file would go to the console, so an error must leave the console
        // empty for a pipe not to receive half a result.
        EXPECT_EQ(r.console, "");
    }
    // A malformed source: FILE:LINE, and no file under the output's name.
    write_text(dir / "bad.s2p", "# GHz S MA R 50\n2 0.9 -50 4 120 0.05 60 0.6 -30\n3 0.9 -50 x 120 0.05 60 0.6 -30\n");
    const SessionResult bad = feedback({dir / "bad.s2p", "--common", "base", "-o", dir / "out.s2p"});
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_EQ(bad.errors.rfind(dir / "bad.s2p:3: ", 0), 0u) << bad.errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.s2p"));
    // Two frequencies of the file's unit that are one in GHz, the new file's.
    write_text(dir / "hz.s2p", "# Hz S MA R 50\n1000000000.0000001 0.5 -30 2 60 0.1 20 0.5 -40\n"
                               "1000000000.0000002 0.5 -30 2 60 0.1 20 0.5 -40\n");
    // Near 1e9 doubles are about 1.2e-7 apart, so the two frequencies differ in Hz. Near 1 they
    // are about 2.2e-16 apart, and divided by 1e9 both round to 1.0000000000000002. The new file
    // would hold the same frequency twice, so none is written.
    const SessionResult hz = feedback({dir / "hz.s2p", "--common", "base", "-o", dir / "out.s2p"});
    EXPECT_EQ(hz.exit_status, 1);
    EXPECT_EQ(hz.errors, dir / "hz.s2p" + ":3: the frequency 1.0000000000000002 GHz is the one of line 2 in GHz, "
                                          "which the new file is written in: no file written\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.s2p"));
}

TEST(Feedback, LeadPartsAndTheirImpedances) {
    using Kind = feedback::Part::Kind;
    // A space before the unit, either case and a leading sign on a reactance are accepted. Lengths
    // of stubs are in mm.
    const struct {
        const char* text;
        Kind kind;
        double value;
    } parts[] = {{"5nH", Kind::inductor, 5},
                 {"1.2 pF", Kind::capacitor, 1.2},
                 {"10ohm", Kind::resistor, 10},
                 {"j25ohm", Kind::reactance, 25},
                 {"-j25Ohm", Kind::reactance, -25},
                 {"+j0.5ohm", Kind::reactance, 0.5},
                 {"short:3.2mm", Kind::short_stub, 3.2},
                 {"OPEN:1mm", Kind::open_stub, 1}};
    for (const auto& p : parts) {
        const feedback::Part got = cli::parse_part(p.text);
        EXPECT_EQ(got.kind, p.kind) << p.text;
        EXPECT_EQ(got.value, p.value) << p.text;
    }
    // Among the refused texts are a bare number, a unit without a number, a stub without its mm, a
    // negative inductance and 1e400, which is beyond the range of a double.
    for (const char* bad : {"", "5", "nH", "5 nF", "j25", "short:3", "short:mm", "-5nH", "1e400pF", "x:5ohm"})
        EXPECT_THROW(cli::parse_part(bad), cli::UsageError) << bad;
    // At 4 GHz: 1 nH is j25.13 ohm, 1 pF -j39.79 ohm; an eighth-wave short
    // stub is j50 ohm and an open one -j50 ohm.
    const double f = 4;
    // At 4 GHz the reactance of 1 nH is 2 pi * 4e9 * 1e-9 = 8 pi ohm, and that of 1 pF is 1 / (2
    // pi * 4e9 * 1e-12) = 125 / pi ohm. Writing the expected values this way leaves no rounded
    // constant in the test.
    EXPECT_NEAR(std::abs(feedback::Part{Kind::inductor, 1}.impedance_ohm(f, kBuiltinLine) - Complex(0, 8 * kPi)), 0,
                1e-12);
    EXPECT_NEAR(std::abs(feedback::Part{Kind::capacitor, 1}.impedance_ohm(f, kBuiltinLine) - Complex(0, -125 / kPi)), 0,
                1e-12);
    // An eighth of a wavelength is 45 degrees, whose tangent is 1, so the stub's reactance has the
    // size of the line's impedance. The length comes from the same built-in line that the stub
    // uses, at the same frequency.
    const double eighth = microstrip::guide_wavelength_mm(kBuiltinLine, f) / 8;
    EXPECT_NEAR(std::abs(feedback::Part{Kind::short_stub, eighth}.impedance_ohm(f, kBuiltinLine) - Complex(0, 50)), 0,
                1e-9);
    EXPECT_NEAR(std::abs(feedback::Part{Kind::open_stub, eighth}.impedance_ohm(f, kBuiltinLine) - Complex(0, -50)), 0,
                1e-9);
    // part_for goes the other way, from a reactance to a part. The sign chooses the kind, and the
    // magnitudes used above must lead back to 1 nH and 1 pF.
    EXPECT_EQ(feedback::part_for(8 * kPi, f).kind, Kind::inductor);
    EXPECT_NEAR(feedback::part_for(8 * kPi, f).value, 1, 1e-12);
    EXPECT_NEAR(feedback::part_for(-125 / kPi, f).value, 1, 1e-12);
}

}  // namespace
}  // namespace mirdal
