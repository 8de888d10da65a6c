/*
 * Builds Coulomb interaction matrices of atomic shells from radial integrals and Gaunt
 * coefficients. HUB_UMATRIX fills the four-index matrix of one shell; HUB_UMATREP picks the basis
 * matrix for a harmonics representation and leaves the sums to HUB_UMATTRANS. HUB_UMATPOT makes
 * direct and exchange matrices between pairs of shells, and atom_coulomb prepares its input for a
 * whole atom from per-shell lists. Both builders also return averaged U and J, and both need a
 * Gaunt table that reaches their largest l.
 */
#include "harmonics/coulomb.h"

#include "harmonics/relharm.h"
#include "harmonics/side_matrices.h"

#include "engine/run_stop.h"

#include <cstdlib>
#include <stdexcept>

namespace harmonics {

namespace {

constexpr double kFourPi = 12.566370614359172;

// Position of (l, m) counted from 1 through all lower shells: l = 2 takes 5 to 9, as combined(2,
// -2) = 4 + 2 - 2 + 1 = 5.
int combined(int l, int m) { return l * l + l + m + 1; }

void require_gaunt(const GauntTable& g, int l) {
    if (g.lg < l) throw std::invalid_argument("Coulomb matrix: the Gaunt table does not cover the shell");
}

}  // namespace

// fsl[i] is the Slater integral of order k = 2i, so a d shell reads F0, F2 and F4 from three
// entries. For l < 0 the averages become zero and umat is left alone; otherwise umat is resized
// and overwritten.
void HUB_UMATRIX(int l, std::span<const double> fsl, std::vector<double>& umat, double& uavg, double& javg,
                 const GauntTable& gaunt) {
    if (l < 0) {
        uavg = javg = 0.0;
        return;
    }
    require_gaunt(gaunt, l);
    if (fsl.size() < static_cast<std::size_t>(l + 1)) throw std::invalid_argument("HUB_UMATRIX: too few Slater integrals");
    umat.assign(umat_size(l), 0.0);
    for (int m4 = -l; m4 <= l; ++m4)
        for (int m3 = -l; m3 <= l; ++m3)
            for (int m2 = -l; m2 <= l; ++m2)
                for (int m1 = -l; m1 <= l; ++m1) {
                    // Elements with m1 + m3 different from m2 + m4 vanish and keep the zero from
                    // assign.
                    if (m1 - m2 != m4 - m3) continue;
                    double sum = 0.0;
                    for (int i = 0; i <= l; ++i) {
                        // An order k below |m1 - m2| has no harmonic with that m: for m1 - m2 = 3
                        // the sum starts at i = 2, k = 4.
                        if (2 * i < std::abs(m1 - m2)) continue;
                        // 4i + 1 is 2k + 1 for k = 2i, while the Gaunt table is addressed by i =
                        // k/2.
                        sum += kFourPi / (4 * i + 1) * fsl[static_cast<std::size_t>(i)] *
                               gaunt(i, combined(l, m1), combined(l, m2)) * gaunt(i, combined(l, m4), combined(l, m3));
                    }
                    umat[umat_index(l, m1, m2, m3, m4)] = sum;
                }
    const double n = 2 * l + 1;
    double direct = 0.0, exchange = 0.0;
    for (int m = -l; m <= l; ++m)
        for (int mp = -l; mp <= l; ++mp) {
            direct += umat[umat_index(l, m, m, mp, mp)];
            exchange += umat[umat_index(l, m, mp, mp, m)];
        }
    // For l = 2, U is the mean over 25 pairs (m, mp). U - J divides by 2l(2l + 1) = 20 because the
    // five m = mp terms cancel between direct and exchange, both sums reading the same element
    // there. l = 0 would divide by zero, so J is set to 0.
    uavg = direct / (n * n);
    javg = l == 0 ? 0.0 : uavg - (direct - exchange) / (2.0 * l * n);
}

// Rows of udir and uexc are numbered by (l1, m1, m2), columns by (l2, m3, m4), with leading
// dimension nlb; rows past npair are not touched. fkg has k fastest, 2 lmax + 1 values for each
// pair of shells, and the averages have l1 fastest.
void HUB_UMATPOT(std::span<const double> fkg, std::span<double> udir, std::span<double> uexc, std::span<double> uavl,
                 std::span<double> javl, int lmax, int nlb, const GauntTable& gaunt) {
    if (lmax < 0) return;
    require_gaunt(gaunt, lmax);
    const int npair = lblock_length(lmax);
    const std::size_t ld = static_cast<std::size_t>(nlb);
    if (nlb < npair || udir.size() < ld * static_cast<std::size_t>(npair) || uexc.size() < ld * static_cast<std::size_t>(npair) ||
        uavl.size() < static_cast<std::size_t>((lmax + 1) * (lmax + 1)) || javl.size() < static_cast<std::size_t>((lmax + 1) * (lmax + 1)) ||
        fkg.size() < static_cast<std::size_t>((2 * lmax + 1) * (lmax + 1) * (lmax + 1)))
        throw std::invalid_argument("HUB_UMATPOT: arrays do not fit LMAX and NLB");
    auto F = [&](int k, int l1, int l2) { return fkg[static_cast<std::size_t>(k + (2 * lmax + 1) * (l1 + (lmax + 1) * l2))]; };
    auto at = [&](std::span<double> m, int i, int j) -> double& {  // 1-based pair numbers
        return m[static_cast<std::size_t>(i - 1) + ld * static_cast<std::size_t>(j - 1)];
    };
    auto pair = [](int l, int m, int mp) { return lblock_index(l, m, mp) + 1; };
    for (int l1 = 0; l1 <= lmax; ++l1)
        for (int l2 = 0; l2 <= lmax; ++l2)
            for (int m1 = -l1; m1 <= l1; ++m1)
                for (int m2 = -l1; m2 <= l1; ++m2)
                    for (int m3 = -l2; m3 <= l2; ++m3)
                        for (int m4 = -l2; m4 <= l2; ++m4) {
                            const int I = pair(l1, m1, m2), J = pair(l2, m3, m4);
                            double d = 0.0, x = 0.0;
                            // In the direct term each Gaunt factor couples a shell with itself, so
                            // k is even and ends at twice the smaller l: l1 = 1, l2 = 3 gives k =
                            // 0, 2.
                            if (m1 - m2 == m4 - m3)
                                for (int k = 0; k <= 2 * std::min(l1, l2); k += 2) {
                                    if (k < std::abs(m1 - m2)) continue;
                                    d += kFourPi / (2 * k + 1) * F(k, l1, l2) * gaunt(k / 2, combined(l1, m1), combined(l1, m2)) *
                                         gaunt(k / 2, combined(l2, m4), combined(l2, m3));
                                }
                            // Exchange couples l1 with l2, so k keeps the parity of l1 + l2 and
                            // can be odd. k/2 still numbers the orders without a clash: l1 = 1, l2
                            // = 2 has k = 1, 3 in slots 0, 1.
                            if (m1 - m4 == m2 - m3)
                                for (int k = std::abs(l1 - l2); k <= l1 + l2; k += 2) {
                                    if (k < std::abs(m1 - m4)) continue;
                                    x += kFourPi / (2 * k + 1) * F(k, l1, l2) * gaunt(k / 2, combined(l1, m1), combined(l2, m4)) *
                                         gaunt(k / 2, combined(l1, m2), combined(l2, m3));
                                }
                            at(udir, I, J) = d;
                            at(uexc, I, J) = x;
                        }
    for (int l1 = 0; l1 <= lmax; ++l1)
        for (int l2 = 0; l2 <= lmax; ++l2) {
            const double d1 = 2 * l1 + 1, d2 = 2 * l2 + 1;
            double direct = 0.0, exchange = 0.0;
            for (int m = -l1; m <= l1; ++m)
                for (int mp = -l2; mp <= l2; ++mp) {
                    // Both averages read the element with m1 = m2 = m and m3 = m4 = mp; in uexc
                    // that is the exchange between orbitals m and mp.
                    direct += at(udir, pair(l1, m, m), pair(l2, mp, mp));
                    exchange += at(uexc, pair(l1, m, m), pair(l2, mp, mp));
                }
            const std::size_t e = static_cast<std::size_t>(l1 + (lmax + 1) * l2);
            uavl[e] = direct / (d1 * d2);
            // the factor 1/(2 l1 (2 l2 + 1)) is not symmetric in l1, l2
            javl[e] = l1 == 0 ? 0.0 : uavl[e] - (direct - exchange) / (2.0 * l1 * d2);
        }
}

// trm(s, a) is stored by columns, s being the old spin-orbital and a the new one. The first two
// indices take conj(trm), the last two trm. For l = 2, n = 10 and wmat gets 10000 elements.
void HUB_UMATTRANS(int l, std::span<const double> umat, std::vector<double>& wmat, std::span<const cplx> trm) {
    if (l < 0) return;
    const int h = 2 * l + 1, n = 2 * h;
    const std::size_t N = static_cast<std::size_t>(n), N2 = N * N, N3 = N2 * N;
    if (umat.size() < umat_size(l) || trm.size() < N2) throw std::invalid_argument("HUB_UMATTRANS: arrays too small");
    // The spin-orbital matrix V(p,q,r,t): spins of p and r agree, and of q and t.
    std::vector<cplx> v(N3 * N, cplx(0.0));
    for (int t = 0; t < n; ++t)
        for (int r = 0; r < n; ++r)
            for (int q = 0; q < n; ++q)
                for (int p = 0; p < n; ++p) {
                    // A spin-orbital number p splits into spin p / h and m = p % h - l: for l = 2,
                    // p = 7 is the second spin with m = 0.
                    if (p / h != r / h || q / h != t / h) continue;
                    v[static_cast<std::size_t>(p) + N * q + N2 * r + N3 * t] =
                        umat[umat_index(l, p % h - l, q % h - l, r % h - l, t % h - l)];
                }
    auto T = [&](int s, int a) { return trm[static_cast<std::size_t>(s) + N * static_cast<std::size_t>(a)]; };
    // One index at a time: four steps of n^5 instead of one of n^8.
    std::vector<cplx> w(v.size());
    // Transforms one index of v. Each element is spread over the n new values of that index, base
    // being its position with the index set to zero. w has to start from zero because
    // contributions add up, and the swap hands the result to the next step as v.
    auto step = [&](int which, bool conjugate) {
        std::fill(w.begin(), w.end(), cplx(0.0));
        const std::size_t stride[4] = {1, N, N2, N3};
        const std::size_t st = stride[which];
        for (std::size_t idx = 0; idx < v.size(); ++idx) {
            const int old = static_cast<int>((idx / st) % N);
            const cplx val = v[idx];
            // Three quarters of v start as zero by the spin condition, so skipping them saves much
            // of the first step.
            if (val == cplx(0.0)) continue;
            const std::size_t base = idx - static_cast<std::size_t>(old) * st;
            for (int a = 0; a < n; ++a) {
                const cplx c = conjugate ? std::conj(T(old, a)) : T(old, a);
                w[base + static_cast<std::size_t>(a) * st] += c * val;
            }
        }
        std::swap(v, w);
    };
    step(0, true);
    step(1, true);
    step(2, false);
    step(3, false);
    wmat.resize(N3 * N);
    // wmat is real: the imaginary parts of the transformed matrix are dropped here.
    for (std::size_t i = 0; i < v.size(); ++i) wmat[i] = v[i].real();
}

void HUB_UMATREP(int l, std::span<const double> umat, std::vector<double>& wmat, int irep) {
    if (l < 0) return;
    if (irep < 1 || irep > 4) engine::TERMINATE("<HUB_UMATREP>:: Representation code must be 1 to 4");
    if (irep == REP_CUBIC && l > 3) engine::TERMINATE("<HUB_UMATREP>:: Cubic harmonics need L<=3");
    const int n = 2 * (2 * l + 1);
    // TRM(s, a) = <s|a> = T_k(a, s): the transpose of the representation's T_k.
    // detail::side_matrix(l, -k) is T_k^T (the rows-side matrix of -k).
    std::vector<cplx> trm;
    // The unit matrix leaves the orbitals as they are, so for the spherical code the result is
    // just the spin-doubled matrix.
    if (irep == REP_SPHERICAL) {
        trm.assign(static_cast<std::size_t>(n) * n, cplx(0.0));
        for (int i = 0; i < n; ++i) trm[static_cast<std::size_t>(i + n * i)] = 1.0;
    } else {
        trm = detail::side_matrix(l, -irep);
    }
    HUB_UMATTRANS(l, umat, wmat, trm);
}

// Only fkg(k, l, l) is filled, so pairs of different shells and shells above lmaxb get zero
// interaction. lmaxb must not exceed lmax, which sizes the l axes.
AtomCoulomb atom_coulomb(int lmax, int lmaxb, const std::function<const std::vector<double>&(int l)>& slater,
                         const GauntTable& gaunt) {
    AtomCoulomb w;
    w.lmax = lmax;
    w.nlb = lblock_length(lmax);
    const std::size_t nlb = static_cast<std::size_t>(w.nlb), nl = static_cast<std::size_t>(lmax + 1);
    w.udir.assign(nlb * nlb, 0.0);
    w.uexc.assign(nlb * nlb, 0.0);
    w.uavg.assign(nl * nl, 0.0);
    w.javg.assign(nl * nl, 0.0);
    // fkg(k, l, l) = F^k of shell l.
    std::vector<double> fkg(static_cast<std::size_t>(2 * lmax + 1) * nl * nl, 0.0);
    for (int l = 0; l <= lmaxb; ++l) {
        const std::vector<double>& f = slater(l);
        // The bound on 2i keeps a longer list from running into the next shell's slots: lmax = 2
        // takes i = 0 to 2, orders 0, 2 and 4.
        for (std::size_t i = 0; i < f.size() && 2 * i <= static_cast<std::size_t>(2 * lmax); ++i)
            fkg[2 * i + static_cast<std::size_t>(2 * lmax + 1) * (static_cast<std::size_t>(l) + nl * static_cast<std::size_t>(l))] = f[i];
    }
    HUB_UMATPOT(fkg, w.udir, w.uexc, w.uavg, w.javg, lmax, w.nlb, gaunt);
    return w;
}

}  // namespace harmonics
