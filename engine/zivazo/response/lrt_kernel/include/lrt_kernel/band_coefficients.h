#pragma once
// The sphere coefficients of the band states at the points k' = R k and
// k' + q that a response k-sum visits.  The band pass keeps the
// coefficients of the irreducible k-points only; every other point of the
// zone is made here, at the time of use, by rotating the coefficients of
// its irreducible representative.
//
// Convention of the images.  The element {M|t} of the space group carries a
// Bloch state psi of vector k to psi'(r) = psi(M (r - t)), whose vector is
// k' = M^-1 k (LIB_ROTVEC in mode 2 with the element's l = 1 block).  With
// M (tau_a - t) = tau_a' + T_a (the atom map and lattice shift of the group),
// the sphere of atom a of psi' is that of atom a' of psi carried back by M:
//   c'(a, l j) = exp(2 pi i k.T_a) sum_j' D_l(j, j') c(a', l j'),
// D_l the element's block of the rotation data, and in spin-orbit runs every
// spinor component is mixed by the element's 2 x 2 spin matrix.  The
// structure constants of the phonon pass are carried between k-points with
// the same atom map and shifts, so both come from image_operation.

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

namespace harmonics {
struct RotationData;
}
namespace numkernels {
struct SpaceGroup;
}

namespace lrt_kernel {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

// Coefficients (lm, atom, kappa, channel, jb), lm fastest, every index from
// 1; lm = l^2 + l + m + 1 and jb = (n - 1) nspin + s for band n and spin s.
// The channel is the spin without spin-orbit coupling, the spinor component
// with it.
class SphereCoefficients {
public:
    SphereCoefficients() = default;
    SphereCoefficients(int nlm, int natom, int nkap, int nchannel, int njb);

    cplx& operator()(int lm, int atom, int kappa, int channel, int jb) { return data_[at(lm, atom, kappa, channel, jb)]; }
    const cplx& operator()(int lm, int atom, int kappa, int channel, int jb) const {
        return data_[at(lm, atom, kappa, channel, jb)];
    }
    int nlm() const { return dims_[0]; }
    int natom() const { return dims_[1]; }
    int nkap() const { return dims_[2]; }
    int nchannel() const { return dims_[3]; }
    int njb() const { return dims_[4]; }
    // The same shape and the same bits in every element.
    bool same_bits(const SphereCoefficients& other) const;

private:
    // Inline: the band kernels index the coefficients in their innermost
    // loops.
    std::size_t at(int lm, int atom, int kappa, int channel, int jb) const {
        const std::array<int, 5> i{lm, atom, kappa, channel, jb};
        std::size_t off = 0;
        for (int d = 4; d >= 0; --d) {
            const auto k = static_cast<std::size_t>(d);
            if (i[k] < 1 || i[k] > dims_[k]) out_of_range();
            off = off * static_cast<std::size_t>(dims_[k]) + static_cast<std::size_t>(i[k] - 1);
        }
        return off;
    }
    [[noreturn]] static void out_of_range();
    std::array<int, 5> dims_{};
    std::vector<cplx> data_;
};

// How one element of the space group acts on sphere coefficients.
struct ImageOperation {
    std::vector<cplx> lmat;      // l-blocked blocks D_l(j, j') of the element's rotation
    std::array<cplx, 4> spin{};  // S(b, c) at (b - 1) + 2 (c - 1)
    std::vector<int> atom;       // atom whose coefficients are carried onto atom a (from 1), by a
    std::vector<Vec3> shift;     // the lattice vector T_a of the phase, units of the lattice constant
};

// The image data of element g (from 1) of the group: the atom map and
// lattice shifts of the group, the rotation data's block of the element's
// rotation and the element's spin matrix.
ImageOperation image_operation(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations, int g);

// The shape of the coefficients of a run, by atom (from 1).
struct CoefficientLimits {
    int nspin = 1;
    int norbs = 1;  // 2: spin-orbit coupling, spinor channels
    int nkap = 1;   // tail energies of the panel
    std::vector<int> lmaxb, lmaxt;  // per atom
    // Bit 0 of BASIS_CODE(l, atom, kappa) of panel 1: the orbital is in the basis.
    std::function<int(int l, int atom, int kappa)> basis_code;

