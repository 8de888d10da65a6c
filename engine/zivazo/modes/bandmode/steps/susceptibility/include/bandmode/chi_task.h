#pragma once
// The chi(q, w) task of the band mode on the bands of a band step: the
// Fermi level, the band window around it, the four result arrays booked
// in the run's memory, and per q-point and frequency the tetrahedron
// weights (CHITET), their k-mesh sums (HIQ_INTHIQ) and their group average
// (HIQ_SUMHIQ); HIQFILE is written at the end (HIQ_WRITEHIQ).

#include "bandmode/optics_run.h"
#include "bands/dos_velocities.h"
#include "bandmode/zivazo_mode.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_chi/chitet.h"
#include "lrt_chi/printq.h"
#include "tetrahedra/band_pass.h"

#include <filesystem>

namespace tbmodel {
struct FtbRun;
}
namespace bands {
class BandPassArrays;
}

namespace bandmode {

// The tables of CHITET for one q: the band mesh with the star member that
// claims each point, the weights mesh with the partner points at k + q.
lrt_chi::ChiMeshes chi_meshes(const kmesh::KMesh& mesh, const tetrahedra::BandPassMeshes& m, const kmesh::QTables& t);

// The report of a q-point's weight file (PRINTQ): its tables against the
// band pass; `first_op` is the element of every star member, `ground` the
// weights of the Fermi search.  The file and its expected header are the
// caller's.
// `energies` are the bands on the tetrahedron mesh, `nspin` divides the
// k-point weights.
lrt_chi::PrintqInput printq_input(const kmesh::KMesh& mesh, int nspin, const kmesh::QTables& t,
                                  const std::vector<int>& first_op, int lwave, const tetrahedra::BandTable& energies,
                                  const tetrahedra::BandWeights& ground);

class DmftPassView;
struct DmftLoopState;

// `routine` names the step in the memory book and in the messages.  Under
// a DMFT scheme `dmft` is the lattice Green function the DMFT step left:
// the chemical potential and the Fermi-surface norms are its.  Returns the
// Fermi level the task found.
double run_chi_task(zivazo::RunState& run, BandModeRun& d, const char* routine, const OpticsBands& b,
                    DmftPassView* dmft = nullptr);

// CHI_FTBHIQ: the task on the tight-binding bands, under a DMFT scheme with
// the lattice Green function of the DMFT step `dmft`; true when it ran.
bool ftb_chi_step(zivazo::RunState& run, BandModeRun& d, tbmodel::FtbRun& ftb, DmftLoopState& dmft);

// The band pass's LMTO bands of panel 1 as the tasks read them: the band
// table of the band list, the energies on the weights mesh and the window
// search; `ef` starts the tasks' Fermi search.
OpticsBands lmto_pass_bands(const BandModeRun& d, const bands::BandPassArrays& a, double ef);

// CHI_LMTHIQ: the task on the band pass's LMTO bands; `ef` is the run's
// Fermi level, the start of the search and the level found, which stays in
// force for the iteration.  Under a DMFT scheme `work` is the band pass the
// Bands step kept and `dmft` what the DMFT step left on it.  True when it ran.
bool lmto_chi_step(zivazo::RunState& run, BandModeRun& d, const bands::BandPassArrays* bands, double* ef,
                   BandPassWork* work = nullptr, DmftLoopState* dmft = nullptr);

class BandPassWork;

// The static response of the band mode on the band pass of the iteration:
// the tables of the one wave vector (q = 0 in the screening step) and the
// tetrahedron weights of its band pairs.
struct ResponseWeightsInput {
    const kmesh::KMesh* kmesh = nullptr;       // the run's k-mesh, the pass's points
    kmesh::Mat3 b{};                           // reciprocal translations
    kmesh::Vec3 bzshift{};
    const kmesh::GroupOps* ops = nullptr;      // the k-mesh's operations
    const scfsetup::GroupSetup* group = nullptr;  // the crystal's point group, for the harmonics' norms
    double volume = 1.0;                       // cell volume, bohr^3
    double broad = 0.0;                        // INIFILE "broad", Ry
    int lwave = 0, tbharm = 1;                 // LRTFILE "lwave" and its harmonics
    engine::MemoryBook* memory = nullptr;
    kmesh::Vec3 q{};                           // the wave vector, Cartesian, units 2 pi / A
    double omega = 0.0;                        // the frequency of the weights, Ry (the phonon run's OmegaHi)
    // The phonon and magnon runs' WGTFILE flag: 0 or 1, the file is made;
    // 2, a kept file is taken when its header fits the run, else made again.
    int wgtfile_flag = 0;
};

// The input of the run's k-mesh, group and settings, at q = 0.
ResponseWeightsInput response_weights_input(zivazo::RunState& run, const BandModeRun& d);

// "DelStr": BZMESH and DELMSW of the input's q.
kmesh::QTables response_q_tables(const ResponseWeightsInput& in);

// "DelStr" through an SCF loop.  The tables depend on the k-mesh, its
// operations, the reciprocal translations, the mesh shift and q alone, none
// of which a band-mode run changes between its iterations: they are made at
// the first call and again only when one of those differs from what they
// were made of (another mesh or operations object, other divisions or point
// counts, other translations, shift or q, bit for bit).  Every call prints
// BZMESH's lines on the symmetry of q.
class KeptQTables {
public:
    const kmesh::QTables& of(const ResponseWeightsInput& in);
    // The tables of the last call; stops the run before the first.
    const kmesh::QTables& tables() const;

private:
    struct Key {
        const kmesh::KMesh* kmesh = nullptr;
        const kmesh::GroupOps* ops = nullptr;
        kmesh::Divisions ndiv{}, ndiw{};
        std::size_t points = 0, weight_points = 0;
        kmesh::Mat3 b{};
        kmesh::Vec3 bzshift{}, q{};
        bool operator==(const Key&) const = default;
    };
    static Key key_of(const ResponseWeightsInput& in);

    bool made_ = false;
    Key key_;
    kmesh::QTables tables_;
};

// "ChiTet": CHITET at the input's q and frequency (0 but in a phonon run
// with OmegaHi) over the window bands
// first..last of `pass` at the Fermi level ef, written to `wgtfile` (or kept
// there, with the input's flag 2, when it was made for this run), then
// PRINTQ, which checks the file against the run and its band table against
// the ground-state band integration at every k-point.  Returns the
// Fermi-surface values of the weights' level (BND_TTRVEL over the crystal's
// group: the density of states, the velocity averages and the norms of the
// harmonics up to the input's lwave).
// With `kept`, CHITET keeps there what its weights rest on besides the
// energies (the placement, the passes, the sets of its tetrahedra) from one
// SCF iteration to the next.
bands::TtrvelResult response_weights(const ResponseWeightsInput& in, BandPassWork& pass, const kmesh::QTables& t, double ef, int first,
                      int last, const std::filesystem::path& wgtfile, lrt_chi::KeptChiTetPlan* kept = nullptr);

}  // namespace bandmode
