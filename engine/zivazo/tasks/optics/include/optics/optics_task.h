#pragma once
// The data of one run of the optics task and the Brillouin-zone sums it
// accumulates: the interband tensor on the frequency mesh and the intraband
// (Drude) tensor (scheme "opt"), the Hall and spin-Hall tensors ("hal"), the
// Berry and spin-Berry curvature of every state at every k-point ("ber").
// Vector components are spherical, mu = -1, 0, +1 stored at mu + 1.

#include <array>
#include <complex>
#include <vector>

namespace optics {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr int SCHEME_OPTICS = 0;
inline constexpr int SCHEME_HALL = 1;
inline constexpr int SCHEME_BERRY = 2;

// The pair weights of the current k-point: W(n, m, i) for n a state of the
// bands 1..ittop (the occupied side), m a state of the bands itbot..nbnd
// (the empty side) and frequency i.  Pairs outside these sides have no
// weight and take no room.
class PairWeights {
public:
    void reset(int nspin, int nbnd, int itbot, int ittop, int nomg);
    // The bytes reset() takes for these counts.
    static double bytes(int nspin, int nbnd, int itbot, int ittop, int nomg);
    void clear();
    bool holds(int n, int m) const { return n >= 1 && n <= nocc_ && m > mfirst_ - 1 && m < mfirst_ + nemp_; }
    double& operator()(int n, int m, int i) { return w_[index(n, m, i)]; }
    double operator()(int n, int m, int i) const { return holds(n, m) ? w_[index(n, m, i)] : 0.0; }
    void scale(double f);
    int occupied() const { return nocc_; }
    int first_empty() const { return mfirst_; }
    int empty() const { return nemp_; }
    std::size_t size() const { return w_.size(); }

private:
    std::size_t index(int n, int m, int i) const {
        return static_cast<std::size_t>(n - 1) +
               static_cast<std::size_t>(nocc_) * (static_cast<std::size_t>(m - mfirst_) + static_cast<std::size_t>(nemp_) * static_cast<std::size_t>(i));
    }
    int nocc_ = 0, mfirst_ = 1, nemp_ = 0;
    std::vector<double> w_;
};

struct OpticsTask {
    bool requested = false;  // the OPT task switch
    int scheme = SCHEME_OPTICS;
    int nomg = 0;
    std::vector<double> omg;  // 0..nomg (Ry)
    int method = 4;           // 1, 2 LMTO; 4 tight binding
    int nspin = 1, norbs = 1;
    int nbnd = 0;             // bands per spin of the valence panel
    int nxtra = 0;            // extra states of a k-point's records
    int nkpt = 0;
    // The band pass's selection: the lowest band with empty and the highest
    // band with occupied states.
    int itbot = 1, ittop = 0;
    double chempot = 0.0;
    double cellvol = 1.0;     // bohr^3

    int ndimf() const { return nspin * nbnd; }
    // The states of a k-point's records: every sum runs over the first
    // ndimf of them.
    int ndimb() const { return nspin * (nbnd + nxtra); }

    std::array<cplx, 9> drude{}, hall{};
    std::array<cplx, 27> spinhall{};  // (current, field, spin)
    std::vector<cplx> inter;          // (frequency, mu, nu)
    PairWeights pairwgt;
    std::vector<cplx> velmat;         // (n, m, mu), ndimb x ndimb x 3
    std::vector<cplx> spincur;        // (n, m, mu, lambda)
    std::vector<cplx> berry;          // (mu, nu, state, k)
    std::vector<cplx> spinberry;      // (mu, nu, lambda, state, k)

