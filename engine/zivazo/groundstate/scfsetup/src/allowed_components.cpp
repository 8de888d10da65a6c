/*
 * Finds, for each atom, which (l, m) components of the density the operations that keep the atom
 * in place allow, and numbers them. A first pass over atoms, spin pairs and operations sums three
 * test quantities and sets flags in LMSYM. A second pass turns the flags into running numbers in
 * LMIND, counts them per atom and prints the list. Both passes address the tables with nlmtv
 * entries per atom, so the stride must stay the same in both. The group must be complete
 * beforehand: atom images, spin matrices and rotation data up to the largest l in use.
 */
#include "scfsetup/allowed_components.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/ylm.h"
#include "kernels/fortran_format.h"
#include "kernels/specfun.h"

#include <algorithm>
#include <cmath>

namespace scfsetup {
namespace {

using cplx = std::complex<double>;
constexpr double TEST_LENGTH = 0.37416573867739417;  // |(0.1, 0.2, 0.3)|

}  // namespace

AllowedComponents MAKESYM(const ComponentInput& in, const GroupSetup& g) {
    const int natom = static_cast<int>(in.is.size());
    AllowedComponents out;
    int lmax_all = -1;
    for (int l : in.lmaxv) lmax_all = std::max(lmax_all, l);
    if (lmax_all > g.rot.lrotg)
        engine::stop_in("MAKESYM", {"Rotation data reach l = " + std::to_string(g.rot.lrotg) + " but the density needs l = " +
                                    std::to_string(lmax_all) + "."});
    // The stride comes from the largest l of all sorts, so an atom with a smaller lmax leaves the
    // tail of its column at 0. If no sort has an l of 0 or more, lmax_all stays -1 and the stride
    // is 0.
    out.nlmtv = (lmax_all + 1) * (lmax_all + 1);
    const auto rows = static_cast<std::size_t>(out.nlmtv) * static_cast<std::size_t>(natom);
    out.LMSYM.assign(rows, 0);
    out.LMIND.assign(rows, 0);
    out.NLMC_AT.assign(static_cast<std::size_t>(natom), 0);
    engine::write_line(" Start finding LM expansions for rho(r):");
    engine::write_line("");

    const int nspin = in.nspin, norbs = in.norbs;
    // Turns a block and a spin into the two spin indices of a density component. With nspin = 2,
    // block 1 gives (1,1) and (2,2), block 2 gives (1,2) and (2,1).
    auto pair = [&](int b, int s) { return std::pair<int, int>{s, b == 1 ? s : nspin + 1 - s}; };
    std::vector<cplx> ylm(static_cast<std::size_t>(std::max(out.nlmtv, 1)));
    for (int a = 0; a < natom; ++a) {
        const int lmax = in.lmaxv[static_cast<std::size_t>(in.is[static_cast<std::size_t>(a)] - 1)];
        if (lmax < 0) continue;
        const auto nlm = static_cast<std::size_t>((lmax + 1) * (lmax + 1));
        for (int b1 = 1; b1 <= norbs; ++b1)
            for (int s1 = 1; s1 <= nspin; ++s1)
                for (int b2 = 1; b2 <= norbs; ++b2)
                    for (int s2 = 1; s2 <= nspin; ++s2) {
                        // With a single block only the diagonal spin pairs count, so each spin is
                        // tested against itself.
                        if (norbs == 1 && s2 != s1) continue;
                        const auto [i1, j1] = pair(b1, s1);
                        const auto [i2, j2] = pair(b2, s2);
                        std::vector<cplx> s1sum(nlm), s2sum(nlm), s3sum(nlm);
                        for (int e = 1; e <= g.group.NGRP; ++e) {
                            // Only operations that map the atom onto itself restrict its
                            // expansion; the others relate it to a different atom.
                            if (g.group.ipatom(a + 1, e) != a + 1) continue;
                            const int h = g.group.irgrp(e);
                            const auto u = g.rot.u(h);
                            double x = 0, y = 0, z = 0;
                            // The subspan skips the single l = 0 element and passes the nine
                            // elements of the l = 1 block, which turn the test vector.
                            kernels::LIB_ROTVEC(0.1, 0.2, 0.3, x, y, z, u.subspan(1, 9), 2);
                            // A rotation keeps the length, so dividing by TEST_LENGTH gives the
                            // unit vector that the harmonics need.
                            harmonics::LIB_YLM(x / TEST_LENGTH, y / TEST_LENGTH, z / TEST_LENGTH, lmax, ylm);
                            // Weight with which this operation carries spin pair (i2, j2) into
                            // (i1, j1).
                            const cplx c = std::conj(g.group.uspingrp(i1, i2, e)) * g.group.uspingrp(j1, j2, e);
                            for (int l = 0; l <= lmax; ++l)
                                for (int m = -l; m <= l; ++m) {
                                    const auto lm = static_cast<std::size_t>(l * l + l + m);
                                    cplx col{}, row{};
                                    for (int k = -l; k <= l; ++k) {
                                        // Sums column m and row m of the rotation block of this l,
                                        // which gives two tests that do not depend on the chosen
                                        // direction.
                                        col += u[static_cast<std::size_t>(harmonics::lblock_index(l, k, m))];
                                        row += u[static_cast<std::size_t>(harmonics::lblock_index(l, m, k))];
                                    }
                                    s1sum[lm] += c * ylm[lm];
                                    s2sum[lm] += c * col;
                                    s3sum[lm] += c * row;
                                }
                        }
                        // One sum above the threshold is enough, since a single test can cancel by
                        // accident for an allowed component. The flag is never cleared, so a
                        // component allowed for one spin pair is kept for all of them.
                        for (std::size_t lm = 0; lm < nlm; ++lm)
                            if (std::abs(s1sum[lm]) > 1e-8 || std::abs(s2sum[lm]) > 1e-8 || std::abs(s3sum[lm]) > 1e-8)
                                out.LMSYM[lm + static_cast<std::size_t>(out.nlmtv * a)] = 1;
                    }
    }

    for (int a = 0; a < natom; ++a) {
        const int sort = in.is[static_cast<std::size_t>(a)] - 1;
        const int lmax = in.lmaxv[static_cast<std::size_t>(sort)];
        const auto& t = in.tau[static_cast<std::size_t>(a)];
        engine::write_line(" Position : (" + kernels::format_G(t[0], 12, 5) + "," + kernels::format_G(t[1], 12, 5) + "," +
                           kernels::format_G(t[2], 12, 5) + ") " + kernels::format_A(in.name[static_cast<std::size_t>(sort)], 10));
        engine::write_line(" LMTO-basis set is expanded in spherical harmonics up to Lmax=" +
                           kernels::format_I(in.lmaxt[static_cast<std::size_t>(sort)], 2));
        engine::write_line(" Charge density is expanded in spherical harmonics up to Lmax=" + kernels::format_I(lmax, 2));
        engine::write_line(" Non-zero elements allowed by symmetry are the following:");
        std::vector<std::vector<int>> ms(static_cast<std::size_t>(std::max(lmax + 1, 0)));
        int count = 0;
        for (int l = 0; l <= lmax; ++l)
            for (int m = -l; m <= l; ++m) {
                const auto k = static_cast<std::size_t>(l * l + l + m + out.nlmtv * a);
                if (out.LMSYM[k]) {
                    // Numbers start at 1 and rise with l, then m; 0 keeps meaning not allowed. If
                    // only (0,0) and (2,0) are allowed, offsets 0 and 6 of the atom get the
                    // numbers 1 and 2.
                    out.LMIND[k] = ++count;
                    ms[static_cast<std::size_t>(l)].push_back(m);
                }
            }
        out.NLMC_AT[static_cast<std::size_t>(a)] = count;
        int widest = 0;
        // Rows above l = 8 print only their count, so they do not affect the alignment.
        for (int l = 0; l <= std::min(lmax, 8); ++l) widest = std::max(widest, static_cast<int>(ms[static_cast<std::size_t>(l)].size()));
        for (int l = 0; l <= lmax; ++l) {
            const auto& list = ms[static_cast<std::size_t>(l)];
            const int n = static_cast<int>(list.size());
            if (n == 0) continue;
            if (l > 8) {
                engine::write_line(" l=" + kernels::format_I(l, 2) + " ; m= " + kernels::format_I(n, 2) + " elements");
                continue;
            }
            // Each entry takes four characters, so two blanks per missing entry centre the shorter
            // rows under the widest. With widest = 5, a row of one entry gets 9 blanks and the
            // full row gets 1.
            const int p = std::clamp(2 * widest - 2 * n + 1, 1, 40);
            std::string line = " l=" + kernels::format_I(l, 2) + " ; m=" + std::string(static_cast<std::size_t>(p), ' ');
            for (int i = 0; i < n; ++i) {
                if (i > 0 && i % 17 == 0) {
                    engine::write_line(line);
                    line.clear();
                }
                line += " " + kernels::format_I(list[static_cast<std::size_t>(i)], 3);
            }
            engine::write_line(line);
        }
        engine::write_line(" Total # of non-zero components found " + kernels::format_I(count, 3));
        engine::write_line("");
        // The largest count over the atoms, so an array dimensioned with it has room for every
        // atom.
        out.NLMC = std::max(out.NLMC, count);
    }
    return out;
}

}  // namespace scfsetup
