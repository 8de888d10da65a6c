/*
 * Works out how atoms, sorts and spins of a stored structure correspond to those of the current
 * one and returns the weights as MappingTables. Atoms are matched first, by position with the
 * strain removed, the sort map is derived from the atom map, and the spin rotations then use the
 * sort map to pair magnetic axes, so the steps must keep this order. Custom maps from the file
 * replace single steps. If no consistent assignment exists, the run stops through no_match;
 * differing sphere radii only produce a warning.
 */
#include "scfsetup/structure_match.h"

#include "engine/run_stop.h"
#include "harmonics/rotation_blocks.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"

#include <cmath>

namespace scfsetup {
namespace {

using cplx = std::complex<double>;
using V3 = lattice::Vec3;

V3 apply(const std::array<double, 9>& m, const V3& v) {  // m column by column
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}
V3 column(const std::array<double, 9>& m, int k) {
    return {m[static_cast<std::size_t>(3 * k)], m[static_cast<std::size_t>(3 * k + 1)], m[static_cast<std::size_t>(3 * k + 2)]};
}

// Does not return, so the code after each check can rely on the match having succeeded.
[[noreturn]] void no_match() {
    engine::stop_in("READSCF", {"Cannot find an association between old and new", "structures to built initial charge density",
                                "SCFFILE. Delete SCFFILE and restart the program.",
                                "An initial guess will be built automatically", "as superposition of atomic densities."});
}

// Fractional coordinates in [0, 1) of x in the cell t.
V3 fractional(const std::array<V3, 3>& t, const V3& x) {
    const V3 reduced = lattice::LIB_MINDIST(t[0], t[1], t[2], x, 1);
    return lattice::LIB_MINDIST(t[0], t[1], t[2], reduced, -1);
}

bool same_site(const V3& f, const V3& g) {
    for (int c = 0; c < 3; ++c) {
        // A coordinate just below 1 and one just above 0 are the same place in a periodic cell.
        // For 0.999999 and 0.000001, d is 0.999998, which differs from 1 by 2e-6 and passes. The
        // tolerance is in fractions of the cell, not in length.
        const double d = std::abs(f[static_cast<std::size_t>(c)] - g[static_cast<std::size_t>(c)]);
        if (!(d <= 1e-5 || std::abs(d - 1.0) <= 1e-5)) return false;
    }
    return true;
}

// The columns are the unit vectors of increasing theta, of increasing phi and along the axis
// itself. An axis along z with both angles zero gives the identity.
std::array<double, 9> axis_frame(const std::array<double, 3>& axis) {
    double theta = 0.0, phi = 0.0;
    harmonics::LIB_POLANG(axis, theta, phi);
    const double ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
    return {cp * ct, sp * ct, -st, -sp, cp, 0.0, cp * st, sp * st, ct};  // columns
}

}  // namespace

// Builds the 4 x 4 matrix that turns spin components given relative to the axis from into those
// relative to the axis to. The charge is untouched and only the magnetisation vector is rotated.
// Element (a, b) is at a + 4 * b.
std::array<cplx, 16> spin_rotation(const std::array<double, 3>& to, const std::array<double, 3>& from) {
    double t1 = 0, p1 = 0, t2 = 0, p2 = 0;
    harmonics::LIB_POLANG(to, t1, p1);
    harmonics::LIB_POLANG(from, t2, p2);
    std::array<cplx, 16> out{};
    // Skipping the products avoids rounding in the common case. The indices 0, 5, 10 and 15 are
    // the diagonal.
    if (t1 == t2 && p1 == p2) {  // the same axis: exactly the identity
        for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(5 * i)] = 1.0;
        return out;
    }
    // The transposed second frame takes the stored axis to z, and the first frame takes z to the
    // current axis, so R carries one axis onto the other.
    const auto m1 = axis_frame(to), m2 = axis_frame(from);
    // R = M1 M2^T, R(i, j) = sum_k M1(i, k) M2(j, k).
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0.0;
            for (int k = 0; k < 3; ++k) r[i][j] += m1[static_cast<std::size_t>(i + 3 * k)] * m2[static_cast<std::size_t>(j + 3 * k)];
        }
    // Components c = P (n, mx, my, mz) and back (n, m) = Q c.
    const double s = 1.0 / std::sqrt(2.0);
    const cplx I(0.0, 1.0);
    // The first two components are (n + mz) / 2 and (n - mz) / 2; the other two hold mx and my.
    // With n = 2 and mz = 1 they are 1.5 and 0.5, and Q adds and subtracts them to get 2 and 1
    // back.
    const cplx P[4][4] = {{0.5, 0, 0, 0.5}, {0.5, 0, 0, -0.5}, {0, s, I * s, 0}, {0, -s, I * s, 0}};
    const cplx Q[4][4] = {{1, 1, 0, 0}, {0, 0, s, -s}, {0, 0, -I * s, -I * s}, {1, -1, 0, 0}};
    cplx D[4][4] = {};
    // The charge passes unchanged and does not mix with the magnetisation, so only the lower 3 x 3
    // block is the rotation.
    D[0][0] = 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) D[i + 1][j + 1] = r[i][j];
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            cplx v{};
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 4; ++d) v += P[a][c] * D[c][d] * Q[d][b];
            out[static_cast<std::size_t>(a + 4 * b)] = v;  // maps component b onto a
        }
    return out;
}

