#pragma once
// The topology drivers of the tight-binding bands: the Berry-field pass of
// the schemes chern, z2inv and trims (FTB_TOPFLD) and the link pass of the
// scheme weyls (FTB_TOPLNK).  Each sets the band window of the link bands,
// makes the links of every surface or of the mesh from the stored states
// and writes TOPFILE.

#include "topology/tb_links.h"
#include "topology/topfile_writer.h"

#include <functional>
#include <vector>

namespace topology {

struct TbTopologyRun {
    TopologyTask* task = nullptr;
    TbLinkModel model;
    GroupCarry group;
    TopfileInputs file;
    // The mesh tables of the task's k-points: the signed irreducible point
    // and the second entry (non-zero: Kramers pairs) of mesh point
    // (i1, i2, i3); for the surfaces i3 is the surface number from 0.
    std::function<int(int, int, int)> kmeshidx;
    std::function<int(int, int, int)> kmeshgrp;
    // Whether a vector is a reciprocal-lattice vector: a plaquette spanned
    // by two of them is a closed torus.
    std::function<bool(const Vec3&)> lattice_vector;
    // The roots of the model at any k (units 2 pi / a, FTB_FTBBND's order):
    // the surfaces' gap between their points.  May be empty.
    std::function<std::vector<double>(const Vec3&)> roots_at;
    // The q-point list of the run, set aside while the task works.
    std::vector<Vec3>* run_qvec = nullptr;
};

// Both return false when there is nothing to do (another scheme); the
// caller ends a bands-only run after a task that ran.
bool FTB_TOPFLD(TbTopologyRun& run);
bool FTB_TOPLNK(TbTopologyRun& run);

// The band window of the link bands (both drivers): bndtop is the Fermi
// level when the window is empty; numlow and numtop take precedence.
void set_link_window(TopologyTask& task, const TopfileInputs& file);

}  // namespace topology
