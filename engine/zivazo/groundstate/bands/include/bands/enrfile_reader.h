#pragma once
// Stored band energies of the mesh for weights, read from one or more
// ENRFILEs instead of being computed.

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace bands {

struct EnrRun {
    int enrmode = 0;               // 2: read stored bands
    std::string enrname = "none";  // the task's "enrfile" value, blanks removed
    std::string project;           // the run's project string
    std::string enr_identifier = "enr";
    std::filesystem::path folder = ".";  // where relative names are looked up
    int natom = 0;
    int nsort = 0;
    int nspin = 1;
    int norbs = 1;
    std::vector<int> is;       // sort of each atom, from 1
    std::vector<int> lmaxb;    // per sort
    std::vector<int> natsort;  // per sort
    int nkapp1 = 1;
    int nband1 = 0;
    std::vector<std::array<double, 3>> kptw;  // the mesh for weights, NKW(1) points
};

// EBNDW and EBNDJW of the valence panel: element (i, ik) at
// (i - 1) + ld (ik - 1), i = (b - 1) nspin + s.
struct EnrTargets {
    std::span<double> ebndw;
    int ld = 0;
    std::span<double> ebndjw;
    int ldj = 0;
};

// The names a task's "enrfile" value stands for ("auto", "NthruMextn:ext",
// or one name).
std::vector<std::string> enr_file_list(const EnrRun& run);

// BND_GETENR: nothing unless enrmode is 2; otherwise fills both targets for
// every point of the mesh for weights or stops the run.
void BND_GETENR(const EnrRun& run, const EnrTargets& out);

}  // namespace bands
