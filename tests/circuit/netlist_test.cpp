// The exported netlist in ngspice itself: a test bench includes the file,
// drives each subcircuit's pins with AC currents and reads back the
// impedances, which must be the circuit model's own, exactly at f0 and
// within the stated dispersion of the lines across the band.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "abcd.h"
#include "circuit/netlist.h"
#include "devices.h"
#include "session_runner.h"
#include "tools.h"

namespace mirdal::circuit {
namespace {

using testing::Ac;
using testing::kNgspice;
using testing::read_device;
using testing::read_file;
using testing::read_wrdata;
using testing::run_command;
using testing::SessionResult;
using testing::source_path;
using Folder = testing::ScratchFolder;

// Runs the bench (its instances, then an analysis over the band and one at
// f0) and returns both.
std::pair<Ac, Ac> simulate(const std::string& dir, const std::string& instances, const std::string& probes,
                           std::size_t vectors, const std::string& band, double f0) {
    std::ofstream(dir + "/bench.cir") << "* mirdal circuit test bench\n.include osc.cir\n"
                                      << instances << ".control\nac " << band << "\nwrdata band.txt " << probes
                                      << "\nac lin 2 " << f0 * 1e9 << " " << 2 * f0 * 1e9 << "\nwrdata f0.txt "
                                      << probes << "\nquit 0\n.endc\n.end\n";
    const std::string cmd = "cd '" + dir + "' && " + kNgspice + " -b bench.cir > ngspice.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/ngspice.log");
    return {read_wrdata(dir + "/band.txt", vectors), read_wrdata(dir + "/f0.txt", vectors)};
}

void expect_same(Complex ngspice_ohm, Complex model_y0, double f) {
    const Complex model_ohm = kZ0 / model_y0;
    EXPECT_LT(std::abs(ngspice_ohm - model_ohm), 1e-6 * std::abs(model_ohm)) << f << " GHz";
}

// The title names the file in a comment; a line end in the file's name
// stays in that comment and writes no line of its own into the deck.
TEST(Netlist, FileNameStaysInItsComment) {
    const std::string deck = netlist(read_device("examples/demo_fet.s2p"), {}, "mirdal circuit a\n.include x\r\n.s2p");
    EXPECT_EQ(deck.substr(0, deck.find('\n') + 1), "* mirdal circuit a?.include x??.s2p\n");
    for (const std::string& line : testing::split_lines(deck))
        EXPECT_TRUE(line.empty() || line[0] == '*') << line;
}

TEST(Netlist, ResonatorDesignsInNgspice) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    Folder dir;
    const SessionResult r = run_command({"circuit", source_path("examples/demo_fet.s2p"), "--at", "4", "--rho", "0.95",
                                         "--netlist", dir.path + "/osc.cir"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const Device d = read_device("examples/demo_fet.s2p");
    Settings s;
    s.rho = 0.95;
    const std::vector<Design> designs = circuit::designs(d, 4, {true, 0, std::nullopt}, s);
    ASSERT_EQ(designs.size(), 2u);
    std::string instances, probes;
    for (const Design& x : designs) {
        ASSERT_TRUE(x.resonator->has_load()) << x.output;
        const std::string n = std::to_string(x.resonator->output_port);
        instances += "X" + n + " p" + n + "a p" + n + "b " + subcircuit_name(x) + "\n";
        instances += "I" + n + "a 0 p" + n + "a DC 0 AC 1\nI" + n + "b 0 p" + n + "b DC 0 AC 1\n";
        probes += " v(p" + n + "a) v(p" + n + "b)";
    }
    // The file's points and the resonance around 4 GHz (Q_L = 250).
    const auto [file_band, at_f0] = simulate(dir.path, instances, probes, 4, "lin 33 2e9 18e9", 4);
    const auto resonance = simulate(dir.path, instances, probes, 4, "lin 201 3.96e9 4.04e9", 4).first;
    ASSERT_EQ(file_band.f.size(), 33u);
    ASSERT_EQ(resonance.f.size(), 201u);
    ASSERT_FALSE(at_f0.f.empty());
    ASSERT_NEAR(at_f0.f[0], 4, 1e-12);
    for (std::size_t k = 0; k < designs.size(); ++k) {
        const ResonatorDesign& rd = *designs[k].resonator;
        SCOPED_TRACE(designs[k].output);
        const std::size_t pin_q = 2 * k + (rd.resonator_port() == 1 ? 0 : 1), pin_p = 2 * k + (rd.output_port == 1 ? 0 : 1);
        // At f0: the resonator line and the load's network, a stub on
        // lines of their own.
        const Admittances y0 = admittances_at(d, rd, 4);
        expect_same(at_f0.v[0][pin_q], y0.termination, 4);
        expect_same(at_f0.v[0][pin_p], y0.load, 4);
        ASSERT_EQ(rd.load.match().form, MatchForm::stub);
        // Across the band: the load's network exactly as lines of constant
        // delay; the resonator line's reflection in magnitude (the
        // resonator's parallel R, L, C against its narrow-band model) and in
        // phase within twice the line's stated dispersion, for the round trip.
        const double stated = dispersion_degrees(d, rd);
        EXPECT_GT(stated, 1);
        EXPECT_GT(dispersion_degrees(d, rd.load.match(), 4), 0.1);
        for (const Ac* ac : {&file_band, &resonance}) {
            for (std::size_t i = 0; i < ac->f.size(); ++i) {
                const double f = ac->f[i];
                const Admittances y = admittances_at(d, rd, f);
                expect_same(ac->v[i][pin_p], testing::abcd_admittance(rd.load.match(), f, 4, true), f);
                const Complex g_spice = reflection(kZ0 / ac->v[i][pin_q]), g_model = reflection(y.termination);
                EXPECT_NEAR(std::abs(g_spice), std::abs(g_model), 5e-3) << f << " GHz";
                if (std::abs(g_model) < 0.05) continue;
                const double degrees = std::fabs(std::remainder(std::arg(g_spice / g_model) * 180 / std::numbers::pi, 360));
                EXPECT_LE(degrees, 2 * stated + 1) << f << " GHz";
            }
        }
    }
}

TEST(Netlist, ThreeAdmittanceDesignsInNgspice) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    Folder dir;
    // The lumped network, which ngspice models at every frequency as the
    // count does.
    const SessionResult r = run_command({"circuit", source_path("tests/circuit/k_above_one.s2p"), "--at", "4",
                                         "--match", "lumped", "--netlist", dir.path + "/osc.cir"});
    ASSERT_EQ(r.exit_status, 0) << r.errors;
    const std::string netlist = read_file(dir.path + "/osc.cir");
    EXPECT_EQ(netlist.find(".subckt osc_bc"), std::string::npos);  // GMAXL not positive
    EXPECT_NE(netlist.find("* no subcircuit: the maximum load conductance GMAXL is not positive"), std::string::npos);
    const Device d = read_device("tests/circuit/k_above_one.s2p");
    std::vector<Design> designs;
    Settings s;
    s.match_form = MatchForm::lumped;
    for (Design& x : circuit::designs(d, 4, {false, 0, std::nullopt}, s))
        if (x.network->has_parts) designs.push_back(std::move(x));
    ASSERT_EQ(designs.size(), 2u);
    // Common emitter: e is grounded. A current into b, then into c, gives
    // the columns of the impedance matrix between b, c and ground.
    std::string instances, probes;
    for (std::size_t k = 0; k < designs.size(); ++k) {
        const std::string n = std::to_string(k), name = subcircuit_name(designs[k]);
        EXPECT_NE(netlist.find(".subckt " + name + " b c e\n"), std::string::npos);
        for (const char* driven : {"b", "c"}) {
            const std::string b = "b" + n + driven, c = "c" + n + driven;
            instances += "X" + n + driven + " " + b + " " + c + " 0 " + name + "\n";
            instances += "I" + n + driven + " 0 " + (driven[0] == 'b' ? b : c) + " DC 0 AC 1\n";
            probes += " v(" + b + ") v(" + c + ")";
        }
    }
    const auto [band, at_f0] = simulate(dir.path, instances, probes, 8, "lin 13 2e9 8e9", 4);
    ASSERT_EQ(band.f.size(), 13u);
    for (std::size_t k = 0; k < designs.size(); ++k) {
        SCOPED_TRACE(designs[k].output);
        for (const Ac* ac : {&at_f0, &band}) {
            for (std::size_t i = 0; i < ac->f.size(); ++i) {
                // The model's network with its load, e removed: Z = Y^-1.
                const Matrix3 m = network_matrix(*designs[k].network, ac->f[i], true);
                const Complex ybb = m[base][base], ybc = m[base][collector], ycb = m[collector][base],
                              ycc = m[collector][collector];
                const Complex det = ybb * ycc - ybc * ycb;
                const Complex z[4] = {ycc / det, -ycb / det, -ybc / det, ybb / det};  // zbb, zcb, zbc, zcc
                for (int j = 0; j < 4; ++j) {
                    const Complex model = kZ0 * z[j], spice = ac->v[i][4 * k + static_cast<std::size_t>(j)];
                    EXPECT_LT(std::abs(spice - model), 1e-6 * (std::abs(model) + 1)) << ac->f[i] << " GHz, " << j;
                }
                if (ac == &at_f0) break;  // the first point is f0
            }
        }
    }
}

}  // namespace
}  // namespace mirdal::circuit
