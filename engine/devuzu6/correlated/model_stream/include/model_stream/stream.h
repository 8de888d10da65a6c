#pragma once
// The model-DMFT stream of the older engine: MDLFILE, the run's files, the
// meshes and result arrays, the two mixers and the loops of the solvers.

#include "model_stream/mdlfile.h"

#include "impsolvers/kernel_arrays.h"
#include "models/mdl_state.h"

#include <memory>
#include <string>
#include <vector>

namespace zivazo {
struct RunState;
}

namespace devuzu6 {

using impsolvers::cplx;
using impsolvers::RepMesh;

// Everything a loop of the stream works on.
struct ModelStream {
    OlderMdlSettings m;
    // Logarithmic Matsubara mesh and its summation weights (0..nmsb), the
    // real-axis mesh (0..nmse).
    std::vector<double> wmsb, smsb, womg;
    std::vector<cplx> zmsb;  // i wmsb
    // Result arrays (point, level, spin), cleared on creation.
    RepMesh gff, gcc, del, sig;      // Matsubara
    RepMesh gffR, gccR, delR, sigR;  // real axis
    std::string imwfile, rewfile, outfile, scratch;  // scratch: the stem of the numbered scratch names
    bool imw = false, rew = false, out = false;
    zivazo::RunState* run = nullptr;  // the output channel and the abort poll (none in a test)

    // The meshes and the cleared arrays of settings that passed the reader.
    explicit ModelStream(OlderMdlSettings settings);
    cplx matsubara_point(int j) const { return zmsb[static_cast<std::size_t>(j)]; }
    impsolvers::KernelMesh kernel_mesh() const { return {m.temp, m.nmsb, zmsb, smsb, "Nmsb"}; }
    void print(std::string_view line) const;  // on the output channel
    void check_abort() const;
};

// The Matsubara mixer (all mesh points of the mixed function at once) and
// the real-axis one (the values of one point); one Broyden history file.
class OlderMixers {
public:
    explicit OlderMixers(ModelStream& st);
    void MIXDMF(int iteration, int& converged, int mode);
    void MIXDMF_REW(int iteration, int& converged, int mode, int point);

private:
    ModelStream& st_;
    models::StageMixer imw_, rew_;
};

// MDL_STORAGE: MDLFILE, then the result, output and scratch files of the run.
ModelStream MDL_STORAGE(zivazo::RunState& run);

// The loops; each ends the run through TERMINATE.  The slave-boson loop
// takes the real-axis self-energy in the quasiparticle form of the
// Matsubara solution.
[[noreturn]] void MDL_HUB1LOOP(ModelStream& st);
[[noreturn]] void MDL_SBMFLOOP(ModelStream& st);
// The rational loop: the slave-boson Matsubara loop, then a self-energy of
// poles fitted to it (to the Hubbard-I atom when every quasiparticle weight
// vanishes) on both axes.
[[noreturn]] void MDL_IRATLOOP(ModelStream& st);

// MDL_STREAM: the set-up, then the loop of the solver.
[[noreturn]] void MDL_STREAM(zivazo::RunState& run);

// The end of a loop: normal for a converged text, not converged otherwise.
[[noreturn]] void end_loop(const std::string& status, bool converged);

}  // namespace devuzu6
