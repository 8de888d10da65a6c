#pragma once
// FTB_BNDRUN: the band task of the older engine's tight-binding loop.  The
// band pass over both tetrahedron meshes, the result files asked for, and
// at run level scf the Fermi level with the velocity sums.  What the pass
// leaves (bands, files, integration meshes) stays for the loop's later
// steps.

#include "bands/task_output.h"
#include "dmft_pass/pass_records.h"
#include "impurity/dmft_energy.h"
#include "control/band_files.h"
#include "runcontrol/run_state.h"
#include "chi_tb/chi_run.h"
#include "scf/ftb_density_matrix.h"
#include "optics_tb/optics_run.h"
#include "setup/older_setup.h"
#include "tbbands/band_velocities.h"

#include <memory>

namespace devuzu6 {

// The k-point matrices the band pass keeps for the DMFT schemes (slot 57)
// and the layout of the pass that reads them.
struct FtbDmftRecords {
    PassSettings settings;
    std::unique_ptr<PassLayout> layout;
    std::unique_ptr<BandRecords> bands;
};

struct FtbBandState {
    std::unique_ptr<TbModel> model;
    std::unique_ptr<TbBandPass> pass;
    TbIntegration integration;
    bool integration_ready = false;
    bands::WriterStructure structure;
    double efermi = 0.0;
    std::vector<std::vector<cplx>> frames;  // the susceptibility listing's site frames
    // The density matrix of the model, and the occupation weights of the
    // last Fermi level (for the density matrix and the band energy).
    std::unique_ptr<FtbDensity> density;
    tetrahedra::BandWeights weights;
    bool weights_ready = false;
    double weight(int j, int k) const { return weights.tos(j, k); }
    std::unique_ptr<FtbDmftRecords> dmft;  // the DMFT schemes only
    // The DMFT iteration's energy terms; slot 8 is the DMFT total energy the
    // Energy step adds (zero until an iteration has formed it).
    impurity::KeptValues kept;
};

// The zone integration over the run's tetrahedron meshes and point group,
// for any band pass of the run (`routine` names the meshes' checks).
TbIntegration zone_integration(const OlderBandRun& d, const char* routine);

// The optics task's frequency mesh, the Cartesian rotations of the point
// group and OPTFILE's name and meshes.
TbOpticsSettings optics_settings(const OlderBandRun& d);

// Where the model comes from: by default what the set-up step ReadHOP read
// from HOPFILE (`input.hop`, spherical harmonics in the global frame).
HoppingSource hopfile_model(const OlderBandRun& d, const OlderInputData& input);

// The model of the older HOPFILE's arrays: its basis numbering, the bonds
// of the run's clusters and TMAT/SMAT as read (their spin-flip block is
// indexed by the column spin already).  A table whose sizes do not fit the
// run's settings and clusters stops the run.
TbModel older_hopfile_model(const OlderHopModel& hop, const zivazo::IniSettings& ini, const std::vector<Vec3>& tau,
                            const lattice::ClusterTables& env);

// The run's model, made from `source` the first time a step needs it (the
// HubPOT step before the first band task); a run without HOPFILE stops.
TbModel& ftb_model(const OlderBandRun& d, const OlderInputData& input, FtbBandState& state, const HoppingSource& source);

// The run's density matrix of the model (made with it).
FtbDensity& run_density(const OlderBandRun& d, FtbBandState& state);

// The band pass; at run level scf also the Fermi level, the velocity sums,
// the output density matrix (FTB_DMATK at every point, FTB_PREPARE; under
// lda+ima and lda+rat the DMFT step makes it instead) and, for lda+c and
// lda+u, its on-site blocks as the occupations of the correlated shells.
void FTB_BNDRUN(zivazo::RunState& run, OlderBandRun& d, const OlderInputData& input, FtbBandState& state,
                const HoppingSource& source);

// The DMFT pass's settings for the model and the correlated shells of
// HUBFILE, with nkp and nkp2 points on the band pass's two lists.  A model
// whose orbitals are not numbered atom by atom, l and m ascending, stops.
PassSettings ftb_pass_settings(const OlderBandRun& d, const OlderInputData& input, const TbModel& model, int nkp, int nkp2);

// The Green-function task of the DMFT step (HUBFILE scheme "lda+sgm" with
// RUNMODE grf): FTB_GRFRUN on the band pass's matrices, writing GRFFILE.
void FTB_GRFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, FtbBandState& state);

// The DMFT step of "lda+ima": the DMFT iteration on the band pass's
// matrices from the correlated input's self-energy, hybridisation, local
// matrices and chemical potential, with the impurity model of every
// correlated shell; each iteration writes its state back into the
// correlated input and its result copy.  The final pass's density matrix
// then becomes the run's (listed by FTB_PREPARE).  Returns true when the
// iteration ended on its bound ndit without converging.
bool FTB_DMFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, OlderInputData& input, FtbBandState& state);

// The optics task of the FtbOpt step on the band task's bands, when the
// run asks for OPTFILE: its own Fermi level, the sums and the file.
void FTB_OPTRUN_STEP(OlderBandRun& d, FtbBandState& state);

// The odf task of the tight-binding loop (HUBFILE scheme "lda+sgm" with
// RUNMODE odf): the optical tensor from the band pass's matrices with the
// real-axis self-energy, written to ODFFILE.
void FTB_ODFRUN_STEP(zivazo::RunState& run, const OlderBandRun& d, const OlderInputData& input, FtbBandState& state);

// The susceptibility task's q-points, frequencies, broadening, meshes and
// group operations, and the labels of the atoms' channels (principal
// quantum numbers per atom and l).
TbChiSettings chi_settings(const OlderBandRun& d, const bands::WriterStructure& ws,
                           const std::vector<std::vector<int>>& nprinc);

// The output frames of HOPFILE's shells as the susceptibility listing
// takes them: per atom the l-blocked rotation of the harmonics up to its
// sort's largest basis l; none when the run read no HOPFILE.
std::vector<std::vector<cplx>> chi_frames(const OlderHopModel& hop, const zivazo::IniSettings& ini);

// The susceptibility task when RUNMODE asks for chi.
void FTB_CHIRUN_STEP(OlderBandRun& d, FtbBandState& state);

}  // namespace devuzu6
