/*
 * Adds up the Madelung sums of the atomic-sphere method, which give each atom, spin and allowed
 * component its values in qlm. A closure fetches the structure record of an atom pair; the main
 * routine turns the density at the sphere boundary into moments of the shell between SMT and SASA,
 * then sums over the pairs. Slot 0 of qlm gathers what the sphere moments give, slot 1 what the
 * shells give. The sphere moments in qmom_mt are only read, so they must be filled before the
 * call.
 */
#include "density/asa_madelung.h"

#include "engine/run_stop.h"

#include <cmath>
#include <string>

namespace density {

std::function<std::vector<cplx>(int, int)> madelung_pair_records(lattice::MadelungReader& reader,
                                                                 const lattice::LatticeLists& lists,
                                                                 const std::string& path) {
    // The closure holds references to the reader and the lists but its own copy of the path, so
    // those two objects must outlive it. Atoms count from 0 here and from 1 in the messages.
    return [&reader, &lists, path](int i, int j) {
        if (i < 0 || j < 0 || i >= lists.natom || j >= lists.natom)
            engine::stop_in("POT_ASAMADEL", {"Madelung file " + path, "has no record for the atoms " + std::to_string(i + 1) +
                                                                      " and " + std::to_string(j + 1) + "."});
        try {
            return reader.read(lists.idvec(i, j));
        } catch (const lattice::CacheFileError& e) {
            engine::stop_in("POT_ASAMADEL", {"Madelung file " + path, std::string(e.what()) + "."});
        }
    };
}

void POT_ASAMADEL(const AsaInputs& in, const DensityArrays& d, Moments& m) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const SiteComponents& comps = *in.comps;
    auto sort_value = [&](const std::vector<double>& v, int a) { return v[static_cast<std::size_t>(lay.sort_of(a))]; };

    // Shell moments, radial functions held at their boundary values.
    std::vector<cplx> qshell(static_cast<std::size_t>(comps.NLMC * lay.NATOM * lay.NSPIN));
    auto shell = [&](int c, int a, int s) -> cplx& { return qshell[static_cast<std::size_t>(c + comps.NLMC * (a + lay.NATOM * s))]; };
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int a = 0; a < lay.NATOM; ++a) {
            const double S = sort_value(in.SMT, a), R = sort_value(in.SASA, a);
            const int n = lay.nrad_of_atom(a);
            for (int l = 0; l <= lay.lmaxv_of_atom(a); ++l)
                for (int mm = -l; mm <= l; ++mm) {
                    const int c = comps.component(l * (l + 1) + mm + 1, a);
                    if (c < 0) continue;
                    // The integral of r^(l+2) from S to R at constant density, over S^l. For l =
                    // 0, S = 2, R = 3 the bracket is 27 − 8 = 19 and the divisor 3; equal radii
                    // give no shell moment.
                    shell(c, a, s) = SQRT4PI * d.RHO_MT(n, c, a, s, 0) * (std::pow(R, l + 3) - std::pow(S, l + 3)) /
                                     ((l + 3) * std::pow(S, l));
                }
        }

    for (int s = 0; s < lay.NSPIN; ++s)
        for (int i = 0; i < lay.NATOM; ++i) {
            const int Li = lay.lmaxv_of_atom(i);
            const double Si = sort_value(in.SMT, i);
            for (int lm = 1; lm <= (Li + 1) * (Li + 1); ++lm) {
                const int c = comps.component(lm, i);
                if (c < 0) continue;
                // The pair sums subtract into these slots, so they must be zeroed before the loop
                // over j, not inside it.
                m.qlm(0, c, i, s) = 0.0;
                m.qlm(1, c, i, s) = 0.0;
            }
            for (int j = 0; j < lay.NATOM; ++j) {
                const int Lj = lay.lmaxv_of_atom(j);
                const double Sj = sort_value(in.SMT, j);
                const std::vector<cplx> D = in.pair_record(i, j);
                // Asks for the orders up to Li + Lj + 2, while the sums read up to Li + Lj: with
                // Li = Lj = 2 that is 49 values, and 24 is the largest index used.
                const int need = (Li + Lj + 3) * (Li + Lj + 3);
                if (static_cast<int>(D.size()) < need)
                    engine::stop_in("POT_ASAMADEL", {"The Madelung record of the atoms " + std::to_string(i + 1) + " and " +
                                                     std::to_string(j + 1) + " holds " + std::to_string(D.size()) +
                                                     " values, " + std::to_string(need) + " are needed."});
                // The pair matrix over (l, m) of i and (l', m') of j; only
                // the orders up to LMAXV enter the sums.
                for (int l = 0; l <= Li; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        const int ci = comps.component(lm, i);
                        if (ci < 0) continue;
                        for (int lp = 0; lp <= Lj; ++lp) {
                            const int l2 = l + lp;
                            // F and w hold the radii and the divisors (2l + 1)(2l' + 1); neither
                            // depends on m', so they are made before that loop.
                            const double F = std::sqrt(Si / 2.0) * std::sqrt(Sj / 2.0) * std::pow(Si / in.RWS, l + 0.5) *
                                             std::pow(Sj / in.RWS, lp + 0.5);
                            const double w = (1.0 / Sj) / (2 * lp + 1) * (SQRT4PI / Si) / (2 * l + 1);
                            for (int mp = -lp; mp <= lp; ++mp) {
                                const int lmp = lp * (lp + 1) + mp + 1;
                                const int cj = comps.component(lmp, j);
                                if (cj < 0) continue;
                                const int m2 = mm - mp;
                                cplx mad{};
                                // The record runs by order, then by m from −l2 up, counted from 0:
                                // l2 = 3, m2 = −1 is element 11. The two tables take l2 / 2, so
                                // order 3 is in slot 1.
                                if (std::abs(m2) <= l2)
                                    mad = (*in.gaunt)(l2 / 2, lm, lmp) * in.dfcoef(l2 / 2, l, lp) *
                                          D[static_cast<std::size_t>(l2 * (l2 + 1) + m2)] * F;
                                // The uniform background of the dipoles: isotropic,
                                // on all three diagonal elements of order 1.
                                if (l == 1 && lp == 1 && mm == mp)
                                    mad += 3.0 * Si * Si * Sj * Sj / (lay.NATOM * std::pow(in.RWS, 3));
                                m.qlm(0, ci, i, s) -= mad * w * m.qmom_mt(cj, j, s, 0);
                                m.qlm(1, ci, i, s) -= mad * w * shell(cj, j, s);
                            }
                        }
                    }
            }
        }
}

}  // namespace density
