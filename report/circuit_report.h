#pragma once
// What `mirdal circuit` shows of its designs: the text report, the CSV of
// the check's grids, the JSON document and the plot.
#include <optional>
#include <string>
#include <vector>

#include "circuit/check.h"
#include "circuit/monte_carlo.h"
#include "circuit/in_use.h"
#include "circuit/natural.h"
#include "circuit/simulation.h"
#include "points/scan.h"
#include "text/numbers.h"

namespace mirdal::cli {

struct CircuitRun {
    std::string file;
    double f0_ghz = 0;
    int config = 2;
    bool own_line = false;   // --line given
    points::PointDesign row;             // the run at f0: its branch, K, or its fault
    circuit::Settings settings;
    std::optional<circuit::Device> device;  // the file's points, unless the run faulted
    // The file's device's own growing natural frequencies: its line, else
    // assumed none, as for a measured device.
    circuit::OwnFrequencies own;
    // --common and --lead: the device designed on is derived from the
    // file's (measured in config_measured); the derived device alone.
    std::optional<feedback::Feedback> derived_by;
    circuit::OwnFrequencies derived_alone;
    std::vector<circuit::Design> designs;
    // How fragile each design with a check is, in the designs' order (none
    // for a design without parts).
    std::vector<std::optional<circuit::Assessment>> assessments;
    circuit::AssessmentRequest request;
    bool seed_given = false;
    // Beside each design, its estimates of use where it starts.
    std::vector<std::optional<circuit::InUse>> in_use;
    // The device's rational fit, and beside each design its growing natural
    // frequencies off the axis.
    std::optional<circuit::DeviceFit> fit;
    std::vector<circuit::NaturalFrequencies> natural;
    // --simulate: what ngspice made of one design's deck (simulated: its index).
    std::optional<circuit::Simulation> simulation;
    std::optional<std::size_t> simulated;
};

std::string text_report(const CircuitRun& run);
std::string csv_report(const CircuitRun& run);
std::string json_report(const CircuitRun& run);
// The picture of every design with a check.
std::string plot_svg(const CircuitRun& run);
// The netlist's first line and the plot's title: file (as people are shown
// it), frequency and configuration.
std::string netlist_title(const CircuitRun& run);

// What the count rests on, once for the run, in words.
std::string own_statement(const circuit::OwnFrequencies& own);
// Which device the designs are made on: FILE's, or the one derived from it.
std::string designed_on(const CircuitRun& run);

using text::number;


}  // namespace mirdal::cli
