#pragma once
// The band sums of the phonon run at one k-point: the electron-phonon
// matrix-element products of the partly occupied bands, weighted with the
// k-point's tetrahedron weights, summed into the matrices that EPIFILE
// takes; and the check, at the end of a panel, that no sum became
// non-finite.

#include "lrt_chi/wgtfile.h"

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace responsesums {

using cplx = std::complex<double>;

// The displacements of the run: mask(m, atom) >= 1 marks a selected
// perturbation (m = -1..1, atom from 1).
struct Displacements {
    int natom = 0, nspin = 1;
    std::vector<int> mask;  // (m + 1) + 3 (atom - 1)
    bool selected(int m, int atom) const { return mask[static_cast<std::size_t>((m + 1) + 3 * (atom - 1))] >= 1; }
};

// First-order band matrices X(ib', ib, m, atom): ib' a state at k+q, ib one
// at k, n states each side.  Only the selected perturbations hold data.
struct FirstOrderMatrices {
    int n = 0, natom = 0;
    std::vector<cplx> delh, delo;
    void resize(int states, int atoms);
    std::size_t index(int ibp, int ib, int m, int atom) const {
        return static_cast<std::size_t>(ibp - 1) +
               static_cast<std::size_t>(n) * static_cast<std::size_t>((ib - 1) + n * ((m + 1) + 3 * (atom - 1)));
    }
};

// EPISUM(m1, a1, m2, a2, 0..nlmm) and EPITRN(m1, a1, m2, a2, i, j, k).
struct ElectronPhononSums {
    int natom = 0, nlmm = 0;
    std::vector<cplx> episum, epitrn;
    void resize(int atoms, int lwave);
    std::size_t block(int m1, int a1, int m2, int a2) const {
        return static_cast<std::size_t>((m1 + 1) + 3 * ((a1 - 1) + natom * ((m2 + 1) + 3 * (a2 - 1))));
    }
    std::size_t blocks() const { return static_cast<std::size_t>(9 * natom * natom); }
    cplx& sum(int m1, int a1, int m2, int a2, int j) { return episum[block(m1, a1, m2, a2) + blocks() * static_cast<std::size_t>(j)]; }
    cplx& trn(int m1, int a1, int m2, int a2, int i, int j, int k) {
        return epitrn[block(m1, a1, m2, a2) + blocks() * static_cast<std::size_t>((i - 1) + 3 * ((j - 1) + 3 * (k - 1)))];
    }
};

struct EpiBandInput {
    int mode = 5, ipan = 1;
    int nbemp = 1, nbfil = 0;      // partly occupied bands of panel 1
    std::span<const double> e_k;   // band energies at k, by state
    std::span<const double> weights;  // the k-point's WGTFILE record
    const lrt_chi::WeightRecordLayout* layout = nullptr;
    double omega = 0.0;            // Ry
};

// LRT_EPIBND: only in the epimat mode and on the first panel.  Pairs whose
// perturbations are not both selected (the first one, and the second one
// with its opposite component, which the product reads) add nothing: their
// band matrices hold no data of this k-point.
void LRT_EPIBND(const Displacements& d, const EpiBandInput& in, const FirstOrderMatrices& x, ElectronPhononSums& out);

// Second-order expectation values X(m1, a1, m2, a2, ib, c), c = 1..3, of
// the states at k (hk, ok) and at k+q (hkq, okq).  The sphere (c = 2) and
// interstitial (c = 3) terms are formed for the current displacement
// (m1, a1) and take its first-order potential: those terms' share of X is
// also held in dvhk, dvok, dvhkq, dvokq (same layout), since it belongs
// to the transposed element, the derivative of the states along (m1, a1)
// with the potential of (m2, a2).
struct SecondOrderTerms {
    int natom = 0, n = 0;
    std::vector<cplx> hk, ok, hkq, okq;
    std::vector<cplx> dvhk, dvok, dvhkq, dvokq;
    void resize(int atoms, int states);
    std::size_t index(int m1, int a1, int m2, int a2, int ib, int c) const {
        return static_cast<std::size_t>((m1 + 1) + 3 * ((a1 - 1) + natom * ((m2 + 1) + 3 * (a2 - 1)))) +
               static_cast<std::size_t>(9 * natom * natom) * static_cast<std::size_t>((ib - 1) + n * (c - 1));
    }
};

// DBAND of one panel: (m1, a1, m2, a2, c), c = 1..10.
struct DynamicalSums {
    int natom = 0;
    std::vector<cplx> v;
    void resize(int atoms) {
        natom = atoms;
        v.assign(static_cast<std::size_t>(90 * atoms * atoms), cplx());
    }
    cplx& at(int m1, int a1, int m2, int a2, int c) {
        return v[static_cast<std::size_t>((m1 + 1) + 3 * ((a1 - 1) + natom * ((m2 + 1) + 3 * (a2 - 1)))) +
                 static_cast<std::size_t>(9 * natom * natom) * static_cast<std::size_t>(c - 1)];
    }
};

struct DynBandInput {
    int mode = 4, ipan = 1;
    int nbemp = 1, nbfil = 0;      // of the panel
    int nbtot = 0, nbhb = 0;       // of the panel
    double poles = 0.0;            // broadening of the principal-value weights, Ry
    std::span<const double> e_k, e_kq;
    // The k-point's WGTFILE record (the first item alone after panel 1) and
    // the layout of panel 1's partly occupied states.
    std::span<const double> weights;
    const lrt_chi::WeightRecordLayout* layout = nullptr;
};

// DYNBND: only in the dynmat mode.  first: DELH, DELO of the first
// perturbation; second: DELH2 (delh), DELO2 (delo) and DELV2 of the second.
// A pair adds only when both perturbations, and the opposite component of
// the second that the products read, are selected.  Returns the number of
// weight warnings.
int DYNBND(const Displacements& d, const DynBandInput& in, const FirstOrderMatrices& first,
           const FirstOrderMatrices& second, std::span<const cplx> delv2, const SecondOrderTerms& d2,
           DynamicalSums& dband);

// At a panel's end: a non-finite value in `values` stops the step `step`,
// naming the array, before anything is written.
void stop_if_not_finite(std::span<const cplx> values, const std::string& array, const std::string& step, int ipan);

}  // namespace responsesums
