#pragma once
// BANDENER: the band energy of an iteration from the band pass's sums, and
// the occupations, first energy moments and Fermi-level densities of states
// folded from pairs of tail-energy slots onto the radial basis functions.

#include <complex>
#include <iosfwd>
#include <string>
#include <vector>

namespace bandmode {

using cplx = std::complex<double>;

// A dense array over several 0-based indices, first index fastest.
class Table {
public:
    Table() = default;
    explicit Table(std::vector<int> extents);
    cplx& at(std::initializer_list<int> index);
    cplx at(std::initializer_list<int> index) const;
    const std::vector<int>& extents() const { return extents_; }

private:
    std::size_t offset(std::initializer_list<int> index) const;
    std::vector<int> extents_;
    std::vector<cplx> values_;
};

// The counts and the LMTO basis description the fold needs (sorts, panels,
// slots and functions from 0; l from 0).
struct BasisDescription {
    int nsort = 0, nspin = 1, npanel = 0, nslot = 0, lmax = 0;
    std::vector<int> lmaxt, lmaxb;                 // per sort
    std::vector<std::string> sort_names;           // 10 characters each
    std::vector<int> slots;                        // t(P): tail-energy slots of panel P
    // nfun(l, s, P) radial functions; fun(l, J, s, P) the function (from 1)
    // to which slot J belongs.
    std::vector<std::vector<std::vector<int>>> nfun;               // [P][s][l]
    std::vector<std::vector<std::vector<std::vector<int>>>> fun;   // [P][s][l][J]
    // First panel: the Enu choice code (0..3) and the energy per spin of each
    // slot, and the real whose truncation plus l + 1 is the principal number.
    std::vector<std::vector<std::vector<int>>> enu_code;                 // [s][l][J]
    std::vector<std::vector<std::vector<std::vector<double>>>> enu;      // [s][l][J][spin]
    std::vector<std::vector<std::vector<double>>> principal;             // [s][l][J]
    // The iteration whose band sums these are (0: none).
    int iteration = 0;
};

// What the band pass accumulated: PANELSUM (P, q, spin), PAIRMOM (l, s, J,
// M, P, spin, k) and PAIRDOS (l, s, J, M, P, spin).
struct PairSums {
    Table panelsum, pairmom, pairdos;
};

// ORBOCC, ORBMOM1, ORBDOS: (l, s, n, P, spin, class), class 0 the channel
// total, 1 the diagonal part of function n, 2 its cross part.
struct OrbitalClasses {
    Table occ, mom1, dos;
};

// Folds the sums into `classes` (sized on first use), prints the occupation
// tables on `log` (and a basis error on standard output), and returns the
// band energy: the spin-weighted sum of the panels' band-energy sums.
double BANDENER(const PairSums& sums, const BasisDescription& basis, OrbitalClasses& classes, std::ostream& log);

}  // namespace bandmode
