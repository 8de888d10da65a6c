#pragma once
// The DMFT step of the band loops: up to ndit iterations of the lattice
// pass (bands with the self-energy at every k-point and frequency slot, the
// k-sum, the chemical potential), the local side and the impurity solvers,
// with mixing between them, then a post pass over the final bands.  Each
// driver returns at once unless HUBFILE's scheme is its own.

#include "dmft/lattice_pass.h"
#include "dmft/self_energy_mixing.h"
#include "impurity/impurity_step.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dmftmesh {
struct TbPairs;
class TbDensityMatrix;
}

namespace dmft {

struct PassTaskFiles;
struct WeightsMeshFiles;

// The task switches the step reads.
struct DmftTasks {
    bool grf = false, hyb = false;
    bool fat = false, dos = false, frs = false, img = false;
    int psi = 0, psk = 0;   // eigenvector files: 0 none, 1 scratch, 2 kept
    int qup = 0, pol = 0;   // weights from QUPFILE or POLFILE: 2 when named
};

struct DmftStep {
    DmftStep(PassContext& p, impurity::StepContext& l, SigmaMixer& m) : pass(p), local(l), mixer(m) {}
    PassContext& pass;
    impurity::StepContext& local;
    SigmaMixer& mixer;
    int lift = 3;                 // run level: bands 2, scf 3
    double electrons = 0.0;       // the count the search with kfrm 0 aims at
    DmftTasks tasks;
    impurity::TaskEcho grf_echo, hyb_echo;
    std::filesystem::path grf_file, hyb_file;
    std::function<void()> update_hub;  // HUB_UPDATEHUB(2)
    std::function<void()> write_image; // VUR_SETIMG on the bands of the pass
    // The fat-band and DOS files of the pass (their settings and records).
    PassTaskFiles* files = nullptr;
    // Tight binding: the model's pairs and the density matrix the post pass
    // accumulates, and the sort name of every atom for the summary.
    const dmftmesh::TbPairs* tb_pairs = nullptr;
    dmftmesh::TbDensityMatrix* tb_density = nullptr;
    std::vector<std::string> atom_sort_names;
    // The LMTO loop's post pass: before the k-points, at each k-point
    // before its slots, after the band step of each slot, and at the end.
    struct PostPass {
        std::function<void()> begin;
        std::function<void(int k)> point;
        std::function<void(int k, int iw)> slot;
        std::function<void()> end;
    } post;
    // The eigenvector files the run keeps, which every pass over the points
    // writes anew (none bound where the step writes none): begin() before
    // the pass, point(k) before the slots of point k, write(k, iw) after the
    // band step of slot iw, end() after the pass, when the kept files become
    // the pass's.
    struct StateRecords {
        std::function<void()> begin;
        std::function<void(int k)> point;
        std::function<void(int k, int iw)> write;
        std::function<void()> end;
        bool bound() const { return static_cast<bool>(write); }
    } states;
    // QUPFILE and POLFILE for the weights mesh (none read when null).
    const WeightsMeshFiles* weights_files = nullptr;
    // Set when the iterations of the step ended on ndit, not on epsdmf.
    bool limit_reached = false;
};

// The tight-binding drivers of the schemes rea (5), ima (3) and rat (4).
void VUR_FTBREA(DmftStep& s);
void VUR_FTBIMA(DmftStep& s);
void VUR_FTBRAT(DmftStep& s);
// The LMTO loop's drivers of the schemes rea (5), ima (3) and rat (4).
void VUR_LMTREA(DmftStep& s);
void VUR_LMTIMA(DmftStep& s);
void VUR_LMTRAT(DmftStep& s);

// VUR_FTBPRT: the density matrix completed by symmetry, its on-site blocks
// copied into the partial occupancies, the charge and moment of every atom
// on the run output.
void VUR_FTBPRT(DmftStep& s);

}  // namespace dmft
