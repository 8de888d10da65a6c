#pragma once
// The band sums of the static polarizability on the band pass the ground
// state kept: for every member q + G of the polarizability set the response
// of the band states to the plane-wave potential exp(i(q+G)r), continued
// into the spheres as the listed waves of the first-order potential are
// (LRT_GVECPOT with amplitude 1), is summed over the pairs (k, k + q) of
// the star of q with the tetrahedron weights of WGTFILE by the response
// pass sums the phonon band pass uses for its first-order potential: the
// spheres' band-pair matrices and density matrices, the interstitial
// matrices of the step-function product and, with the Taylor key, the
// envelope tails.  The member's induced density (sphere and interstitial)
// is the polarizability column the dielectric matrix reads.  After the last
// member the columns are averaged over the group of q (PLZSYM, PLSSYM) and
// written to the member's PLZFILE and PLSFILE.
//
// The radial functions are kept at the ground state's (no first-order
// change of the radial functions): the polarizability is the response of
// the fixed basis, as the band-pair matrices of a plane wave are.

#include "phonon_ptb/polarizability_set.h"
#include "phonon_ptb/polarizability_step.h"

#include "bandmode/response_pass_sums.h"
#include "engine/memory_book.h"
#include "bandmode/response_sphere_setup.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_chi/response_pair.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_scf/first_order.h"
#include "lrt_scf/step_potential.h"
#include "lrt_setup/response_arrays.h"
#include "responsesums/little_group.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace kmesh {
struct KMesh;
struct QTables;
}
namespace potpar {
class RecordFile;
}
namespace scfsetup {
struct GroupSetup;
struct PlaneWaves;
}

namespace bandmode {

class BandPassWork;

using cplx = std::complex<double>;

struct PolarizabilityBindingInput {
    BandPassWork* pass = nullptr;   // the ground state's kept band pass
    potpar::RecordFile* all_bands = nullptr;  // its records of every band
    const kmesh::KMesh* mesh = nullptr;
    const kmesh::QTables* q = nullptr;        // the tables of the run's q
    const scfsetup::GroupSetup* group = nullptr;
    const phonon_ptb::PolarizabilitySet* set = nullptr;
    // The response geometry of the run (its scheme is taken as the band
    // response's: the plane wave moves no atom) and the tables of the step
    // function's product.
    lrt_scf::ResponseGeometry geometry;
    lrt_scf::StepInputs step;
    // The sizes of the response files, whose layout the columns take.
    lrt_chi::SphereSizes spheres;
    lrt_chi::PlaneWaveSizes waves;
    std::array<std::array<double, 3>, 3> translations{};  // primitive, Cartesian, units of a
    std::vector<int> lmaxv;                    // per sort
    std::filesystem::path wgtfile, radial_file;
    double broad = 0.0;                        // INIFILE "broad", Ry
    int first_band = 0, last_band = 0;         // the window the weights of q were made for
    std::vector<std::filesystem::path> plzfile, plsfile;  // per member
    engine::MemoryBook* memory = nullptr;
};

// One member's column: the sphere part in the response files' sphere record
// shape (radial and local) and the interstitial part (wave, spin, channel).
struct PolarizabilityColumn {
    std::vector<cplx> radial, local, plane;
};

class PolarizabilityBinding final : public phonon_ptb::PolarizabilityServices {
public:
    explicit PolarizabilityBinding(PolarizabilityBindingInput in);
    ~PolarizabilityBinding() override;

    void allocate(char action) override;
    void clear_member(int i) override;
    void potential_parameters(int ipan) override;
    void prepare_member(int i, int ipan) override;
    void add_pair(int i, int ipan, int istar, int ik, double omega) override;
    void finish_member(int i, int ipan) override;
    void symmetrise() override;

private:
    PolarizabilityBindingInput in_;
    responsesums::SphereRecordShape shape_;
    std::unique_ptr<lrt_kernel::CoefficientTables> tables_;
    lrt_setup::ResponseArrays records_;
    ResponseSphereSetup setup_;
    lrt_chi::ResponsePair potential_;
    std::unique_ptr<ResponsePassSums> sums_;
    lrt_kernel::CoefficientPair pair_;
    std::vector<PolarizabilityColumn> columns_;
    engine::MemoryHold held_;  // the columns, on the memory book
    int member_ = 0;
};

// The plane wave exp(i(q+G)r) of amplitude 1 as a first-order potential on
// the geometry (its scheme the band response's): coefficient 1 at wave
// `iplz` of the interstitial list (index from 0); inside each sphere the
// wave's own components f_lm(r) = 4 pi j_l(kr) conj(Y_lm(k)) e^{ik.tau},
// continuous with the interstitial wave at the boundary; and the product of
// the interstitial part with the step function.  qg = q + G, units 2 pi / a.
lrt_chi::ResponsePair plane_wave_potential(const lrt_scf::ResponseGeometry& geo, const lrt_scf::StepInputs& step,
                                           const lattice::Vec3& qg, int iplz);

// The member's columns (sphere and interstitial) written to its PLZFILE and
// PLSFILE, for the vector q + G of the member.
void write_polarizability_files(const lrt_chi::SphereSizes& spheres, const lrt_chi::PlaneWaveSizes& waves,
                                const PolarizabilityColumn& c, const lattice::Vec3& qg,
                                const std::filesystem::path& plzfile, const std::filesystem::path& plsfile);

}  // namespace bandmode
