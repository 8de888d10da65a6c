#pragma once
// The odf task of the older engine: the optical tensor of a crystal from
// the lattice Green function with the real-frequency local self-energy,
//   T(w) ~ (1/w) int_{Ef-w}^{Ef} de sum_k Tr[V_a A_k(e) V_b A_k(e + w)],
// A = (G - G^+)/(2 pi i), written as eps_2(w) to ODFFILE.  Each frequency's
// window below the Fermi energy is cut into equal intervals; in each one
// the Green functions at e and e + w are the pole sums of the non-Hermitian
// k-matrix at the interval's two mid energies (slots 1 and 2), the energy
// integral is done in closed form with complex logarithms and the k
// integral of the divided part with complex tetrahedron weights.
//
// Matrices are complex, column by column, rows and columns counted from 1;
// the k-matrix has order n = nb ns, orbital i of spin component s at row
// i + nb (s - 1); bands b = s + ns (j - 1) as the pencil solver orders them.

#include "dmft_pass/kpoint_matrices.h"
#include "optics_tb/optics_sums.h"
#include "optics_tb/velocity_matrices.h"
#include "tetrahedra/band_pass.h"

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

namespace devuzu6 {

struct OdfShape {
    int nb = 0;   // orbitals per spin component
    int ns = 1;   // spin components
    int nsk = 1;  // 1: diagonal spin blocks solved apart; 2: the blocks couple
    int n() const { return nb * ns; }
};

// The frequency step of the task: w = omega, d intervals of width delta,
// the frequency w+ = w + 1e-9 of the pole terms.
struct OdfIntervals {
    double omega = 0.0, delta = 0.0, omega_plus = 0.0;
    int count = 1;
    // Start offset E_n of interval n from the Fermi energy, and the two slot
    // energies z1 (mid interval, lowered by 1e-9 / 2) and z2 = z1 + w+.
    double start(int n) const { return delta * n - omega / 2.0; }
    double z1(int n) const { return delta * (n + 0.5) - omega / 2.0 - omega_plus / 2.0; }
    double z2(int n) const { return omega_plus / 2.0 + delta * (n + 0.5) - omega / 2.0; }
};

// The intervals of frequency i of the mesh omega(0..nomg) with nenr
// internal points per frequency step: step = (w_nomg - w_0)/nomg/nenr, d the
// nearest integer of w/step (halves away from zero), at least 1 (also when
// the quotient is not finite).
OdfIntervals odf_intervals(const std::vector<double>& omega, int i, int nenr);

// The rows of the k-matrix whose vector components the records keep, per
// spin component u: rows of flagged shells, numbered from (u - 1) nb + 1 in
// the order projector kind, site, l, m.  `lmax[site - 1]` per site;
// flagged(l, site, kind).
struct OdfRowMap {
    std::vector<std::vector<int>> rows;  // [u - 1]: the kept rows, ascending
};
OdfRowMap odf_row_map(const OdfShape& shape, const std::vector<int>& lmax, int nkind,
                      const std::function<bool(int l, int site, int kind)>& flagged);

// The eigenvalues of every task point at both slots and the vectors of the
// current interval (what the odf scratch records hold): for each band the
// dual vector (row b of the inverse of the right-vector matrix, as a
// column) and the right vector, at the rows of the row map for the band's
// stored spin components, zero elsewhere.
class OdfSlots {
public:
    OdfSlots(const OdfShape& shape, int nk, OdfRowMap rows);

    // ODF_EIGEN and ODF_PUTREC: the pole decomposition of the pencil (K, O)
    // of point k at slot 1 or 2; a failed eigen solution stops the run
    // naming the point and the slot energy.
    void put(int k, int slot, KPointMatrices km, double z);
    cplx eigenvalue(int b, int k, int slot) const;
    const OdfShape& shape() const { return shape_; }
    int points() const { return nk_; }

