/*
 * Sums the electron-phonon coupling of partly occupied bands and checks arrays for finite values.
 * LRT_EPIBND first turns the first-order matrices into couplings between the states of bands
 * nbemp..nbfil, then multiplies pairs of them by the k-point's weights and adds the products to
 * the harmonic and transport sums of ElectronPhononSums. Those arrays have to be sized beforehand,
 * with the harmonic count that the weight layout uses, and they accumulate from call to call.
 */
#include "responsesums/phonon_sums.h"

#include "engine/run_stop.h"

#include <cmath>

namespace responsesums {

void FirstOrderMatrices::resize(int states, int atoms) {
    n = states;
    natom = atoms;
    const auto size = static_cast<std::size_t>(states) * static_cast<std::size_t>(states) * 3u * static_cast<std::size_t>(atoms);
    delh.assign(size, cplx());
    delo.assign(size, cplx());
}

// natom is stored before blocks() is called, since that takes no argument to learn the new count
// from. The harmonic index runs 0..nlmm, hence nlmm + 1 values per block; the 27 are the 3 x 3 x 3
// transport components.
void ElectronPhononSums::resize(int atoms, int lwave) {
    natom = atoms;
    nlmm = lrt_chi::harmonic_products(lwave);
    episum.assign(blocks() * static_cast<std::size_t>(nlmm + 1), cplx());
    epitrn.assign(blocks() * 27u, cplx());
}

void LRT_EPIBND(const Displacements& d, const EpiBandInput& in, const FirstOrderMatrices& x, ElectronPhononSums& out) {
    if (in.mode != 5 || in.ipan != 1) return;
    if (in.omega < 0.0) engine::TERMINATE("<LRT_EPIBND> : Negative frequency not assumed !");
    const int ns = d.nspin;
    // With ns = 2 and bands 4..6 partly occupied, np = 2 * 3 = 6. A full gap (nbfil < nbemp) gives
    // 0, and the routine leaves without looking at the weight record.
    const int np = in.nbfil >= in.nbemp ? ns * (in.nbfil - in.nbemp + 1) : 0;
    if (np == 0) return;
    const auto& L = *in.layout;
    if (L.n != np || static_cast<std::int64_t>(in.weights.size()) < L.reals || L.q != out.nlmm)
        engine::stop_in("LRT_EPIBND", {"The weight record holds " + std::to_string(L.n) + " partly occupied states and " +
                                       std::to_string(L.q) + " harmonic channels; the run has " +
                                       std::to_string(np) + " and " + std::to_string(out.nlmm) + "."});
    if (static_cast<int>(in.e_k.size()) < ns * in.nbfil || x.n < ns * in.nbfil)
        engine::stop_in("LRT_EPIBND", {"The band energies or band matrices end below state " + std::to_string(ns * in.nbfil) + "."});
    // GEPI(p', p, m, a): p' the state at k+q, p the one at k.
    auto partial = [&](int s, int b) { return s + ns * (b - in.nbemp); };
    // partial() counts from band nbemp and addresses gepi and the weights; state() counts from
    // band 1 and addresses energies and matrices. For ns = 2 and nbemp = 4, spin 1 of band 4 is 1
    // in the first and 7 in the second.
    auto state = [&](int s, int b) { return s + ns * (b - 1); };
    std::vector<cplx> gepi(static_cast<std::size_t>(np * np * 3 * d.natom));
    auto g = [&](int pp, int p, int m, int a) -> cplx& {
        return gepi[static_cast<std::size_t>((pp - 1) + np * ((p - 1) + np * ((m + 1) + 3 * (a - 1))))];
    };
    for (int s = 1; s <= ns; ++s)
        for (int b = in.nbemp; b <= in.nbfil; ++b)
            for (int sp = 1; sp <= ns; ++sp)
                for (int bp = in.nbemp; bp <= in.nbfil; ++bp)
                    for (int a = 1; a <= d.natom; ++a)
                        for (int m = -1; m <= 1; ++m) {
                            const int N = state(s, b), B = state(sp, bp);
                            // The overlap change is taken at the energy of the k state alone, so
                            // no k + q energies are needed, unlike the mean energy in DYNBND.
                            const auto i = x.index(B, N, m, a);
                            g(partial(sp, bp), partial(s, b), m, a) =
                                x.delh[i] - in.e_k[static_cast<std::size_t>(N - 1)] * x.delo[i];
                        }
    // A frequency up to 1e-10 counts as static: weight kind 3 is used with factor 1, which avoids
    // dividing by zero. Above it, kind 1 is divided by omega, so 0.02 gives a factor of 50.
    const bool still = in.omega <= 1e-10;
    const int kind = still ? 3 : 1;
    const double f = still ? 1.0 : 1.0 / in.omega;
    auto w = [&](std::int64_t at) { return in.weights[static_cast<std::size_t>(at)]; };
    for (int a1 = 1; a1 <= d.natom; ++a1)
        for (int a2 = 1; a2 <= d.natom; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2) {
                    if (!d.selected(m1, a1) || !d.selected(m2, a2) || !d.selected(-m2, a2)) continue;
                    const double sigma = (m2 % 2 == 0) ? 1.0 : -1.0;
                    for (int p = 1; p <= np; ++p)
                        for (int pp = 1; pp <= np; ++pp) {
                            const cplx P = sigma * g(pp, p, m1, a1) * std::conj(g(pp, p, -m2, a2));
                            for (int j = 0; j <= out.nlmm; ++j) out.sum(m1, a1, m2, a2, j) += f * w(L.h4(p, pp, kind, j)) * P;
                            // The transport sums take their own weights and are not scaled by f.
                            for (int i = 1; i <= 3; ++i)
                                for (int j = 1; j <= 3; ++j)
                                    for (int k = 1; k <= 3; ++k) out.trn(m1, a1, m2, a2, i, j, k) += w(L.v(p, pp, i, j, k)) * P;
                        }
                }
}

// Stops at the first element whose real or imaginary part is infinite or NaN, and reports its
// position counted from 1. An empty span passes.
void stop_if_not_finite(std::span<const cplx> values, const std::string& array, const std::string& step, int ipan) {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i].real()) || !std::isfinite(values[i].imag()))
            engine::stop_in(step, {array + " is not finite at the end of energy panel " + std::to_string(ipan) +
                                   " (element " + std::to_string(i + 1) + "); nothing is written."},
                            "<" + step + ">: " + array + " is not finite");
}

}  // namespace responsesums