// All maps are stored with the current index running fastest: atom i and stored atom j meet at i +
// n * j, and sorts likewise at s + ns * t. A weight says how much of the stored item goes into the
// current one.
MappingTables READSCF_MATCH(const StoredScf& file, const CurrentStructure& cur, bool same_layout_by_identity) {
    const auto& old = file.stored;
    MappingTables m;
    m.natom = cur.natom;
    m.nsort = cur.nsort;
    m.nspin = cur.nspin;
    m.norbs = cur.norbs;
    m.natom_old = old.natom;
    m.nsort_old = old.nsort;
    m.nspin_old = old.nspin;
    m.norbs_old = old.norbs;
    const auto n = static_cast<std::size_t>(cur.natom), no = static_cast<std::size_t>(old.natom);
    const auto ns = static_cast<std::size_t>(cur.nsort), nso = static_cast<std::size_t>(old.nsort);

    std::array<V3, 3> tcur{}, told{};
    for (int k = 0; k < 3; ++k) {
        // Lattice vectors and positions are compared with each structure's own strain removed, so
        // strained and unstrained runs of one crystal still match.
        tcur[static_cast<std::size_t>(k)] = apply(cur.strain_inv, column(cur.a, k));
        told[static_cast<std::size_t>(k)] = apply(old.strain_inv, column(old.a, k));
    }
    auto rcur = [&](std::size_t i) { return apply(cur.strain_inv, V3{cur.tau0[3 * i], cur.tau0[3 * i + 1], cur.tau0[3 * i + 2]}); };
    auto rold = [&](std::size_t j) { return apply(old.strain_inv, V3{old.tau0[3 * j], old.tau0[3 * j + 1], old.tau0[3 * j + 2]}); };
    // Charges are compared as nearest integers, so small differences in their stored values do not
    // prevent a match.
    auto nint_z_cur = [&](std::size_t i) { return std::lround(cur.znuc[static_cast<std::size_t>(cur.is[i] - 1)]); };
    auto nint_z_old = [&](std::size_t j) { return std::lround(old.znuc[static_cast<std::size_t>(old.is[j] - 1)]); };

    // Spin maps.
    if (file.scheme[2] == SCHEME_CUST) {
        m.SPIN_MAP_RHO = file.custom.spin_map_rho;
        m.SPIN_MAP_FLD = file.custom.spin_map_fld;
    } else {
        const auto a = static_cast<std::size_t>(cur.nspin), b = static_cast<std::size_t>(old.nspin);
        m.SPIN_MAP_RHO.assign(a * b, 0.0);
        m.SPIN_MAP_FLD.assign(a * b, 0.0);
        for (std::size_t k = 0; k < a; ++k)
            for (std::size_t kk = 0; kk < b; ++kk) {
                if (a == b) {
                    m.SPIN_MAP_RHO[k + a * kk] = m.SPIN_MAP_FLD[k + a * kk] = (k == kk ? 1.0 : 0.0);
                } else if (a == 2) {
                    // One stored spin feeds two: each takes half the density but the whole
                    // potential. In the opposite case below, densities are summed and potentials
                    // averaged.
                    m.SPIN_MAP_RHO[k] = 0.5;
                    m.SPIN_MAP_FLD[k] = 1.0;
                } else {
                    m.SPIN_MAP_RHO[a * kk] = 1.0;
                    m.SPIN_MAP_FLD[a * kk] = 0.5;
                }
            }
    }

    // Atom and sort maps.
    auto sort_from_atoms = [&](bool accumulate, bool normalize) {
        m.SORT_MAP.assign(ns * nso, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < no; ++j) {
                double& e = m.SORT_MAP[static_cast<std::size_t>(cur.is[i] - 1) + ns * static_cast<std::size_t>(old.is[j] - 1)];
                if (accumulate)
                    e += m.ATOM_MAP[i + n * j];
                else if (e == 0.0)
                    e = m.ATOM_MAP[i + n * j];
            }
        if (!normalize) return;
        for (std::size_t s = 0; s < ns; ++s) {
            double sum = 0.0;
            for (std::size_t t = 0; t < nso; ++t) sum += m.SORT_MAP[s + ns * t];
            // A current sort that receives nothing has no starting density, and the check also
            // keeps the division below from dividing by zero.
            if (sum <= 1e-10) no_match();
            for (std::size_t t = 0; t < nso; ++t) m.SORT_MAP[s + ns * t] /= sum;
        }
    };
    if (file.scheme[0] == SCHEME_CUST) {
        m.ATOM_MAP = file.custom.atom_map;
        m.SORT_MAP = file.custom.sort_map;
    } else if (n == no) {
        // A different nuclear charge only gives a warning here, and the position match below does
        // not look at charges, so an atom replaced by another element still takes over the stored
        // density of its site.
        for (std::size_t s = 0; s < std::min(ns, nso); ++s)
            if (ns == nso && std::lround(cur.znuc[s]) != std::lround(old.znuc[s]))
                engine::warning_from("READSCF", {"Nuclear charges in old and structures do not",
                                                 "coincide:" + kernels::list_directed_real(cur.znuc[s]) +
                                                     kernels::list_directed_real(old.znuc[s]) + " " + cur.name[s]});
        const bool same_layout = same_layout_by_identity && ns == nso && cur.is == old.is;
        // Atoms correspond by position, each to exactly one stored atom
        // (or, in the same layout, by their numbers).
        m.ATOM_MAP.assign(n * no, 0.0);
        std::vector<int> taken(no, 0);
        if (same_layout)
            for (std::size_t i = 0; i < n; ++i) {
                m.ATOM_MAP[i + n * i] = 1.0;
                taken[i] = 1;
            }
        for (std::size_t i = 0; i < n && !same_layout; ++i) {
            // Both positions are reduced in the stored cell, so the atoms may sit in different
            // periodic images.
            const V3 f = fractional(told, rcur(i));
            int hits = 0;
            for (std::size_t j = 0; j < no; ++j)
                if (same_site(f, fractional(told, rold(j)))) {
                    m.ATOM_MAP[i + n * j] = 1.0;
                    ++taken[j];
                    ++hits;
                }
            if (hits != 1) no_match();
        }
        // Together with the test for exactly one hit per current atom, this makes the assignment
        // one to one.
        for (int t : taken)
            if (t != 1) no_match();
        bool same_sorts = ns == nso;
        for (std::size_t i = 0; i < n && same_sorts; ++i)
            for (std::size_t j = 0; j < no; ++j)
                if (m.ATOM_MAP[i + n * j] != 0.0 && cur.is[i] != old.is[j]) same_sorts = false;
        // If every atom keeps its sort number, the sort map is the identity and needs no
        // averaging.
        if (same_sorts) {
            m.SORT_MAP.assign(ns * nso, 0.0);
            for (std::size_t s = 0; s < ns; ++s) m.SORT_MAP[s + ns * s] = 1.0;
        } else if (ns == nso) {
            sort_from_atoms(true, true);
        } else {
            sort_from_atoms(false, ns < nso);
        }
    } else if (n > no) {
        // More atoms than stored, as when the cell has been multiplied: eight atoms from two give
        // a ratio of 4, while eight from three stop the run.
        const double ratio = static_cast<double>(n) / static_cast<double>(no);
        if (std::abs(ratio - std::round(ratio)) > 1e-10) no_match();
        m.ATOM_MAP.assign(n * no, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            // Reduces the current atom into the smaller stored cell, so several current atoms can
            // find the same stored one. Charges have to agree in this case.
            const V3 f = fractional(told, rcur(i));
            double sum = 0.0;
            for (std::size_t j = 0; j < no; ++j)
                if (same_site(f, fractional(told, rold(j))) && nint_z_cur(i) == nint_z_old(j)) {
                    m.ATOM_MAP[i + n * j] = 1.0;
                    sum += 1.0;
                }
            if (std::abs(sum - 1.0) > 1e-10) no_match();
        }
        sort_from_atoms(false, false);
    } else {
        // Fewer atoms than stored: each stored atom is reduced into the current cell and
        // contributes 1/k. With eight stored atoms and two current ones, k is 4 and the weight is
        // 0.25, so an atom that receives four of them gets their average.
        const std::size_t k = no / n;
        if (std::abs(static_cast<double>(no) / static_cast<double>(n) - static_cast<double>(k)) > 1e-10) no_match();
        m.ATOM_MAP.assign(n * no, 0.0);
        for (std::size_t j = 0; j < no; ++j) {
            const V3 g = fractional(tcur, rold(j));
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                if (same_site(fractional(tcur, rcur(i)), g) && nint_z_cur(i) == nint_z_old(j)) {
                    m.ATOM_MAP[i + n * j] = 1.0 / static_cast<double>(k);
                    sum += 1.0 / static_cast<double>(k);
                }
            if (std::abs(sum - 1.0 / static_cast<double>(k)) > 1e-10) no_match();
        }
        // The entries taken over are 1/k, so they have to be normalised to add up to 1 for each
        // sort.
        sort_from_atoms(false, true);
    }

    // Spin rotations.
    const auto sp = static_cast<std::size_t>(cur.nspin), orb = static_cast<std::size_t>(cur.norbs);
    const auto spo = static_cast<std::size_t>(old.nspin), orbo = static_cast<std::size_t>(old.norbs);
    auto axis = [](const std::vector<double>& ax, std::size_t s) { return std::array<double, 3>{ax[3 * s], ax[3 * s + 1], ax[3 * s + 2]}; };
    // t always has room for two spins and two components per side, whatever the actual counts, so
    // its strides stay 2 and 4 while those of SPIN_ROT follow the real sizes.
    auto put = [&](std::size_t sort, const std::array<cplx, 16>& t) {
        for (std::size_t o = 0; o < orb; ++o)
            for (std::size_t k = 0; k < sp; ++k)
                for (std::size_t oo = 0; oo < orbo; ++oo)
                    for (std::size_t kk = 0; kk < spo; ++kk)
                        m.SPIN_ROT[(k + sp * o) + sp * orb * ((kk + spo * oo) + spo * orbo * sort)] = t[(k + 2 * o) + 4 * (kk + 2 * oo)];
    };
    // Used where no rotation can be defined. It passes on the charge and drops the polarisation:
    // stored components 0.7 and 0.3 both become 0.5.
    std::array<cplx, 16> charge_only{};
    if (cur.nspin == old.nspin) {
        charge_only[0] = charge_only[4] = charge_only[1] = charge_only[5] = 0.5;  // c11 = c21 = (c'11 + c'21)/2
    } else if (cur.nspin == 1) {
        charge_only[0] = charge_only[4] = 1.0;  // c11 = c'11 + c'21
    } else {
        charge_only[0] = charge_only[1] = 0.5;  // c11 = c21 = c'11 / 2
    }
    if (file.scheme[3] == SCHEME_CUST) {
        m.SPIN_ROT = file.custom.spin_rot;
    } else {
        // One block for each sort plus block 0 for the interstitial region, which is why sort s is
        // put at s + 1.
        m.SPIN_ROT.assign(sp * orb * spo * orbo * (ns + 1), 0.0);
        if (cur.nspin != old.nspin) {
            for (std::size_t s = 0; s <= ns; ++s) put(s, charge_only);
        } else if (cur.nspin == 1) {
            for (std::size_t s = 0; s <= ns; ++s) m.SPIN_ROT[s * orb * orbo] = 1.0;
        } else {
            for (std::size_t s = 0; s < ns; ++s) {
                // The first stored sort with a noticeable weight supplies the old axis, even if
                // several contribute to this sort.
                std::size_t t = 0;
                while (t < nso && !(m.SORT_MAP[s + ns * t] > 1e-10)) ++t;
                if (t == nso) engine::TERMINATE("<ReadSCF>: Wrong sort pointer");
                put(s + 1, spin_rotation(axis(cur.axmag, s), axis(old.axmag, t)));
            }
            auto uniform = [](const std::vector<double>& ax, std::size_t count) {
                for (std::size_t s = 1; s < count; ++s)
                    for (std::size_t c = 0; c < 3; ++c)
                        if (std::abs(ax[3 * s + c] - ax[c]) > 1e-7) return false;
                return true;
            };
            // The interstitial region has no axis of its own. It can be rotated only if all sorts
            // share one axis in both structures; otherwise just its charge is carried over.
            if (uniform(cur.axmag, ns) && uniform(old.axmag, nso))
                put(0, spin_rotation(axis(cur.axmag, 0), axis(old.axmag, 0)));
            else
                put(0, charge_only);
        }
    }

    // Muffin-tin check.
    if (cur.smt_auto)
        for (std::size_t s = 0; s < ns; ++s) {
            double mapped = 0.0;
            // Radii scale with the lattice parameter: a stored 2.0 at par0 = 10 becomes 2.1 at par
            // = 10.5. The result is only compared and reported, and the current radius stays as it
            // is.
            for (std::size_t t = 0; t < nso; ++t) mapped += m.SORT_MAP[s + ns * t] * old.smt[t] * cur.par / old.par0;
            if (std::abs(mapped - cur.smt[s]) > 1e-8) {
                engine::write_line(" Warning from <READSCF>: MT-spheres mismatch");
                engine::write_line(" MT-sphere read   from SCFFILE =" + kernels::format_F(mapped, 14, 7) + " " + cur.name[s]);
                engine::write_line(" MT-sphere computed by MAKESMT =" + kernels::format_F(cur.smt[s], 14, 7));
            }
        }
    return m;
}

}  // namespace scfsetup