    int natom() const { return static_cast<int>(lmaxb.size()); }
    int nchannel() const { return norbs == 2 ? 2 : nspin; }
};

// The coefficients of bands lo..hi at the image point of an irreducible k
// (Cartesian, units of 2 pi / a) under `op`: basis coefficients for
// l <= LMAXB (zero where the orbital is not in the basis), wave-function
// coefficients for l <= LMAXT + 1.  Entries outside those ranges are kept.
void rotate_sphere_coefficients(const CoefficientLimits& limits, const ImageOperation& op, const Vec3& k, int lo,
                                int hi, const SphereCoefficients& basis_in, const SphereCoefficients& wave_in,
                                SphereCoefficients& basis_out, SphereCoefficients& wave_out);

// The coefficients of one k-point pair, read and rotated.
struct CoefficientPair {
    SphereCoefficients cf_k_basis, cf_k_wave, cf_kq_basis, cf_kq_wave;  // as read
    SphereCoefficients vk_basis, vk_wave, vkq_basis, vkq_wave;          // at k' and k' + q
    // The projections on the correlated sets at k' and k' + q, (lm, atom,
    // set, channel, jb), in the rational correlated scheme on panel 1.
    SphereCoefficients vk_cor, vkq_cor;
};

// Reads one band record: `unit` 11 (every band of the panel) or 15 (the
// window bands), record number from 1, bands lo..hi into the basis group
// (group 1) and the wave-function group (group 3).
using BandRecordReader =
    std::function<void(int unit, long long record, int lo, int hi, SphereCoefficients& basis, SphereCoefficients& wave)>;

struct CoefficientTables {
    CoefficientLimits limits;
    int runtask_state = 1;
    std::vector<int> nkpt;  // irreducible k-points of each panel
    std::vector<int> nb_total, nb_h, nb_empty, nb_filled;  // per panel
    std::vector<std::vector<Vec3>> kpt;  // irreducible points of each panel
    std::vector<int> star_op;            // first operation of each star member of q
    // KQ_INDEX(ik, op) and KQ_OP(ik, op) of each panel, ik fastest: the
    // irreducible point equivalent to R_op k + q and the operation that
    // carries it there.
    std::vector<std::vector<int>> kq_index, kq_op;
    std::vector<ImageOperation> ops;  // by operation, from 1
    BandRecordReader read;

    // The rational correlated scheme (HUB_SCHEME 4): the correlated shells
    // and the reader of the projection group of a band record, values
    // (e, jb) for e = 1..NB_H, e fastest.
    int hub_scheme = 0;
    std::vector<int> corr_atom;                            // by atom, 0: not correlated
    std::function<int(int l, int atom)> corr_shell;        // 0: the shell is not correlated
    std::function<int(int l, int atom)> corr_count;        // sets of the shell
    std::function<void(int unit, long long record, int lo, int hi, std::vector<cplx>& projections)> read_projections;

    int kq(const std::vector<std::vector<int>>& t, int ik, int op, int ipan) const;
    // What the k-point lists, the partner tables and the operations hold.
    std::size_t bytes() const;
};

// LRT_GETCOEF: the coefficients at the star member iw (from 1) of the
// irreducible point ik of panel ipan and at its partner k' + q; in the
// rational correlated scheme on panel 1 also the set projections, unpacked
// (atoms, shells, sets, then m fastest) and rotated as the coefficients are.
// Output arrays of another shape than the records read are remade first.
void LRT_GETCOEF(const CoefficientTables& t, int ik, int iw, int ipan, CoefficientPair& out);

}  // namespace lrt_kernel
