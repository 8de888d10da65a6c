#pragma once
// The structure constants of the current k-point and their derivatives with
// respect to the tail energy: SK(L, j, L', i, ie) couples orbital L of atom j
// (row) with orbital L' of atom i (column).  Rows of SK run to (lmaxt+2)²,
// rows of SKDOT to (lmaxb+2)² (one l further for the second gradients of
// the phonon pass); the column count is (lmaxb+1)², or (lmaxb+2)²
// for the optics callers.

#include <complex>
#include <cstddef>
#include <vector>

namespace potpar {

using cplx = std::complex<double>;

struct StructureConstants {
    int nrow_sk = 0;     // (LMAXTMAX+2)²
    int nrow_skdot = 0;  // (LMAXBMAX+2)², or (LMAXBMAX+3)²
    int ncol = 0;        // (LMAXBMAX+1)² or (LMAXBMAX+2)²
    int natom = 0;
    int nkap = 0;
    std::vector<cplx> SK, SKDOT;

    // `skdot_beyond`: the SKDOT rows reach lmaxb + skdot_beyond (2 for the
    // second gradients of the phonon pass).
    void allocate(int lmaxtmax, int lmaxbmax, int natoms, int nkapmax, bool optics_columns = false,
                  int skdot_beyond = 1) {
        nrow_sk = (lmaxtmax + 2) * (lmaxtmax + 2);
        nrow_skdot = (lmaxbmax + 1 + skdot_beyond) * (lmaxbmax + 1 + skdot_beyond);
        ncol = optics_columns ? (lmaxbmax + 2) * (lmaxbmax + 2) : (lmaxbmax + 1) * (lmaxbmax + 1);
        natom = natoms;
        nkap = nkapmax;
        SK.assign(static_cast<std::size_t>(nrow_sk) * natom * ncol * natom * nkap, cplx{});
        SKDOT.assign(static_cast<std::size_t>(nrow_skdot) * natom * ncol * natom * nkap, cplx{});
    }
    // The shape of `other`, every value zero.
    void zeros_like(const StructureConstants& other) {
        nrow_sk = other.nrow_sk;
        nrow_skdot = other.nrow_skdot;
        ncol = other.ncol;
        natom = other.natom;
        nkap = other.nkap;
        SK.assign(other.SK.size(), cplx{});
        SKDOT.assign(other.SKDOT.size(), cplx{});
    }
    // Orbital indices L from 0 (L = l(l+1)+m), atoms and tail energies from 0.
    cplx& sk(int L, int j, int Lp, int i, int ie) { return SK[at(nrow_sk, L, j, Lp, i, ie)]; }
    cplx& skdot(int L, int j, int Lp, int i, int ie) { return SKDOT[at(nrow_skdot, L, j, Lp, i, ie)]; }
    cplx sk(int L, int j, int Lp, int i, int ie) const { return SK[at(nrow_sk, L, j, Lp, i, ie)]; }
    cplx skdot(int L, int j, int Lp, int i, int ie) const { return SKDOT[at(nrow_skdot, L, j, Lp, i, ie)]; }
    // The rows L of one column, which are neighbours in memory.
    const cplx* sk_rows(int j, int Lp, int i, int ie) const { return SK.data() + at(nrow_sk, 0, j, Lp, i, ie); }
    const cplx* skdot_rows(int j, int Lp, int i, int ie) const { return SKDOT.data() + at(nrow_skdot, 0, j, Lp, i, ie); }

private:
    std::size_t at(int nrow, int L, int j, int Lp, int i, int ie) const {
        return static_cast<std::size_t>(L) +
               static_cast<std::size_t>(nrow) *
                   (static_cast<std::size_t>(j) +
                    static_cast<std::size_t>(natom) *
                        (static_cast<std::size_t>(Lp) +
                         static_cast<std::size_t>(ncol) *
                             (static_cast<std::size_t>(i) + static_cast<std::size_t>(natom) * static_cast<std::size_t>(ie))));
    }
};

}  // namespace potpar