    // ODF_GETREC: the eight eigenbasis velocity matrices of point k.
    struct Products {
        // [a + 1] for velocity component a; rows slot 2 / columns slot 1
        // (suffix 21) or the reverse (12).
        std::array<std::vector<cplx>, 3> rl21, lr21, ll21, rr21, rl12, lr12, ll12, rr12;
    };
    Products products(int k, const VelocityMatrices& v) const;

private:
    OdfShape shape_;
    int nk_;
    OdfRowMap rows_;
    std::vector<cplx> eig_;                            // (b, k, slot)
    std::array<std::vector<std::vector<cplx>>, 2> dual_, right_;  // [slot - 1][k - 1]
};

// The complex tetrahedron weights of point k: W(b', b, x, y) for the slot-2
// band b' and slot-1 band b, x = 1 (conj lambda) or 2 (lambda) of slot 1 and
// y likewise of slot 2; the pole energies are
//   (1,1) conj l' - conj l - i brd, (2,1) conj l' - l, (1,2) l' - conj l,
//   (2,2) l' - l + i brd,
// integrated as 1/(w+ - e) over the weight mesh, shared onto the coarse
// corners by interpolation and times 2/ns.
struct OdfWeights {
    int n = 0;
    std::vector<std::vector<cplx>> w;  // [k - 1]: (b', b, x, y)
    cplx at(int k, int bp, int b, int x, int y) const {
        return w[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>((bp - 1) + n * ((b - 1) + n * ((x - 1) + 2 * (y - 1))))];
    }
};

// TTRGRF_ODF for every task point at once (each tetrahedron visited once);
// the weight mesh must be the task mesh.
OdfWeights TTRGRF_ODF(const tetrahedra::BandPassMeshes& meshes, const OdfSlots& slots, cplx omega_plus, double brd);

// ODF_LOGINT: the energy integral over interval [E_n, E_n + delta] (from
// the Fermi energy, slot 2 shifted by w+) of point k, times the weights and
// the velocity products, added to the tensor t (spherical components).
void ODF_LOGINT(const OdfSlots& slots, int k, const OdfWeights& w, const OdfSlots::Products& p, cplx omega_plus,
                double start, double delta, double efermi, Tensor3& t);

// ODF_SYMSCALE: the average over the point group (each operation's l = 1
// rotation block D, column by column, m = -1, 0, 1), then the factor
// -2 / (nops pi w V); a frequency of modulus 1e-10 or less gives zero.
void ODF_SYMSCALE(Tensor3& t, const std::vector<std::array<cplx, 9>>& rotations, double omega, double volume);

struct OdfFileSettings {
    std::filesystem::path file;
    int nenr = 2;
    std::array<int, 3> ndiv{}, ndiw{};
    double alat = 1.0, volume = 1.0;
};

// WRIODF: the settings echo and, per frequency, the real parts of
// eps(w) = (4 pi / max(w, 1e-10)) U T U^T in Cartesian components (row
// fastest; elements of modulus 1e-7 or less as 0).  Formed whole, then it
// replaces the old file.
void WRIODF(const OdfFileSettings& s, const std::vector<double>& omega, const std::vector<Tensor3>& t);

// What the task driver needs of its loop.
struct OdfTaskInput {
    OdfShape shape;
    const tetrahedra::BandPassMeshes* meshes = nullptr;  // coarse: task points
    std::vector<double> omega;                           // 0..nomg (Ry)
    int nenr = 2;
    double efermi = 0.0, brd = 0.0, volume = 1.0;
    std::vector<std::array<cplx, 9>> rotations;          // l = 1 blocks of the point group
    OdfRowMap rows;
    // The self-energy set for slot energy z (from the Fermi energy), then
    // the builder of the k-matrix and overlap of each task point.
    std::function<std::function<KPointMatrices(int k)>(double z)> slot_matrices;
    // The velocity matrices of point k in the basis of its k-matrix.
    std::function<void(int k, VelocityMatrices& v)> velocity;
    std::function<void()> check_abort;
};

// FTB_ODFRUN's order for either loop: per frequency the intervals, per
// interval both slots at every point, then the weights, the velocity
// products and the energy integrals, then the symmetrisation.  The tensor
// of every frequency, ready for WRIODF.
std::vector<Tensor3> ODF_RUN(const OdfTaskInput& in);

}  // namespace devuzu6
