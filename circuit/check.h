#pragma once
// The designs of a run at f0, each with its start-up count, and their
// ranking.
#include <optional>
#include <string>
#include <vector>

#include "circuit/model.h"
#include "circuit/startup.h"

namespace mirdal::circuit {

struct GridPoint {
    double f_ghz;
    Admittances y;
};

// A K < 1 design's port in the form it was not built in, with the count of
// the circuit that form makes.
struct AlternativeForm {
    ResonatorDesign resonator;
    StartUp startup;
};

// One design of the run at f0 with its count: K < 1 the output on a port,
// K >= 1 the load across a pair.
struct Design {
    std::string output;  // "port 2", "port 1", "B-C", "E-C", "B-E"
    std::optional<ResonatorDesign> resonator;
    std::optional<NetworkDesign> network;
    std::optional<StartUp> startup;  // none for a network without parts
    // K < 1: the other form, where its network can be built.
    std::optional<AlternativeForm> alternative;
    bool starts() const {
        return startup && circuit::starts(startup->verdict);
    }
    double g_load() const { return resonator ? resonator->g_load : network->g_load; }
    // The load's networks, where the design has a load.
    const LoadNetworks* load_networks() const {
        if (resonator) return resonator->has_load() ? &resonator->load : nullptr;
        return network && network->has_parts ? &network->load : nullptr;
    }
    // The network that makes the design's load, none where it has no load.
    const Match* built_match() const {
        const LoadNetworks* n = load_networks();
        return n && !n->empty() ? &n->match() : nullptr;
    }
};

// Which designs: K < 1 output ports (0 both, else 1 or 2); K >= 1 loads (all
// three, or the one given, 0 B-C, 1 E-C, 2 B-E).
struct Selection {
    bool below_one;
    int port = 0;
    std::optional<int> load;
    // K < 1: also the form not built, to show beside it (else counted only
    // where the form left to the program gives way to it).
    bool with_alternative = false;
};
std::vector<Design> designs(const Device& d, double f0_ghz, const Selection& which, const Settings& s);
// Y_T and its parts at every frequency of a design's count, each interval
// of that grid divided into `parts` equal ones.
std::vector<GridPoint> grid_of(const Device& d, const Design& x, int parts = 1);

// The designs that start, best first: first those whose oscillation is
// stable and that have no spurious start, then those whose oscillation is
// not stable, then those with a spurious start, then those with both;
// within each, those whose load's network can be built before those whose
// cannot (a board that cannot be made never passes one that can, but never
// one of a better tier either), then by the negative conductance the
// device offers (|GNEG| for K < 1, GMAXL for K >= 1), then by how far RHO
// lies above its threshold, then by the loaded Q.
std::vector<std::size_t> ranking(const std::vector<Design>& designs);
// The figures the ranking orders by.
struct RankFigures {
    int tier;                                 // 0 stable, no spurious; 1 not stable; 2 spurious; 3 both
    bool buildable;                           // the load's network can be built
    std::string cannot_build;                 // what of it cannot, in brief; empty when buildable
    double conductance_y0;                    // |GNEG| or GMAXL, larger first
    std::optional<double> above_threshold;    // RHO - its threshold, K < 1, larger first
    std::optional<double> loaded_q;           // K < 1, larger first
};
// (Of a design that starts.)
RankFigures rank_figures(const Design& x);
// "stable, no spurious", "not stable, spurious", ...
std::string tier_words(int tier);

}  // namespace mirdal::circuit
