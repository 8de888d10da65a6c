#include "chiq/chi_jeyumat.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"

#include <string>

namespace chiq {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

int slot(int l, int m, int mp) { return l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l) + 1; }

// The spin-orbital Coulomb matrix of one shell in spherical harmonics, its
// pair indices and the spin label a pair index stores.
struct Shell {
    int l = 0, n = 1, N = 2;
    std::vector<double> V;  // (N^4), first index fastest
    const InvchiiInputs* in = nullptr;
    int atom = 1;

    Shell(const InvchiiInputs& inputs, const VertexShell& s) : l(s.l), n(2 * s.l + 1), N(4 * s.l + 2), in(&inputs), atom(s.atom) {
        std::vector<double> f(at(l + 1), 0.0), U;
        for (int k = 0; k <= l && at(k) < s.slater.size(); ++k) f[at(k)] = s.slater[at(k)];
        double uavg = 0.0, javg = 0.0;
        harmonics::HUB_UMATRIX(l, f, U, uavg, javg, *inputs.gaunt);
        harmonics::HUB_UMATREP(l, U, V, 2);
    }
    int i(int s, int m) const { return (s - 1) * n + (m + l); }
    double v(int p, int q, int r, int t) const { return V[at(p) + at(N) * (at(q) + at(N) * (at(r) + at(N) * at(t)))]; }
    int sp(int s) const { return in->nspin == 2 ? s : 1; }
    int pair(int m, int mp, int s, int spp) const {
        const int p = in->pairidx(slot(l, m, mp), atom, sp(s), sp(spp));
        if (p < 1 || p > in->npair)
            engine::stop_in("CHI_JEYUMAT", {"The pair index " + std::to_string(p) + " of shell (atom " + std::to_string(atom) +
                                                ", l = " + std::to_string(l) + ") lies outside 1.." +
                                                std::to_string(in->npair) + "."});
        return p;
    }
    // The shell's pair indices, each once, in the order s, m, s', m'.
    std::vector<int> pairs() const {
        std::vector<int> out;
        for (int s = 1; s <= in->nspin; ++s)
            for (int m = -l; m <= l; ++m)
                for (int spp = 1; spp <= in->nspin; ++spp)
                    for (int mp = -l; mp <= l; ++mp) out.push_back(pair(m, mp, s, spp));
        return out;
    }
    // T(a m1, b m2) = sum over e, f, m3, m4 of V(i(e m3), i(a m1), i(b m2), i(f m4)) x(e m3, f m4),
    // then written back through put in the order a, m1, b, m2.
    template <class Get, class Put>
    void apply(Get x, Put put) const {
        std::vector<cplx> X(at(N * N)), T(at(N * N), cplx(0.0));
        for (int e = 1; e <= 2; ++e)
            for (int m3 = -l; m3 <= l; ++m3)
                for (int f = 1; f <= 2; ++f)
                    for (int m4 = -l; m4 <= l; ++m4) X[at(i(e, m3) + N * i(f, m4))] = x(pair(m3, m4, e, f));
        for (int a = 1; a <= 2; ++a)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int b = 1; b <= 2; ++b)
                    for (int m2 = -l; m2 <= l; ++m2) {
                        cplx t = 0.0;
                        const int ia = i(a, m1), ib = i(b, m2);
                        for (int f4 = 0; f4 < N; ++f4)
                            for (int e3 = 0; e3 < N; ++e3) {
                                const double w = v(e3, ia, ib, f4);
                                if (w != 0.0) t += w * X[at(e3 + N * f4)];
                            }
                        T[at(ia + N * ib)] = t;
                    }
        for (int a = 1; a <= 2; ++a)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int b = 1; b <= 2; ++b)
                    for (int m2 = -l; m2 <= l; ++m2) put(pair(m1, m2, a, b), T[at(i(a, m1) + N * i(b, m2))]);
    }
};

}  // namespace

void CHI_JEYUMAT(int mode, const InvchiiInputs& in, std::span<const cplx> chi0, std::span<cplx> wint) {
    if (mode != 1)
        engine::stop_in("CHI_JEYUMAT", {"Interaction mode " + std::to_string(mode) + " is not known (1: from the Slater integrals)."});
    const std::size_t np = at(in.npair);
    if (chi0.size() < np * np || wint.size() < np * np)
        engine::stop_in("CHI_JEYUMAT", {"The susceptibility matrices are smaller than " + std::to_string(in.npair) + " x " +
                                            std::to_string(in.npair) + "."});
    auto el = [np](int r, int c) { return at(r - 1) + np * at(c - 1); };
    std::vector<Shell> shells;
    for (const VertexShell& s : in.shells) shells.emplace_back(in, s);
    for (const Shell& A : shells)
        for (const Shell& B : shells) {
            // Rows: V_A chi0 on every column of B.
            for (int q2 : B.pairs())
                A.apply([&](int p) { return chi0[el(p, q2)]; }, [&](int p, cplx t) { wint[el(p, q2)] = t; });
            // Columns: the rows of A just formed, times V_B^T.
            for (int q1 : A.pairs())
                B.apply([&](int p) { return wint[el(q1, p)]; }, [&](int p, cplx t) { wint[el(q1, p)] = t; });
        }
}

}  // namespace chiq
