/*
 * Finds the plane waves that act as perturbing fields in the magnon response and works out which
 * of their polarization components crystal symmetry ties together. PLWPTB runs first and fills the
 * wave list, the image table and lrt.nptb; MAG_SYMPTB then reads all three to mark coupled pairs
 * in lrt.pair_table. It prints the table and stops the run when coupled pairs have different
 * iteration counts or the table is not symmetric. Both routines act only when pfield / 10 is zero.
 */
#include "supercond/magnon_perturbations.h"

#include "engine/run_stop.h"
#include "harmonics/basis_matrices.h"
#include "harmonics/lblock.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace supercond {

using kernels::format_F;
using lattice::operator-;

// The integer division lets pfield 0 to 9 through and turns back 11, for example, leaving t and
// lrt.nptb as they were. The input comes by value, so the two limits set here stay local to this
// call. Without a plane-wave input the still empty set is copied out below.
void PLWPTB(phonon_ptb::PlaneWaveCoordinatesInput in, LinearResponseSettings& lrt, MagnonPerturbations& t) {
    if (lrt.pfield / 10 != 0) return;
    in.lplz = lrt.ptbmax;
    in.nplzmem = lrt.iter.nptb;
    phonon_ptb::PolarizabilitySet set;
    if (in.pw != nullptr && in.pw->NPLW >= 0) {
        phonon_ptb::PlaneWaveSetTexts texts;
        texts.routine = "PLWPTB";
        texts.too_many = "<PLWPTB>: IPTB.GT.NPTBMEM";
        texts.set_name = "set of perturbation plane waves";
        texts.capacity_key = "indmax";
        texts.shell_key = "ptbmax";
        texts.heading = "Calculation of susceptibility, # of vectors:";
        texts.no_shell_no_wave = false;
        phonon_ptb::plane_wave_set(in, texts, set);
    }
    t.V = set.qgplz;
    t.P = set.iplz;
    t.nl = set.ngrpq;
    t.ROT = set.iplwr;
    lrt.nptb = set.nplz;
}

namespace {

// The (i, j) element of an operation's l = 1 block in the polarization basis.
cplx polarization_element(const std::array<cplx, 9>& d, const LinearResponseSettings& lrt, int i, int j) {
    const std::string basis{lrt.mylabel[0], lrt.mylabel[1], lrt.mylabel[2]};
    const auto k = static_cast<std::size_t>(harmonics::lblock_index(1, i, j));
    // Entry 0 of these arrays is padding: the nine values of d go to 1..9, which is the numbering
    // k uses.
    std::vector<cplx> m(10), c(10), p(10);
    for (std::size_t e = 0; e < 9; ++e) m[e + 1] = d[e];
    if (basis == "mnp") return m[k];
    if (basis != "xyz" && basis != "abc") engine::TERMINATE("<MAG_SYMPTB> :: Wrong POLTASK");
    // The "abc" case needs both steps in this order, since the second rotation starts from the
    // Cartesian matrix c that this one produces.
    harmonics::LIB_ROT3C1(m, c, 10);
    if (basis == "xyz") return c[k];
    // Matrix 8 of the basis set: the a, b, c vectors in Cartesian components.
    harmonics::LIB_ROT3C2(c, p, 10, lrt.basis[7]);
    return p[k];
}

std::string g_line(int n, const lattice::Vec3& g) {
    return " G" + kernels::format_I(n, 2) + "=(" + format_F(g[0], 12, 5) + "," + format_F(g[1], 12, 5) + "," +
           format_F(g[2], 12, 5) + ")";
}

}  // namespace

