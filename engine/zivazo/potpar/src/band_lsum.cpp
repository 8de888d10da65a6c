#include "potpar/band_lsum.h"

#include <vector>

namespace potpar {

void LIB_BANDLSUM(const OrbitalSetup& setup, const ParameterArrays& a, int ipan, int sigma, const StateCoefficients& c,
                  const std::function<void(int l, int sort, int k1, int k2, cplx w)>& put) {
    const int p = ipan - 1, s = sigma - 1;
    const int nk = setup.nkap.at(static_cast<std::size_t>(p));
    // Per sort: Σ over its atoms and m of conj(c1)·c2 for the four products
    // head-head, head-tail, tail-head and tail-tail, (l, k1, k2).
    std::vector<cplx> bb, bv, vb, vv;
    for (int t = 0; t < setup.nsort(); ++t) {
        const SortOrbitals& so = setup.sorts[static_cast<std::size_t>(t)];
        if (so.lmaxt < 0) continue;
        const std::size_t n = static_cast<std::size_t>(so.lmaxt + 1) * nk * nk;
        bb.assign(n, cplx{}), bv.assign(n, cplx{}), vb.assign(n, cplx{}), vv.assign(n, cplx{});
        const auto at = [&](int l, int k1, int k2) { return static_cast<std::size_t>(l + (so.lmaxt + 1) * (k1 + nk * k2)); };
        int atoms = 0;
        for (int atom = 0; atom < setup.natom(); ++atom) {
            if (setup.atom_sort[static_cast<std::size_t>(atom)] != t) continue;
            ++atoms;
            for (int l = 0; l <= so.lmaxt; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int lm = l * (l + 1) + m + 1;
                    for (int k1 = 0; k1 < nk; ++k1) {
                        const bool h1 = setup.is_basis(l, t, k1, p);
                        const cplx b1 = h1 ? std::conj(c.head(lm, atom + 1, k1 + 1)) : cplx{};
                        const cplx v1 = std::conj(c.tail(lm, atom + 1, k1 + 1));
                        for (int k2 = 0; k2 < nk; ++k2) {
                            const bool h2 = setup.is_basis(l, t, k2, p);
                            const cplx b2 = h2 ? c.head(lm, atom + 1, k2 + 1) : cplx{};
                            const cplx v2 = c.tail(lm, atom + 1, k2 + 1);
                            const std::size_t i = at(l, k1, k2);
                            bb[i] += b1 * b2, bv[i] += b1 * v2, vb[i] += v1 * b2, vv[i] += v1 * v2;
                        }
                    }
                }
        }
        if (atoms == 0) continue;
        // Inside the sphere the state is Σ heads − Σ one-centre tails, so the
        // cross terms enter with a minus sign.
        for (int l = 0; l <= so.lmaxt; ++l)
            for (int k1 = 0; k1 < nk; ++k1)
                for (int k2 = 0; k2 < nk; ++k2) {
                    const std::size_t i = at(l, k1, k2);
                    const bool h1 = setup.is_basis(l, t, k1, p), h2 = setup.is_basis(l, t, k2, p);
                    cplx w = a.SPJJ(k1, k2, l, t, p, s, 0) * vv[i];
                    if (h1 && h2) w += a.SPHH(k1, k2, l, t, p, s, 0) * bb[i];
                    if (h1) w -= a.SPHJ(k1, k2, l, t, p, s, 0) * bv[i];
                    if (h2) w -= a.SPJH(k1, k2, l, t, p, s, 0) * vb[i];
                    put(l, t + 1, k1 + 1, k2 + 1, w / static_cast<double>(atoms));
                }
    }
}

}  // namespace potpar
