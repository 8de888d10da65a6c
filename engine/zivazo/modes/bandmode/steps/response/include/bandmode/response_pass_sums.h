#pragma once
// The k-point and panel work of the band-mode response pass on the band
// pass's own records, after the sphere set-up of the panel: per visited
// pair (k, k + q) the first-order band matrices dV and dO from the panel's
// radial records (LRT_DELVEC), the band-pair sums of the tetrahedron weights
// of WGTFILE into the first-order density matrices of the spheres (DELTOS),
// and at the panel's end the sphere density they give with the set-up's
// functions and overlaps (LRT_DROBND).  A run with plane waves adds the
// interstitial part: the pair's plane-wave coefficients (LRT_OVRKQ), the
// interstitial dV of the step-function product of the first-order potential
// (LRT_DELMAT and, in the Taylor scheme, the envelope tails of LRT_BLOCHSUM
// through LRT_WFPROD), the band-pair sums of the interstitial density
// (DTOSINT) and at the panel's end its outer terms (LRT_DPSBND).

#include "bandmode/response_sphere_setup.h"

#include "engine/memory_book.h"
#include "lrt_chi/wgtfile.h"
#include "lrt_kernel/band_pair_sums.h"
#include "lrt_kernel/interstitial_density.h"
#include "lrt_kernel/plane_wave_images.h"
#include "lrt_kernel/sphere_matrices.h"
#include "lrt_setup/bloch_sums.h"
#include "numkernels/plane_wave_convolution.h"
#include "potpar/basis_positions.h"

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace bands {
struct BandTable;
}
namespace engine {
class MemoryBook;
}
namespace kmesh {
struct KMesh;
struct QTables;
}
namespace potpar {
class RecordFile;
}
namespace scfsetup {
struct GroupSetup;
}

namespace bandmode {

class BandPassWork;
class ResponseWork;
struct PlaneWaveSetup;

struct ResponsePassSumsInput {
    BandPassWork* pass = nullptr;                          // the band pass whose records are read
    const lrt_kernel::CoefficientTables* tables = nullptr;  // LRT_GETCOEF's tables over that pass
    const ResponseSphereSetup* sphere = nullptr;           // the panel's set-up
    // Reads the (spin, spinor pair) slice of the panel's radial records.
    std::function<void(int ispin, int iorb)> read_radial;
    lrt_setup::ResponseArrays* records = nullptr;          // the arrays read_radial fills
    std::filesystem::path wgtfile;                         // the tetrahedron weights of q
    std::array<double, 3> q{};                             // the wave vector, Cartesian, units 2 pi / A
    double broad = 0.0;                                    // INIFILE "broad", Ry
    // The frequency of the response, Ry (the magnon run's OmegaHi; the
    // weights of q were made at it).  The magnon scheme's pairs of window
    // bands take the resonance weight as their imaginary part (the damping).
    double omega = 0.0;
    int runtask_state = 2;
    // The layout of the sphere density (atoms, spins, lmaxv and radial
    // points per sort) that sphere_density() fills.
    responsesums::SphereRecordShape shape;
    // The interstitial part: the run's plane-wave set-up (null or inactive:
    // spheres only) and the step-function product of the first-order
    // interstitial potential, columns (spin, block) of nplw + 1 waves.
    const PlaneWaveSetup* plane_waves = nullptr;
    std::span<const lrt_kernel::cplx> dvstp;
    int nplw = -1;
    int ipan = 1;  // the panel of the set-up, from 1
    // The response window of WGTFILE (first band with empty states, last
    // band with filled ones); 0: the pass's own window.
    int first_band = 0, last_band = 0;
    // Phonon runs: the envelopes of the displaced atom move with it in the
    // ground state's interstitial potential (the moving basis's terms of
    // LRT_OVRKQ, LRT_DELMAT and LRT_WFPROD).  They need the ground state's
    // VTH_PW, columns (spin, block) of nplw + 1 waves like dvstp, and, with
    // the Taylor key, the panel's RINTPAR records (from 1).
    int lrt_scheme = 1;  // 2: phonons
    std::span<const lrt_kernel::cplx> ground_vstp;
    std::function<void(long long record, std::span<lrt_kernel::cplx> values)> read_phonon;
    int my = 0, iptb = 1;
    std::function<lrt_kernel::MovingBasisRecord(int n)> moving_basis;
    // The run's memory book: the sums hold their density matrices, the
    // panel's Bloch-sum and product records and the radial slices they keep
    // on it while they live (null: nothing is counted).
    engine::MemoryBook* memory = nullptr;
};

// The envelope tails of the panel's basis orbitals (rows 1..NB in the order
// of the panel's basis positions) beyond the Taylor sphere: what the Bloch
// sums of the response pass and the phonon run's interstitial parameters
// convolve with their potentials.
lrt_setup::TailSumInputs response_tail_inputs(const BandPassWork& pass, const PlaneWaveSetup& pw, int ipan);

// The phonon scheme's moving basis in the band-pair sums of one
// perturbation (component my, displaced atom iptb): the shifts of the tail
// coefficients of the states at k + q (dck_t1) and at k (dck_t2).
struct PhononPairShift {
    int my = 0, iptb = 1;
    std::function<lrt_kernel::cplx(int lm, int a, int k, int s, int ibs, int my)> dck_t1, dck_t2;
    // The pair's unperturbed plane-wave images and weight record, for the
    // panel's Fourier sums of the moving basis (once per pair).
    std::function<void(const lrt_kernel::PlaneWaveImages&, std::span<const double>, const lrt_chi::WeightRecordLayout&)>
        fourier_sums;
};

// WGTFILE of q for a pass: opened and checked against the pass (its q, the
// window first..last, bands, spins and k-points; a file of another pass
// stops naming the field), with the layout of its pair records.
struct WeightFile {
    std::unique_ptr<lrt_chi::WgtFileReader> reader;
    std::unique_ptr<lrt_chi::WeightRecordLayout> layout;
};
WeightFile open_weight_file(const std::filesystem::path& wgtfile, const std::array<double, 3>& q, int first, int last,
                            int bands, int nspin, int npts);

class ResponsePassSums {
public:
    // Opens WGTFILE and checks it against the pass: its q, window, bands,
    // spins and k-points; a file of another pass stops naming the field.
    explicit ResponsePassSums(ResponsePassSumsInput in);
    ~ResponsePassSums();

