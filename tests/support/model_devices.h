#pragma once
// The nonlinear transistors of the time-domain tests, each a subcircuit in a
// library of tests/circuit with its pins in the order input, output, common
// (b c e, g d s), and their S-parameters as ngspice's AC analysis extracts
// them at their bias: the file a user would measure, for the designs whose
// decks are then run around the same model.
#include <complex>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools.h"

namespace mirdal::testing {

struct ModelDevice {
    const char* library;     // under the source tree
    const char* subcircuit;  // pins: input, output, common
    const char* name;        // for the file's comment and file names
    double input_volts, output_volts;
    double from_ghz, to_ghz;
    int points;
    const char* bias;  // as --bias takes it
    const char* pins;  // as --pins takes it
    std::string model_option() const { return source_path(library) + ":" + subcircuit; }
};

// A Gummel-Poon bipolar with its package: 3 V on the collector, 0.84 V on
// the base (about 9.4 mA); K >= 1 around 4 GHz.
inline constexpr ModelDevice kPackagedBjt{"tests/circuit/rfbjt.lib", "rfbjt", "rfbjt", 0.84, 3, 0.5, 12, 116,
                                          "c=3,b=0.84", "b,c,e"};
// A Statz MESFET with its package: 3 V on the drain, -0.8 V on the gate
// (about 37 mA); K < 1 below about 13 GHz, K >= 1 above.
inline constexpr ModelDevice kPackagedMesfet{"tests/circuit/rfmesfet.lib", "rfmesfet", "rfmesfet", -0.8, 3, 0.5, 20,
                                             196, "d=3,g=-0.8", "g,d,s"};

// The device's S-parameters in common emitter (source), as a Touchstone
// text: biased through 1 uH behind blocks of 1 nF (near a deck's own feeds and
// blocks are: an ideal 1 H and 1 F leave ngspice's solution ragged at 1e-3,
// beyond what a fit follows), each port driven in turn
// by 2 V behind 50 ohm, so that S_ii = v_i - 1 and S_ji = v_j.
inline std::string extracted_touchstone(const ScratchFolder& dir, const ModelDevice& m) {
    for (int port : {1, 2}) {
        const std::string name = std::string("ex_") + m.name + std::to_string(port);
        std::ofstream(dir / (name + ".cir"))
            << "* extraction, port " << port << " driven\n.include '" << source_path(m.library) << "'\nVout vout 0 DC "
            << m.output_volts << "\nVin vin 0 DC " << m.input_volts
            << "\nLfo vout o 1u\nLfi vin i 1u\nCb1 p1 i 1n\nCb2 p2 o 1n\nX1 i o 0 " << m.subcircuit
            << "\nV1 s1 0 DC 0 AC " << (port == 1 ? 2 : 0) << "\nR1 s1 p1 50\nV2 s2 0 DC 0 AC "
            << (port == 2 ? 2 : 0) << "\nR2 s2 p2 50\n.control\nac lin " << m.points << " " << m.from_ghz << "g "
            << m.to_ghz << "g\nwrdata " << name << ".txt v(p1) v(p2)\nquit\n.endc\n.end\n";
        const std::string cmd = "cd '" + dir.path + "' && " + kNgspice + " -b " + name + ".cir > " + name + ".log 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir / (name + ".log"));
    }
    const std::string stem = dir / (std::string("ex_") + m.name);
    const Ac one = read_wrdata(stem + "1.txt", 2), two = read_wrdata(stem + "2.txt", 2);
    std::ostringstream out;
    out.precision(12);
    out << "! " << m.name << " at " << m.output_volts << " V, " << m.input_volts << " V, extracted by ngspice\n"
        << "# GHz S RI R 50\n";
    for (std::size_t i = 0; i < one.f.size() && i < two.f.size(); ++i) {
        const std::complex<double> s11 = one.v[i][0] - 1.0, s21 = one.v[i][1], s12 = two.v[i][0],
                                   s22 = two.v[i][1] - 1.0;
        out << one.f[i];
        for (auto s : {s11, s21, s12, s22}) out << ' ' << s.real() << ' ' << s.imag();
        out << '\n';
    }
    return out.str();
}

// The extracted file written into the folder: its path.
inline std::string extracted_file(const ScratchFolder& dir, const ModelDevice& m) {
    const std::string path = dir / (std::string(m.name) + ".s2p");
    std::ofstream(path) << extracted_touchstone(dir, m);
    return path;
}

// A deck run by ngspice in the folder as written (it must end with status
// 0), and its .meas results by name.
inline std::map<std::string, double> run_deck(const ScratchFolder& dir, const std::string& deck) {
    const std::string cmd = "cd '" + dir.path + "' && " + kNgspice + " -b '" + deck + "' > deck.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir / "deck.log");
    std::map<std::string, double> m;
    const std::string log = read_file(dir / "deck.log");
    const std::regex measured(R"(^(\w+)\s*=\s*([-+0-9.eE]+))", std::regex::multiline);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), measured); it != std::sregex_iterator(); ++it)
        m[(*it)[1]] = std::stod((*it)[2]);
    return m;
}

}  // namespace mirdal::testing
