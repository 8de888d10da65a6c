#include "lmtopar/sigma_matrices.h"

#include "engine/run_stop.h"
#include "impurity/shell_frames.h"

#include <string>

namespace devuzu6 {

KPointMatrices SGMMAT(const LmtoSites& s, const KMatrixShape& shape, const std::vector<cplx>& hb, const std::vector<cplx>& sb,
                      double brd, const HubbardRecords& records, const StructureConstants& sscon, const OrbitalRow& row) {
    const impurity::AtomSlice none;
    const AtomTable unused = [&none](int) -> const impurity::AtomSlice& { return none; };
    KPointMatrices km = build_kpoint_matrices(shape, hb, sb, brd, {}, unused, unused);
    const int m = shape.order();
    const auto el = [m](int r, int c) { return static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(m) * (c - 1); };
    std::vector<std::vector<cplx>> t(static_cast<std::size_t>(s.natom));
    for (int o = 1; o <= s.norbs; ++o)
        for (int sigma = 1; sigma <= s.nspin; ++sigma) {
            const int sr = sigma, sc = o == 1 ? sigma : s.nspin + 1 - sigma;
            for (int k1 = 1; k1 <= s.nkap; ++k1)
                for (int k2 = 1; k2 <= s.nkap; ++k2)
                    for (int y = 1; y <= s.natom; ++y)
                        for (int l = 0; l <= s.lmaxb(y); ++l) {
                            if (!s.basis(l, y, k1)) continue;
                            for (int mm = -l; mm <= l; ++mm) {
                                const int lm = l * l + l + mm + 1, r = row(lm, y, k1, sr);
                                if (r < 1 || r > m)
                                    engine::stop_in("SGMMAT", {" Orbital " + std::to_string(lm) + " of atom " + std::to_string(y) +
                                                                   " has no row of the k-matrix."});
                                // The bra's tails contracted with the tail-tail
                                // block of every atom, once per row orbital.
                                for (int b = 1; b <= s.natom; ++b) {
                                    const HubbardBlocks& v = records.at(o, sigma, b, k1, k2);
                                    auto& tb = t[static_cast<std::size_t>(b - 1)];
                                    tb.assign(static_cast<std::size_t>(v.nt), cplx{});
                                    for (int i = 1; i <= v.nt; ++i) {
                                        cplx sum{};
                                        for (int j = 1; j <= v.nt; ++j) sum += v.TT(j, i) * std::conj(sscon(j, b, lm, y, k1));
                                        tb[static_cast<std::size_t>(i - 1)] = sum;
                                    }
                                }
                                const HubbardBlocks& vy = records.at(o, sigma, y, k1, k2);
                                for (int a = 1; a <= s.natom; ++a) {
                                    const HubbardBlocks& va = records.at(o, sigma, a, k1, k2);
                                    for (int lp = 0; lp <= s.lmaxb(a); ++lp) {
                                        if (!s.basis(lp, a, k2)) continue;
                                        for (int mp = -lp; mp <= lp; ++mp) {
                                            const int lmp = lp * lp + lp + mp + 1, c = row(lmp, a, k2, sc);
                                            if (c < 1 || c > m)
                                                engine::stop_in("SGMMAT", {" Orbital " + std::to_string(lmp) + " of atom " +
                                                                               std::to_string(a) + " has no row of the k-matrix."});
                                            cplx v = y == a ? vy.BB(lm, lmp) : cplx{};
                                            for (int j = 1; j <= va.nt; ++j) v -= std::conj(sscon(j, a, lm, y, k1)) * va.TB(j, lmp);
                                            for (int j = 1; j <= vy.nt; ++j) v -= vy.BT(lm, j) * sscon(j, y, lmp, a, k2);
                                            for (int b = 1; b <= s.natom; ++b) {
                                                const auto& tb = t[static_cast<std::size_t>(b - 1)];
                                                for (std::size_t i = 0; i < tb.size(); ++i)
                                                    v += tb[i] * sscon(static_cast<int>(i) + 1, b, lmp, a, k2);
                                            }
                                            km.k[el(r, c)] += v;
                                        }
                                    }
                                }
                            }
                        }
        }
    return km;
}

}  // namespace devuzu6
