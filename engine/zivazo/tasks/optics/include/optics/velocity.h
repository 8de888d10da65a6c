#pragma once
// The velocity and spin-current matrix elements of one k-point.  The
// velocity matrix of the basis (the tight-binding model's k-derivative, or
// the LMTO gradient matrix) is turned into the band basis of the k-point's
// stored states, the spin current 1/2 {sigma_lambda, v} is formed for the
// Hall and Berry schemes, and the components are made consistent with the
// matrix of the gradient, V_mu(m, n) = -(-1)^mu conj(V_-mu(n, m)).

#include "optics/optics_task.h"

#include <functional>
#include <span>

namespace hopping {
struct HoppingArrays;
}
namespace tbmodel {
class TightBindingModel;
}

namespace optics {

// The states of the k-point in the basis: Z(basis row, state), rows
// o + (s - 1) rows_per_spin, states 1..ndimb, column-major.
void to_band_basis(OpticsTask& task, const std::vector<cplx>& Z, int rows_per_spin);

struct TbVelocityModel {
    const tbmodel::TightBindingModel* model = nullptr;
    const hopping::HoppingArrays* hop = nullptr;
    bool funk = false;              // hopping mode "funk": no hoppings to differentiate
    double alat = 1.0;
    int ntborb = 0;
    std::vector<Vec3> kpt;          // irreducible points (units 2 pi / a)
    Vec3 kshift{};
    std::function<void()> poll;
    // The eigenvector record of point k: band b, spin s, [component,]
    // orbital innermost.
    std::function<void(int k, std::span<cplx>)> read_record;
};

// OPT_OPTDHK: the orbital-basis velocity -(a/2) sum M_mu(R) t e^{i k.T}
// of point ik.
void OPT_OPTDHK(OpticsTask& task, const TbVelocityModel& m, int ik);
// OPT_GETKFTB: to the band basis of point ik.
void OPT_GETKFTB(OpticsTask& task, const TbVelocityModel& m, int ik);
// The orbital components of the states of one eigenvector record of the
// tight-binding bands (band, spin, [spinor component,] orbital innermost):
// rows o + no (p - 1) for orbital o of spin or component p, columns the
// states nspin (b - 1) + s of the nbst bands, column-major.
std::vector<cplx> tb_state_matrix(int no, int nspin, int norbs, int nbst, std::span<const cplx> rec);

// The LMTO basis of OPT_GETKPT: the row of orbital (lm, atom, tail energy,
// spinor component) in the gradient matrix, 0 outside the basis.
struct LmtoVelocityModel {
    int natom = 0, nkap = 1;
    std::vector<int> lmax;  // per atom
    std::function<int(int lm, int atom, int kap, int comp)> optidx;
    std::function<bool(int l, int atom, int kap)> in_basis;
    int rows_per_spin = 0;  // NBND
    // The LMTO eigenvector record of point k: band, spin, [component,] tail
    // energy, atom, harmonic innermost (lm up to (lmax + 1)^2 of the atom).
    std::function<void(int k, std::span<cplx>)> read_record;
};
// OPT_GETKPT: task.velmat holds the gradient matrix of the LMTO basis;
// afterwards its band-basis matrix of point ik.
void OPT_GETKPT(OpticsTask& task, const LmtoVelocityModel& m, int ik);
// The states of point ik from its LMTO coefficient record (band, spin,
// [spinor component,] tail energy, atom, l, m) in the rows of the gradient
// matrix; columns the states nspin (b - 1) + s of the nbst bands,
// column-major.
std::vector<cplx> lmto_state_matrix(const LmtoVelocityModel& m, int nspin, int norbs, int nbst, int ik);

}  // namespace optics