    // LRT_DELVEC on the radial records: dV and dO of the pair as
    // LRT_GETCOEF left it.  A phonon pass starts them from the moving
    // basis's matrices (both given) outside run-task state 2.
    void pair_matrices(const lrt_kernel::CoefficientPair& pair, int ipan, lrt_kernel::PairMatrix& dv,
                       lrt_kernel::PairMatrix& dov, const lrt_kernel::PairMatrix* dv_start = nullptr,
                       const lrt_kernel::PairMatrix* dov_start = nullptr) const;
    // pair_matrices of several components of a displaced atom at the same
    // pair at once (LRT_DELVEC over all of them side by side): each
    // component's sums (its radial records), matrices and, outside
    // run-task state 2 in a phonon pass, starting matrices.
    struct ComponentMatrices {
        const ResponsePassSums* sums = nullptr;
        lrt_kernel::PairMatrix* dv = nullptr;
        lrt_kernel::PairMatrix* dov = nullptr;
        const lrt_kernel::PairMatrix* dv_start = nullptr;
        const lrt_kernel::PairMatrix* dov_start = nullptr;
    };
    static void pair_matrices(std::span<const ComponentMatrices> components, const lrt_kernel::CoefficientPair& pair,
                              int ipan);
    // The interstitial terms of the pair (ik, star member icls) added to
    // dv: LRT_OVRKQ, LRT_DELMAT and LRT_WFPROD.  Nothing without plane waves.
    // In the phonon scheme my (-1, 0, +1) and iptb are the displaced atom's
    // component and number; the moving basis's part of the terms is also
    // left in dv_bas when it is given.  `known` are LRT_OVRKQ's images of
    // this pair and displaced atom already made by another perturbation's
    // sums of the pass (they do not depend on the component my): they are
    // taken as they are instead of being made again.  `ground_products`
    // holds LRT_DELMAT's products of the ground-state potential with those
    // images (InterstitialInputs::ground_products): made into it with new
    // images, read from it with `known` ones.
    void interstitial_matrices(const lrt_kernel::CoefficientPair& pair, int ik, int icls, int ipan,
                               lrt_kernel::PairMatrix& dv, int my = 0, int iptb = 1,
                               lrt_kernel::PairMatrix* dv_bas = nullptr,
                               const lrt_kernel::PlaneWaveImages* known = nullptr,
                               std::vector<std::vector<lrt_kernel::cplx>>* ground_products = nullptr);
    // One component of a displaced atom for the call below: its sums, its
    // matrices and, when given, the moving basis's part of them.
    struct Component {
        ResponsePassSums* sums = nullptr;
        int my = 0;
        lrt_kernel::PairMatrix* dv = nullptr;
        lrt_kernel::PairMatrix* dv_bas = nullptr;
    };
    // interstitial_matrices of several components of the displaced atom
    // iptb at the same pair at once: the images are made by the first
    // component's sums (or `known` ones are read where they are, which must
    // live while the pair's sums are made) and the others read them there, and
    // LRT_DELMAT runs over all of them side by side (its products that read
    // the pair's waves once for every component, the first component's
    // ground-state products kept in `ground_products`), and so does
    // LRT_WFPROD (the pair's orbital weights made once).  Each component's
    // matrices are those of its own call above.
    static void interstitial_matrices(std::span<const Component> components, const lrt_kernel::CoefficientPair& pair,
                                      int ik, int icls, int ipan, int iptb, const lrt_kernel::PlaneWaveImages* known,
                                      std::vector<std::vector<lrt_kernel::cplx>>* ground_products);
    // The plane-wave images of the last pair of interstitial_matrices.
    const lrt_kernel::PlaneWaveImages& images() const { return *pair_images_; }
    // DELTOS for the pair (ik, star member icls) with the matrices of
    // pair_matrices: record (icls - 1) npts + ik + 1 of WGTFILE, the band
    // energies of the pass at k and at its partner k + q; with plane waves
    // also DTOSINT on the coefficients of interstitial_matrices.
    void add_pair(const lrt_kernel::CoefficientPair& pair, int ik, int icls, const lrt_kernel::PairMatrix& dv,
                  const lrt_kernel::PairMatrix& dov, const PhononPairShift* shift = nullptr);
    // add_pair of several components of a displaced atom at the same pair
    // at once: DELTOS on each, then DTOSINT over all of them side by side
    // (the pair's weights, states and waves read once).  Each component's
    // sums are those of its own call above.
    struct PairComponent {
        ResponsePassSums* sums = nullptr;
        const lrt_kernel::PairMatrix* dv = nullptr;
        const lrt_kernel::PairMatrix* dov = nullptr;
        const PhononPairShift* shift = nullptr;
    };
    static void add_pair(std::span<const PairComponent> components, const lrt_kernel::CoefficientPair& pair, int ik,
                         int icls);
    // The pair's matrices and band-pair sums in one.
    void visit(int ik, int icls, int ipan, lrt_kernel::CoefficientPair& pair);

