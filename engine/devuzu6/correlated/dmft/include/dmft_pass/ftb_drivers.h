#pragma once
// The tight-binding task drivers of the older DMFT pass, run on the band
// matrices the band step left in slot 57: the k-point steps they share
// (band records, the k-matrix with the self-energy of the current energy,
// its poles and the pole tables), the self-energy of a real energy
// interpolated between the points of its mesh, and the Green-function task
// FTB_GRFRUN, which writes the GRFFILE.

#include "dmft_pass/green_ksum.h"
#include "dmft_pass/grf_pass.h"
#include "dmft_pass/kpoint_matrices.h"
#include "dmft_pass/pass_layout.h"
#include "dmft_pass/pair_density.h"
#include "dmft_pass/pass_records.h"

#include <array>
#include <filesystem>
#include <span>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class MemoryBook;
}

namespace devuzu6 {

// The correlated channels of the pass: every correlated shell of a
// correlated atom, once for each tail that has it in the basis (every tail
// takes the same block of the self-energy).
std::vector<CorrelatedChannel> correlated_channels(const PassSettings& s, const PassLayout& layout);

// The self-energy of the correlated atoms on an ascending real mesh x(0..nr)
// (energies from the chemical potential): point(i, atom) is the atom's
// l-blocked slice at x(i).
struct RealAxisSigma {
    std::vector<double> x;
    std::function<impurity::AtomSlice(int i, int atom)> point;
};

// VUR_SIGINTP: the self-energy of every atom at the real energy e, linear
// between the two mesh points that bracket it (the end point beyond the
// mesh); uncorrelated atoms get zero slices of their length.
std::vector<impurity::AtomSlice> VUR_SIGINTP(const PassSettings& s, const RealAxisSigma& sigma, double e);

// The rational self-energy of the correlated atoms per pole p (from 1):
// Sigma(z) = Sigma(inf) + sum_p V_p (z O_p - P_p)^-1 W_p with the pole
// level P and scale O measured from the chemical potential, the right
// coupling V (orbital row, auxiliary column) and the left one W (auxiliary
// row, orbital column), each an l-blocked slice of the atom.
struct RationalSigma {
    std::function<const impurity::AtomSlice&(int pole, int atom)> level, scale, right, left;
};

// What one pass over the k-points of both lists needs.
struct FtbPassInput {
    const PassSettings* settings = nullptr;
    const PassLayout* layout = nullptr;
    const BandRecords* bands = nullptr;   // slot 57 of the band step
    double brd = 0.0;                     // the broadening of the k-matrix (Ry)
    int nmsb = 0;
    const std::vector<CorrelatedChannel>* channels = nullptr;
    AtomTable vdc;                        // the double-counting potential per atom
    std::function<void()> check_abort;
    // The rational step of "lda+rat": fills the auxiliary rows and columns
    // of point k's k-matrix and k-overlap (own_list: the G mesh, else the
    // weights mesh) after GRNMAT; empty otherwise.
    std::function<void(int k, bool own_list, KPointMatrices&)> pole_blocks;
    // The LMTO loop's rational step in place of FTB_RATBLK: given the pole
    // tables and the chemical potential, fills those blocks of point k.
    std::function<void(int k, bool own_list, const RationalSigma& sigma, double ef, KPointMatrices&)> rational_blocks;
    // The LMTO loop's k-matrices in place of GRNMAT on the band records:
    // given the self-energy of the energy index (per atom) and the pass's
    // double counting, the builder of point k's matrices (own_list: the G
    // mesh, else the weights mesh).
    std::function<std::function<KPointMatrices(int k, bool own_list)>(const std::vector<impurity::AtomSlice>& sigma,
                                                                        const AtomTable& vdc)>
        k_matrices;
    // The tail method of VUR_GRFEIG (0 tight binding, 1 atomic spheres,
    // 2 plane waves) and the one-centre expansion of G-mesh point k.
    int method = 0;
    std::function<TailExpansion(int k)> tails;
    // The projection overlaps O1..O4 of those methods, as the shell sums
    // read them (ProjectionSums::overlap).
    std::function<cplx(int which, int k1, int k2, int l, int sort, int spin, int part)> overlap;
};

// FTB_RATBLK: the auxiliary orbitals of every correlated shell, npol per
// orbital m after the band basis of each spin, and their elements of K and
// O at chemical potential ef: K(aux, aux') = P + ef O and O(aux, aux') = O,
// K(aux, orbital) = W, K(orbital, aux) = V; spin-flip blocks are divided by
// their storage factors.  Elements are assigned.
void FTB_RATBLK(const PassSettings& s, const PassLayout& layout, const RationalSigma& sigma, double ef,
                KPointMatrices& km);

// The builder of point k's k-matrix and k-overlap with the self-energy
// `sigma` (per atom, kept by reference): the LMTO loop's k_matrices, or
// else GRNMAT on the band records (own_list: the G mesh, else the weights
// mesh), without the auxiliary pole blocks.
std::function<KPointMatrices(int k, bool own_list)> pass_kpoint_matrices(const FtbPassInput& in,
                                                                        const std::vector<impurity::AtomSlice>& sigma);

// The k-point steps of energy index ie with the self-energy `sigma` (per
// atom): every weight-mesh point of a list of its own, then every G-mesh
// point (band records, GRNMAT, the pencil, VUR_GRFEIG); `each` sees the
// poles of every G-mesh point after VUR_GRFEIG.
void ftb_kpoint_steps(const FtbPassInput& in, const std::vector<impurity::AtomSlice>& sigma, int ie, PoleTables& tables,
                      ProjectionRecords& slot53, const std::function<void(int k, const PencilPoles&)>& each);

struct FtbGrfInput {
    FtbPassInput pass;
    GrfSettings grf;                     // energies, meshes, sort names, chemical potential
    RealAxisSigma sigma;
    GreenKSumInput ksum;
    const harmonics::RotationData* rot = nullptr;
    const numkernels::SpaceGroup* group = nullptr;
    std::filesystem::path grffile;
    std::string slot53;                  // scratch name of the projection records
    engine::MemoryBook* memory = nullptr;
    // The orbital weights of one point's poles on the correlated shells;
    // empty: the band basis's own rows (VUR_GRFOUT).  The LMTO task adds
    // the tails of the basis here.
    std::function<void(int k, const PencilPoles& poles, GrfProjections& proj)> point_weights;
};

// The spin splitting of a correlated shell (HUBFILE corr keys split, axmag,
// ispl: 0 "auto", 1 "always", 2 "kickup").
struct ShellSplit {
    int atom = 1, l = 0;
    double split = 0.0;
    std::array<double, 3> axmag{0.0, 0.0, 1.0};
    int ispl = 0;
};

// The self-energy of the Matsubara passes: the static self-energy per atom,
// the records of slot 54 per energy index, and the shells' splitting, which
// the pass clears for "auto" and "kickup" once it has reached the static
// index.
struct MatsubaraSigma {
    const SigmaRecords* records = nullptr;
    std::vector<impurity::AtomSlice> static_sigma;  // per atom
    std::vector<ShellSplit> splits;
};

// The working self-energy and hybridisation per atom.
struct WorkingSigma {
    std::vector<impurity::AtomSlice> sigma, delta;
};

// VUR_SIGMATS: the static self-energy, overlaid at ie <= nmsb by the
// records' self-energy and hybridisation of the index (the hybridisation is
// kept at ie = nmsb + 1), plus the splitting of every shell.
void VUR_SIGMATS(const PassSettings& s, MatsubaraSigma& sigma, int ie, int nmsb, WorkingSigma& work);

// One lattice pass of an "lda+ima" iteration: the self-energy of every
// energy index 0..nmsb + 1 in turn and the k-point steps with it; `each`
// sees the poles of every G-mesh point.
void ftb_lattice_pass(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                      ProjectionRecords& slot53, const std::function<void(int ie, int k, const PencilPoles&)>& each = {});

// EFERMI_SEARCH: the chemical potential at which VUR_TTRINT's count from
// energy index iw0 (mode 0 with the band norms, 1 of the bands) is the
// target, by the Newton and bracketing search of the band pass (at most 100
// counts, steps up to 0.8 Ry); the weights left are those of the level
// returned, the last one counted.  A search that does not meet `tol` stops
// the run.
double EFERMI_SEARCH(const GreenKSumInput& ksum, const LatticePoles& poles, GreenWeights& weights, double mu0,
                     double target, int iw0, int mode, double tol = 1e-5);

// The final pass of the tight-binding "lda+ima" driver: the lattice pass
// once more at the converged weights, every pole of every index added to the
// pair density matrix (VUR_DMATSUM, accumulating).
void ftb_final_pass(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                    ProjectionRecords& slot53, const PairDensityPass& density, const std::vector<Vec3>& kpoints,
                    PairDensity& dmat);

// The final pass of the tight-binding DMFT drivers once more at the
// converged weights, each G-mesh point's density matrix in the band basis
// (add_pole_density over the pass's energy indices): rho[k - 1] of order
// nspin nbas.  With the rational step set (`in.pole_blocks`, "lda+rat") the
// pass is the one point at index 0 with the static self-energy; otherwise
// every index 0..nmsb + 1.
std::vector<std::vector<cplx>> ftb_final_density(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work,
                                                 PoleTables& tables, ProjectionRecords& slot53,
                                                 const PairDensityPass& density);

// The points of that final pass: `each` sees the poles of every G-mesh
// point at every energy index the pass visits (index 0 alone with the
// rational step).
void ftb_final_poles(const FtbPassInput& in, MatsubaraSigma& sigma, WorkingSigma& work, PoleTables& tables,
                     ProjectionRecords& slot53, const std::function<void(int ie, int k, const PencilPoles&)>& each);

// The density matrix the poles of k-point kp at energy index ie add to the
// band basis: rho(q, p) += f_n X_n(q) L_n(p) + conj(f_n L_n(q) X_n(p)) with
// the frequency-sum weight f_n of VUR_DMATSUM, rho of order nspin nbas
// (column by column, orbital b of spin s at row b + nbas (s - 1)), the
// auxiliary orbitals left out; for a Hermitian band problem at zero
// self-energy it is the band pass's sum of occupation c conj(c).
void add_pole_density(const PairDensityPass& in, const PencilPoles& poles, int kp, int ie, int nspin, int nbas,
                      std::span<cplx> rho);

// FTB_GRFRUN: the GRFFILE header, then per energy point of the mesh the
// self-energy there, the k-point steps with the orbital projections of
// every band, the k-sum at the extra index for z = E + 1e-9 - efermi and
// the point's densities of states and local spectral matrices; the file
// takes its name once the last point is written.  With spin-orbit coupling
// the projections carry their spin-flip blocks for the point-group average
// (point weights of a caller's own must form them too).
void FTB_GRFRUN(const FtbGrfInput& in);

}  // namespace devuzu6
