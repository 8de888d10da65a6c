#pragma once
// TOPFILE with the results of the topology task: the control echo, the
// surfaces and points the task used, and one data section by scheme (Chern
// numbers, Z2 invariants, parities at the time-reversal invariant momenta,
// Weyl points).

#include "topology/topology_task.h"

#include <functional>
#include <ostream>
#include <string>

namespace topology {

// What the writer reads beside the task.
struct TopfileInputs {
    std::string path;                 // TOPFILE
    bool requested = false;           // the TOPFILE switch
    // The output transform: an internal vector as the task file gives it.
    std::function<Vec3(const Vec3&)> to_task;
    double chempot = 0.0;
    // trims: the irreducible points, their band energies and parities
    // (state nspin (b - 1) + s, point k, both from 1), and the band window.
    std::vector<Vec3> kpt;
    std::function<double(int state, int k)> eband;
    std::function<cplx(int state, int k)> parity;
    // GET_BAND_WINDOW: first and last band within [centre + lo, centre + hi].
    std::function<std::pair<int, int>(double centre, double lo, double hi)> band_window;
    // weyls: the mesh steps KSTEP (vector d), the run log for the Z2 link
    // warnings.
    std::array<Vec3, 3> kstep{};
    std::ostream* log = nullptr;
};

// TOP_SETOP: replaces TOPFILE; nothing when the switch is off.
void TOP_SETOP(TopologyTask& task, const TopfileInputs& in);

// The data sections, written into the open file.
// Both warn in `log` where a surface's mesh does not resolve its invariant.
void write_chern_section(std::ostream& out, TopologyTask& task, std::ostream& log);
void write_z2_section(std::ostream& out, TopologyTask& task, std::ostream& log);
void write_weyl_section(std::ostream& out, TopologyTask& task, const TopfileInputs& in);

}  // namespace topology