    cplx& V(int n, int m, int mu) { return velmat[vindex(n, m) + vsize() * static_cast<std::size_t>(mu + 1)]; }
    cplx V(int n, int m, int mu) const { return velmat[vindex(n, m) + vsize() * static_cast<std::size_t>(mu + 1)]; }
    cplx& J(int n, int m, int mu, int lam) {
        return spincur[vindex(n, m) + vsize() * static_cast<std::size_t>((mu + 1) + 3 * (lam + 1))];
    }
    cplx J(int n, int m, int mu, int lam) const {
        return spincur[vindex(n, m) + vsize() * static_cast<std::size_t>((mu + 1) + 3 * (lam + 1))];
    }
    cplx& I(int i, int mu, int nu) { return inter[static_cast<std::size_t>(i) + static_cast<std::size_t>(nomg + 1) * static_cast<std::size_t>((mu + 1) + 3 * (nu + 1))]; }
    cplx I(int i, int mu, int nu) const { return inter[static_cast<std::size_t>(i) + static_cast<std::size_t>(nomg + 1) * static_cast<std::size_t>((mu + 1) + 3 * (nu + 1))]; }
    cplx B(int mu, int nu, int n, int k) const {
        return berry[static_cast<std::size_t>((mu + 1) + 3 * (nu + 1)) +
                     9 * (static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(ndimf()) * static_cast<std::size_t>(k - 1))];
    }
    cplx SB(int mu, int nu, int lam, int n, int k) const {
        return spinberry[static_cast<std::size_t>((mu + 1) + 3 * (nu + 1) + 9 * (lam + 1)) +
                         27 * (static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(ndimf()) * static_cast<std::size_t>(k - 1))];
    }
    cplx& B(int mu, int nu, int n, int k) {
        return berry[static_cast<std::size_t>((mu + 1) + 3 * (nu + 1)) +
                     9 * (static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(ndimf()) * static_cast<std::size_t>(k - 1))];
    }
    cplx& SB(int mu, int nu, int lam, int n, int k) {
        return spinberry[static_cast<std::size_t>((mu + 1) + 3 * (nu + 1) + 9 * (lam + 1)) +
                         27 * (static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(ndimf()) * static_cast<std::size_t>(k - 1))];
    }
    std::size_t vsize() const { return static_cast<std::size_t>(ndimb()) * static_cast<std::size_t>(ndimb()); }
    std::size_t vindex(int n, int m) const {
        return static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(ndimb()) * static_cast<std::size_t>(m - 1);
    }
};

// A 3 x 3 spherical tensor (mu, nu) at (mu + 1) + 3 (nu + 1).
inline std::size_t t2(int mu, int nu) { return static_cast<std::size_t>((mu + 1) + 3 * (nu + 1)); }
inline std::size_t t3(int mu, int nu, int lam) { return static_cast<std::size_t>((mu + 1) + 3 * (nu + 1) + 9 * (lam + 1)); }

// The point group of the sums: per operation the l = 1 block D(a, j)
// (spherical components, at (a + 1) + 3 (j + 1)) and the operation's
// inverse (its place in the list, from 0).
struct PointGroup {
    std::vector<std::array<cplx, 9>> d;
    std::vector<int> inverse;
};
// The inverses found from the blocks themselves (D^-1 = D^dagger).
PointGroup point_group(const std::vector<std::array<cplx, 9>>& blocks);

// OPT_ALLOCATE: "A" the arrays of the scheme, "D" frees them; any other
// action does nothing.
void OPT_ALLOCATE(OpticsTask& task, char action);
// The bytes OPT_ALLOCATE(task, 'A') takes.
double allocation_bytes(const OpticsTask& task);
// OPT_CLRSUM: every sum set to zero.
void OPT_CLRSUM(OpticsTask& task);
// OPT_ADDKPT: the products of k-point ik (its band energies e(state) and the
// DOS weights w(state) of the band pass at the Fermi level).
void OPT_ADDKPT(OpticsTask& task, int ik, const std::vector<double>& e, const std::vector<double>& w);
// OPT_ENDSUM: the point-group average and the prefactors.
void OPT_ENDSUM(OpticsTask& task, const PointGroup& group);

}  // namespace optics