    // LRT_DROBND: the panel's sphere density (radial components and local
    // matrices in the layout of `shape`) from the summed density matrices.
    void sphere_density(std::vector<lrt_kernel::cplx>& radial, std::vector<lrt_kernel::cplx>& local) const;

    // The panel's interstitial density, (wave 0..nplw, spin, block): the
    // DTOSINT sums with LRT_DPSBND's outer terms; empty without plane waves.
    std::vector<lrt_kernel::cplx> interstitial_density() const;

    const lrt_kernel::FirstOrderDensityMatrices& density_matrices(int ispin, int iorb) const;

    // The (spin, spinor pair) slice of the panel's radial records loaded
    // into the records object, as LRT_DELVEC reads it; later readers of the
    // same records (the sphere second-order terms of a dynmat pass) use it.
    void load_radial_slice(int ispin, int iorb) const { read_slice(ispin, iorb); }
    lrt_setup::ResponseArrays* radial_records() const { return in_.records; }
    // The WGTFILE record of the pair (ik, star member icls), as DELTOS reads
    // it, and the record's layout.
    void weight_record(int ik, int icls, std::vector<double>& out) const;
    const lrt_chi::WeightRecordLayout& weight_layout() const { return *layout_; }
    // The interstitial inputs the pair's plane-wave images are made from
    // (as interstitial_matrices makes them, displaced atom 1), the plane-wave
    // set-up (null without plane waves), the box with the differences of
    // the pair's waves and the first-order interstitial potential.
    lrt_kernel::PlaneWaveImageInputs image_inputs() const;
    const PlaneWaveSetup* plane_wave_setup() const { return plane_waves() ? in_.plane_waves : nullptr; }
    const numkernels::PlaneWaveBox& pair_box() const { return box_; }
    // The step-function product of the first-order interstitial potential
    // (DVSTP), the first-order change of the potential the states' envelopes
    // see in the interstitial; the second-order terms of a dynmat pass read
    // it with the ground state's VTH_PW.
    std::span<const lrt_kernel::cplx> first_order_step_potential() const { return in_.dvstp; }
    // That potential's maps between the plane waves by slot (spin, spinor
    // channel), M(i, j) = DVSTP(G_j - G_i), as LRT_DELMAT keeps them for the
    // pass: empty until it has made one.
    const std::vector<std::vector<lrt_kernel::cplx>>& first_order_step_maps() const { return kernels_; }
    // The first values of record r of the panel's Bloch-sum set (LRT_BLOCHSUM,
    // the Taylor scheme); a record the set lacks, or one shorter than
    // `values`, stops the run.
    void read_bloch_record(long long r, std::span<lrt_kernel::cplx> values) const;

private:
    // The constructor's work: the file's checks and the panel's arrays.
    void set_up();
    bool plane_waves() const;
    // The band-pair sums' inputs of the pair for these sums (the
    // interstitial half's too with plane waves); `bands` must outlive them.
    void pair_inputs(const lrt_kernel::CoefficientPair& pair, int ik, int icls, const lrt_kernel::PairMatrix& dv,
                     const lrt_kernel::PairMatrix& dov, const PhononPairShift* shift, const bands::BandTable& bands,
                     lrt_kernel::InterstitialPairSumInput& d);
    std::pair<int, int> window() const;
    ResponsePassSumsInput in_;
    std::unique_ptr<lrt_chi::WgtFileReader> file_;
    std::unique_ptr<lrt_chi::WeightRecordLayout> layout_;
    // The sums of the pairs added so far.  DELTOS and DTOSINT keep the last
    // pairs' columns aside and sum them by wide products; the readers of
    // the sums flush them first (the sums, not what they hold, are the
    // object's state).
    mutable std::vector<lrt_kernel::FirstOrderDensityMatrices> matrices_;  // (ispin, iorb)
    mutable std::vector<lrt_kernel::DensityMatrixColumns> matrix_columns_;  // (ispin, iorb)
    mutable std::vector<lrt_kernel::InterstitialColumns> interstitial_columns_;  // by record n
    void flush_held_columns() const;
    // The interstitial part of the panel.
    potpar::BasisPositions positions_;
    int nb_ = 0;                                                // basis orbitals per spin
    std::map<long long, std::vector<lrt_kernel::cplx>> bloch_;  // LRT_BLOCHSUM's records
    // The plane-wave images of the last pair: made into images_, or those of
    // another component's sums at the same pair (pair_images_ points there).
    lrt_kernel::PlaneWaveImages images_;
    const lrt_kernel::PlaneWaveImages* pair_images_ = &images_;
    std::vector<std::vector<lrt_kernel::cplx>> kernels_;       // the potential between the plane waves
    std::vector<std::vector<lrt_kernel::cplx>> transposed_kernels_;  // their transposes
    std::vector<std::vector<lrt_kernel::cplx>> ground_kernels_;  // the same of the ground-state potential
    mutable std::vector<lrt_kernel::cplx> dps_;                     // DTOSINT's sums
    mutable std::vector<lrt_kernel::OuterProductRecord> products_;  // Taylor records, by (iorb, spin)
    // The slices of the radial records LRT_DELVEC asked for, read from the
    // file once each: the one-centre blocks of each (spin, spinor pair) as
    // they were read, and the slice the records hold now.  The records
    // object is this pass's own while it lives (the set-up of the next
    // panel makes a new one of these).
    void read_slice(int ispin, int iorb) const;
    mutable std::vector<std::array<std::vector<lrt_kernel::cplx>, 4>> slices_;
    mutable int loaded_slice_ = -1;
    // The plane-wave box of the set-up with the differences of the waves
    // the pair sums combine, looked up once for the whole pass.
    std::vector<int> differences_;
    numkernels::PlaneWaveBox box_;
    // What the arrays above hold, on the run's book (set again when it
    // changed); `routine` names the step whose arrays grew.
    void hold(std::string_view routine) const;
    mutable engine::MemoryHold held_;
    mutable double held_bytes_ = -1.0;
};

// The set-up step of a response pass on the band pass's records, for one
// first-order potential and panel: the sphere set-up writes the panel's
// radial records to `radial_file` (read back into `records`, which the
// caller sized for the pass) and the response sums over them and the
// tetrahedron weights of WGTFILE are made.  `records` and `setup` must
// outlive the sums.
struct PanelResponseInput {
    BandPassWork* pass = nullptr;
    const lrt_kernel::CoefficientTables* tables = nullptr;
    const lrt_chi::ResponsePair* potential = nullptr;  // the first-order potential the pass works in
    std::vector<int> lmaxv;                            // per sort
    int delrad = 2;                                    // LRTFILE "delrad": 2 on, 1 off
    int lrwf = 2;                                      // INIFILE "radpot" (ResponseSphereInput)
    int runtask_state = 2;
    std::filesystem::path radial_file, wgtfile;
    std::array<double, 3> q{};  // the wave vector, Cartesian, units 2 pi / A
    double broad = 0.0;         // INIFILE "broad", Ry
    double omega = 0.0;         // the frequency of the response, Ry (as in ResponsePassSumsInput)
    responsesums::SphereRecordShape shape;
    int nplw = -1;  // plane waves of the first-order potential (-1: the spheres only)
    int first_band = 0, last_band = 0;
    // Phonon runs: as in ResponsePassSumsInput.
    int lrt_scheme = 1;
    std::span<const lrt_kernel::cplx> ground_vstp;
    std::function<void(long long record, std::span<lrt_kernel::cplx> values)> read_phonon;
    int my = 0, iptb = 1;
    std::function<lrt_kernel::MovingBasisRecord(int n)> moving_basis;
    engine::MemoryBook* memory = nullptr;  // the sums' arrays are held on it
};
std::unique_ptr<ResponsePassSums> panel_response_sums(const PanelResponseInput& in, int ipan,
                                                      lrt_setup::ResponseArrays& records, ResponseSphereSetup& setup);

// The sizes of the radial records of a response pass on panel 1 of `pass`,
// for the first-order potential's lmaxv per sort, in run-task state `task`.
lrt_setup::ResponseDims response_pass_dims(const BandPassWork& pass, const std::vector<int>& lmaxv, int task);

// "LrtBnd" of the band-mode Response step: LRT_LRTBND at q = 0 and frequency
// 0 on the band pass of the iteration, for the one perturbation.  The pass's
// first-order density (part D of the working files) is cleared; per panel
// the parameters are made anew, the first-order potential DelPot wrote is
// read back and the sphere set-up writes the radial records; every pair of
// the mesh adds its band-pair sums; the panel's sphere density goes into
// the working files and the radial records are deleted; then the density
// is symmetrised.  With plane waves the pairs also get their interstitial
// terms and the panel its interstitial density.
struct ResponseBandPassInput {
    BandPassWork* pass = nullptr;
    potpar::RecordFile* all_bands = nullptr;  // the records of every band of the pass
    const kmesh::KMesh* mesh = nullptr;
    const kmesh::QTables* q = nullptr;        // the tables of q = 0 ("DelStr")
    const scfsetup::GroupSetup* group = nullptr;
    ResponseWork* work = nullptr;             // the response files and their geometry
    std::vector<int> lmaxv;                   // per sort
    int delrad = 2;                           // LRTFILE "delrad": 2 on, 1 off
    int lrwf = 2;                             // INIFILE "radpot"
    double broad = 0.0;                       // INIFILE "broad", Ry
    std::filesystem::path radial_file;        // the perturbation's radial records
    engine::MemoryBook* memory = nullptr;
    // The response window the weights were made for (GET_BAND_WINDOW at
    // the Fermi level); 0: the pass's own window.
    int first_band = 0, last_band = 0;
};
void response_band_pass(const ResponseBandPassInput& in);

}  // namespace bandmode
