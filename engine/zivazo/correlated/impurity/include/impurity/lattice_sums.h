#pragma once
// What the impurity side needs of the lattice side of the DMFT pass, and
// which the lattice side fills: the band window, the k-points and their
// weights, the per-band k-sum arrays and the projections of the band states
// on the correlated orbitals.  Band element e = nspin (b - 1) + s for band b
// and spin s, counted from 1; k-points from 1; frequency slots from 0.

#include <complex>
#include <cstddef>
#include <algorithm>
#include <functional>
#include <span>
#include <vector>

namespace impurity {

using cplx = std::complex<double>;

// (element, k, slot) complex, element fastest.
class BandSlots {
public:
    BandSlots() = default;
    BandSlots(int nel, int nk, int nslot)
        : nel_(nel), nk_(nk), a_(static_cast<std::size_t>(nel) * nk * static_cast<std::size_t>(nslot)) {}
    cplx& operator()(int e, int k, int i) { return a_[index(e, k, i)]; }
    const cplx& operator()(int e, int k, int i) const { return a_[index(e, k, i)]; }
    bool empty() const { return a_.empty(); }
    void fill(cplx v) { std::fill(a_.begin(), a_.end(), v); }

private:
    std::size_t index(int e, int k, int i) const {
        return static_cast<std::size_t>(e - 1) +
               static_cast<std::size_t>(nel_) * (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(nk_) * i);
    }
    int nel_ = 0, nk_ = 0;
    std::vector<cplx> a_;
};

// (element, k) of type T.
template <class T>
class BandTable {
public:
    BandTable() = default;
    BandTable(int nel, int nk, T v = T{}) : nel_(nel), a_(static_cast<std::size_t>(nel) * nk, v) {}
    T& operator()(int e, int k) { return a_[static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(nel_) * (k - 1)]; }
    const T& operator()(int e, int k) const {
        return a_[static_cast<std::size_t>(e - 1) + static_cast<std::size_t>(nel_) * (k - 1)];
    }
    bool empty() const { return a_.empty(); }
    std::span<const T> data() const { return a_; }
    void fill(T v) { std::fill(a_.begin(), a_.end(), v); }

private:
    int nel_ = 0;
    std::vector<T> a_;
};

// The two projection sets of one k-point and slot: P1 the right and P2 the
// left projections of the window's band elements on the correlated
// orbitals, each (orbital 1..ncorb, spin or spinor component 1..nspin,
// column c = nspin (n - low) + s), orbital fastest.
struct Projections {
    int ncorb = 0, nspin = 1, ncol = 0;
    std::vector<cplx> p1, p2;
    Projections() = default;
    Projections(int ncorb_, int nspin_, int ncol_)
        : ncorb(ncorb_), nspin(nspin_), ncol(ncol_),
          p1(static_cast<std::size_t>(ncorb_) * nspin_ * ncol_), p2(p1.size()) {}
    std::size_t index(int o, int s, int c) const {
        return static_cast<std::size_t>(o - 1) +
               static_cast<std::size_t>(ncorb) * (static_cast<std::size_t>(s - 1) + static_cast<std::size_t>(nspin) * (c - 1));
    }
    cplx right(int o, int s, int c) const { return p1[index(o, s, c)]; }
    cplx left(int o, int s, int c) const { return p2[index(o, s, c)]; }
};

struct LatticeSums {
    int nkpt = 0;                  // irreducible k-points
    std::vector<double> wkpt;      // their weights, k from 1 at [k - 1]
    int nbnd_total = 0;            // bands of the band pass
    int nbnd_extra = 0;            // extra band states after them
    int nbnd_low = 1, nbnd_top = 0;  // the DMFT band window
    int nbnd_window() const { return nbnd_top - nbnd_low + 1; }
    int nspin = 1, norbs = 1;
    int nslot = 0;                 // frequency slots 0..nfrq + 1
    BandSlots zbnd;                // complex band energies (element, k, slot)
    BandSlots zttr;                // tetrahedron-integrated resolvent weights
    BandSlots eband;               // the values whose occupation-weighted sum is the band energy
    BandTable<cplx> zttrs;         // frequency-summed companion of zttr
    BandTable<double> wocc;        // occupation weights
    BandTable<cplx> zbndwt;        // band-element weights
    BandTable<double> ebndv;       // real band energies of the band pass
    // wbnd(e, k, l, atom): weight of the element in the shell.
    std::function<double(int e, int k, int l, int atom)> wbnd;
    // The projection record of slot i and k-point k.
    std::function<Projections(int slot, int k)> projections;
};

}  // namespace impurity
