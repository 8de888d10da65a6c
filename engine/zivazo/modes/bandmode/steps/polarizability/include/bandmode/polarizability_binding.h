#pragma once
// The band sums of the static polarizability on the band pass the ground
// state kept: for every member q + G of the polarizability set the response
// of the band states to the plane-wave potential exp(i(q+G)r), continued
// into the spheres by its Rayleigh components.  Per member: the wave's
// radial blocks between the heads and tails of the basis (PLZ_PLWMAT), its
// interstitial table and step-function product (PLZ_PLWSET) with, under the
// Taylor key, the envelope tails' Bloch sums (PLZ_BLOCHSUM), and the zero
// accumulators of the sphere and Fourier sums (PLZ_MTSFILE, PLZ_SUMFILE).
// Per pair (k, k + q) of the star of q: the states of LRT_GETCOEF, the
// band-pair matrix of the wave (PLZ_GETVEC, then LRT_OVRKQ, PLZ_PHASES and
// PLZ_WFPROD) and its band sums with the tetrahedron weights of WGTFILE
// (PLZBND, PLSBND).  After the pairs the member's sphere column from its
// sphere sums (PLZ_MTSPOL) and the envelope tails' interstitial terms
// (PLZ_INTPOL).  The member's induced density (sphere and interstitial) is
// the polarizability column the dielectric matrix reads.  After the last
// member the columns are averaged over the group of q (PLZSYM, PLSSYM) and
// written to the member's PLZFILE and PLSFILE.
//
// The radial functions are kept at the ground state's (no first-order
// change of the radial functions): the polarizability is the response of
// the fixed basis, as the band-pair matrices of a plane wave are.

#include "phonon_ptb/polarizability_set.h"
#include "phonon_ptb/polarizability_step.h"

#include "bandmode/link_interstitial.h"
#include "bandmode/pass_spheres.h"
#include "engine/memory_book.h"
#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"
#include "lrt_loop/response_pair.h"
#include "lrt_chi/wgtfile.h"
#include "lrt_kernel/band_coefficients.h"
#include "lrt_scf/first_order.h"
#include "lrt_scf/step_potential.h"
#include "responsesums/band_states.h"
#include "responsesums/polarizability_sums.h"
#include "responsesums/little_group.h"
#include "responsesums/scratch_records.h"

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
struct BandModeRun;

using cplx = std::complex<double>;

struct PolarizabilityBindingInput {
    const BandModeRun* run = nullptr;  // the run's set-up: structure, plane waves, Gaunt table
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
    // WGTFILE of q; `radial_file` names the scratch records of the member's
    // radial blocks, and with suffixes its sphere and Fourier sums.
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
    // The pair's states in the layout of the band sums.
    void pair_states();
    // The Fourier-sum records' shape (the basis heads' rows; the pair's k
    // is set per pair).
    responsesums::FourierSumShape fourier_shape() const;
    std::filesystem::path suffixed(const char* suffix) const;

    PolarizabilityBindingInput in_;
    responsesums::SphereRecordShape shape_;
    std::unique_ptr<lrt_kernel::CoefficientTables> tables_;
    std::unique_ptr<PassSpheres> spheres_;
    std::unique_ptr<LinkInterstitial> interstitial_;  // none without plane waves
    std::unique_ptr<lrt_chi::WgtFileReader> weights_;
    std::unique_ptr<lrt_chi::WeightRecordLayout> layout_;
    // The member's radial blocks, sphere sums and Fourier sums.
    std::unique_ptr<responsesums::ScratchRecords> radial_, mts_, sums_;
    std::vector<cplx> dvmt_;
    lrt_kernel::CoefficientPair pair_;
    responsesums::CoefficientTable head1_, tail1_, head2_, tail2_;  // k + q, k
    responsesums::PairMatrix bpair_;
    std::vector<double> record_;
    std::vector<PolarizabilityColumn> columns_;
    engine::MemoryHold held_;  // the columns, on the memory book
    int member_ = 0;
};

// PLZSYM and PLSSYM: the members' columns averaged over the group of q.
void average_over_group_of_q(const PolarizabilityBindingInput& in, std::vector<PolarizabilityColumn>& columns);
// Every member's columns written to its PLZFILE and PLSFILE.
void write_member_files(const PolarizabilityBindingInput& in, const std::vector<PolarizabilityColumn>& columns);

// The member's columns (sphere and interstitial) written to its PLZFILE and
// PLSFILE, for the vector q + G of the member.
void write_polarizability_files(const lrt_chi::SphereSizes& spheres, const lrt_chi::PlaneWaveSizes& waves,
                                const PolarizabilityColumn& c, const lattice::Vec3& qg,
                                const std::filesystem::path& plzfile, const std::filesystem::path& plsfile);

}  // namespace bandmode
