#pragma once
// The energies of the weights mesh when it is not the valence mesh.  The
// lattice pass finds the poles of the Green function at the valence points
// only; the tetrahedron k-sum on a finer weights mesh takes the energies of
// its own points from stored files instead: the real quasiparticle bands
// from QUPFILE (else the band pass's energies on that mesh) and the poles
// of every frequency of the mesh from POLFILE (an IMGFILE with its pole
// block, from a run on that mesh, is such a file).

#include "dmft/lattice_pass.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace dmft {

// What the two readers need besides the pass.
struct WeightsMeshFiles {
    int qup = 0, pol = 0;               // 2: read the named file(s)
    std::string qupname = "none", polname = "none";
    std::string project;                // the run's project string ("auto" names)
    std::filesystem::path folder = "."; // where relative names are looked up
    // The structure and basis the files must have been written for.
    int natom = 0, nsort = 0, nspin = 1, norbs = 1;
    std::vector<int> is;                // sort of each atom, from 1
    std::vector<int> lmaxb, natsort;    // per sort
    int nkapp1 = 1;
    std::vector<std::array<double, 3>> kptw;  // the points of the weights mesh
};

// VUR_GETQUP: with qup = 2, the real band energies of every weights-mesh
// point (all nbnds + nbxtra states) from QUPFILE into ebandf.
void VUR_GETQUP(PassContext& c, const WeightsMeshFiles& f);

// VUR_GETPOL: with pol = 2, the window poles of every weights-mesh point
// and every frequency of the file from POLFILE into ebndf, the band pass's
// energies of that mesh below and above the window.
void VUR_GETPOL(PassContext& c, const WeightsMeshFiles& f);

// Before the first iteration of a step: the weights mesh's real energies
// start as the band pass's; the two files then replace what they hold.
// When the weights mesh is not the valence mesh every pole the k-sum reads
// must have come from POLFILE: a point and frequency it left out stops the
// run, and the extra slot of the static problem takes the real energies.
// The rational and Gutzwiller schemes read QUPFILE only: on a weights mesh
// of its own its quasiparticle bands are the poles of every slot.
void weights_mesh_energies(PassContext& c, const WeightsMeshFiles& f);

}  // namespace dmft
