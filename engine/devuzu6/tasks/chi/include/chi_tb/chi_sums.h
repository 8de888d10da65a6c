#pragma once
// The bare susceptibility as a matrix over pairs of orbitals of one atom:
// the pair numbering, the records of every spin-channel pair of each
// (q-point, frequency), FTBVEC's eigenvector projections at k and k+q, and
// INTCHI's band sums over one irreducible point and class of the star of q.

#include "chi_tb/chi_weights.h"

#include <complex>
#include <functional>
#include <map>
#include <vector>

namespace devuzu6 {

// IPAIR(lm, lm', atom): the pairs of flagged channels of one atom, atoms
// ascending, then l, m, l', m' (innermost); 0 outside.
struct ChiPairs {
    int nlm = 0, natom = 0, npair = 0;
    std::vector<int> ipair;
    int at(int lm, int lmp, int atom) const {
        return ipair[static_cast<std::size_t>((lm - 1) + nlm * ((lmp - 1) + nlm * (atom - 1)))];
    }
};
ChiPairs chi_pairs(const tbmodel::ModelBasis& basis);

// The channel of a spin pair: s for (s, s), nspin + 1 for (1, 2) and
// nspin + 2 for (2, 1); and its factor 1, sqrt 2, -sqrt 2.
int chi_channel(int s1, int s2, int nspin);
double chi_channel_factor(int s1, int s2);
// The spin combinations a record set holds: without spin-orbit coupling
// only (s, s, s', s'), (1, 2, 2, 1) and (2, 1, 1, 2).
bool chi_spins_held(int s1, int s2, int s3, int s4, int norbs);

// The susceptibility records: one block CHIBLK(mu, nu, kappa, alpha, slice)
// of npair x npair x nrad x nrad x 2 complex values per channel pair (c12,
// c34) and (q-point, frequency), record c34 + nspin^2 (c12 - 1) +
// nspin^4 ((iq - 1) (nomgchi + 1) + iw).  Held in memory.
class ChiRecords {
public:
    ChiRecords(int nspin, int nomgchi, int npair, int nrad);
    long long number(int c12, int c34, int iq, int iw) const;
    std::vector<cplx>& block(int c12, int c34, int iq, int iw);
    const std::vector<cplx>* find(int c12, int c34, int iq, int iw) const;
    std::size_t index(int mu, int nu, int kappa, int alpha, int slice) const;
    int npair() const { return npair_; }
    int nrad() const { return nrad_; }

private:
    int nspin_, nomgchi_, npair_, nrad_;
    std::map<long long, std::vector<cplx>> records_;
};

// ZK, ZKQ (lm, atom, spinor, (b - 1) nspin + s, rho): the projections on
// the radial functions rho = 1..nrho of each channel (one for the
// tight-binding orbitals; phi and its energy derivative for the LMTO
// spheres).
struct ChiProjections {
    int nlm = 0, natom = 0, norbs = 1, nstates = 0, nrho = 1;
    std::vector<cplx> zk, zkq;
    std::size_t index(int lm, int atom, int spinor, int j, int rho = 1) const {
        return static_cast<std::size_t>(
            (lm - 1) + nlm * ((atom - 1) + natom * ((spinor - 1) + norbs * ((j - 1) + nstates * (rho - 1)))));
    }
};

// The radial functions (rho, rho') of radial pair p: 1 (1, 1), 2 (2, 1),
// 3 (1, 2), 4 (2, 2).
std::pair<int, int> chi_radial_pair(int p);

// What FTBVEC carries the stored states with: per operation (from 1) the
// atom each atom goes to, the lattice translation (units a) between the
// rotated atom and that image, which enters the Bloch phases, the
// l-blocked rotation of the harmonics (block of l after l(2l-1)(2l+1)/3
// elements, first index fastest) and the 2 x 2 spin rotation (column-major).
struct ChiOperation {
    std::vector<int> atom;
    std::vector<Vec3> image;
    std::vector<cplx> rotation;
    std::array<cplx, 4> spin{cplx(1.0), cplx(0.0), cplx(0.0), cplx(1.0)};
};

// The eigenvector steps' common part: the projections of every state of
// the stored point (buffer pk) and of its stored k+q partner (pq) on the
// channels (lm, atom, spinor slot, rho), as each step gathers them, carried
// by the two operations into ZK and ZKQ: the harmonics rotated within each
// l, the spinor by the spin rotation, every atom taking its image's values
// with the Bloch phase exp(2 pi i k . t) of the image's lattice shift t.
// Channels outside the basis stay zero.
struct ChiStateBuffers {
    int nlm = 0, natom = 0, slots = 1;
    std::vector<cplx> pk, pq;
    std::size_t index(int lm, int atom, int slot, int rho) const {
        return static_cast<std::size_t>((lm - 1) + nlm * ((atom - 1) + natom * ((slot - 1) + slots * (rho - 1))));
    }
};
// Fills the buffers (cleared before each call) for spin s and band b.
using ChiGather = std::function<void(int s, int b, ChiStateBuffers& buffers)>;
struct ChiCarry {
    const tbmodel::ModelBasis* basis = nullptr;
    int nspin = 1, norbs = 1, nbnd = 0, nrho = 1;
    Vec3 k{}, kq{};  // the stored point and its partner, units 2 pi / a
    const ChiOperation* op_k = nullptr;
    const ChiOperation* op_kq = nullptr;
};
ChiProjections carry_states(const ChiCarry& c, const ChiGather& gather);
// The points and operations of (ik, class j): the class's representative
// operation carries ik, the partner kk (returned) its own.
ChiCarry chi_carry(const kmesh::QTables& t, const std::vector<ChiOperation>& ops, const std::vector<Vec3>& kpoints,
                   int ik, int j, int& kk);

// FTBVEC(ik, j): the states of irreducible point ik carried by the class's
// representative operation, and their k+q partners.
ChiProjections FTBVEC(const TbBandPass& pass, const kmesh::QTables& t, const std::vector<ChiOperation>& ops, int ik,
                      int j);

struct ChiSumInput {
    const ChiBands* bands = nullptr;
    const ChiPairs* pairs = nullptr;
    ChiWindow window;
    double broad = 0.1;
    double omega = 0.0;
    double efermi = 0.0;  // the Fermi level the weights were made at
    int nbnd = 0;         // bands of the eigenvector step
};

// INTCHI_SETUP(iq, iw): a zero record for every channel pair of (iq, iw).
void INTCHI_SETUP(ChiRecords& rec, int nspin, int iq, int iw);

// INTCHI(ik, j, iq, iw): the contribution of (ik, class j) to the records
// of (iq, iw) that the spin rules allow.  Returns the number of weights
// repaired at a vanishing denominator (each reported on the listing).
int INTCHI(ChiRecords& rec, const ChiSumInput& in, const ChiWeights& w, const kmesh::QTables& t,
           const ChiProjections& z, int ik, int j, int iq, int iw);

}  // namespace devuzu6