void MAG_SYMPTB(const lattice::Vec3& q, const MagnonPerturbations& t, const kmesh::GroupOps& little_group, int norbs,
                LinearResponseSettings& lrt) {
    if (lrt.pfield / 10 != 0) return;
    const LrtIterationTables& it = lrt.iter;
    const int nptb = lrt.nptb;
    const auto N = static_cast<std::size_t>(it.ncomp) * static_cast<std::size_t>(it.nptb);
    // The lookup below does no bounds check of its own, so the layout is proved here first. With
    // it.nptb = 3 there are N = 4 * 3 = 12 component-wave indexes and the table must hold 144
    // entries.
    if (it.mymin != -1 || it.ncomp != 4 || nptb > it.nptb || lrt.pair_table.size() != N * N)
        engine::stop_in("MAG_SYMPTB", {"The coupling table is not laid out for components -1..2 and " +
                                       std::to_string(nptb) + " perturbations."});
    auto cp = [&](int i, int n, int j, int m) -> double& { return lrt.pair_table[it.at(i, n) + N * it.at(j, m)]; };

    std::fill(lrt.pair_table.begin(), lrt.pair_table.end(), 0.0);
    // Component 2 couples between all waves without asking the group. The loops below touch only
    // -1..1, so its entries with those components stay zero.
    for (int n = 1; n <= nptb; ++n)
        for (int m = 1; m <= nptb; ++m) cp(2, n, 2, m) = 1.0;
    for (int n = 1; n <= nptb; ++n)
        for (int m = 1; m <= nptb; ++m)
            for (int k = 1; k <= t.nl; ++k) {
                // An entry is set as soon as one operation k carries wave n into wave m; further
                // operations can only add couplings, never clear them.
                if (t.rot(k, n) != m) continue;
                if (norbs == 1) {
                    // With norbs = 1 the operation moves the waves but leaves the components
                    // unmixed, so only equal components couple.
                    for (int i = -1; i <= 1; ++i) cp(i, n, i, m) = 1.0;
                } else if (norbs == 2) {
                    const auto& d = little_group.rotl1.at(static_cast<std::size_t>(k - 1));
                    // The entry records that a coupling exists, not its size. The 1e-10 threshold
                    // keeps rounding noise in a matrix element that should vanish from counting as
                    // a coupling.
                    for (int i = -1; i <= 1; ++i)
                        for (int j = -1; j <= 1; ++j)
                            if (std::abs(polarization_element(d, lrt, i, j)) > 1e-10) cp(i, n, j, m) = 1.0;
                }
            }

    engine::write_line(" Q-VECTOR: (" + format_F(q[0], 11, 4) + "," + format_F(q[1], 11, 4) + "," +
                       format_F(q[2], 11, 4) + ")");
    engine::write_line(" *** Indexes coupled by symmetry ----->>");
    for (int n = 1; n <= nptb; ++n)
        for (int m = 1; m <= nptb; ++m) {
            engine::write_line(g_line(n, t.V[static_cast<std::size_t>(n - 1)] - q));
            engine::write_line(g_line(m, t.V[static_cast<std::size_t>(m - 1)] - q));
            std::string head = " mu1/mu" + std::string(7, ' ');
            for (int j = -1; j <= 2; ++j) head += (j == -1 ? "" : std::string(9, ' ')) + lrt.label(j);
            engine::write_line(head);
            for (int i = -1; i <= 2; ++i) {
                std::string row = " " + std::string(4, ' ') + lrt.label(i);
                for (int j = -1; j <= 2; ++j) row += std::string("    |    ") + (std::abs(cp(i, n, j, m)) > 1e-6 ? 'Y' : 'N');
                engine::write_line(row);
            }
        }

    bool conflict = false;
    using kernels::list_directed_int;
    for (int n = 1; n <= nptb; ++n)
        for (int m = 1; m <= nptb; ++m)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j) {
                    // Coupled pairs must be iterated alike: if one has niter 30 and its partner 0,
                    // the run cannot go on. Component 2 is left out of this test.
                    if (std::abs(cp(i, n, j, m)) > 1e-6 && it.niter[it.at(i, n)] != it.niter[it.at(j, m)]) {
                        engine::write_line(" Indexes:" + list_directed_int(n) + list_directed_int(m) +
                                           " and polarzations:" + list_directed_int(i) + list_directed_int(j) +
                                           " are coupled by symmetry, specify another RUNTASK mode");
                        conflict = true;
                    }
                    // Exact comparison is sound here because the table holds nothing but 0.0 and
                    // 1.0.
                    if (cp(i, n, j, m) != cp(j, m, i, n)) {
                        engine::write_line(" Error in hermitianness, element " + list_directed_int(i) +
                                           list_directed_int(n) + list_directed_int(j) + list_directed_int(m));
                        conflict = true;
                    }
                }
    // The stop waits until the loops end, so that every conflict is listed first.
    if (conflict) engine::TERMINATE("stop in SYMPTB");
}

}  // namespace supercond
