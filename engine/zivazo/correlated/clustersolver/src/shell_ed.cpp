/*
 * Builds the many-electron Hamiltonian of one atomic shell at a fixed electron number, solves it,
 * and derives a level table and annihilation matrices from the result. shell_hamiltonian fills a
 * dense matrix over occupation patterns; RAT_SHLHAMDIAG diagonalises it or takes expectation
 * values in given vectors, and works out quantum numbers only when orbmom is 1. shell_annihilation
 * needs two such results, one electron apart, so both must have their vectors first. Matrices are
 * flat arrays stored by columns: element (r, c) with R rows sits at r + R * c.
 */
#include "clustersolver/shell_ed.h"

#include "engine/run_stop.h"
#include "engine/work_poll.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "kernels/fortran_format.h"
#include "numlib/eigen_herm.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace clustersolver {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Values below 0.001 in size become a plain zero, so rounding noise such as -0.0004 does not print
// as -0.00. The literal has the width of the %5.2f format, which keeps table columns aligned.
std::string quantum_text(double x) {
    if (std::fabs(x) < 0.001) return " 0.00";
    char b[32];
    std::snprintf(b, sizeof b, "%5.2f", x);
    return b;
}

SectorMatrix shell_hamiltonian(const ShellHamiltonian& h, const FockSector& sector) {
    const int l = h.l, w = 2 * l + 1, n = h.norb2();
    const int nfoc = sector.size();
    SectorMatrix ht(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
    const double r2 = std::sqrt(2.0);
    // Spherical components of the axis: r2 * w1 = n_x + i n_y and -r2 * w3 = n_x - i n_y. For an
    // axis along z both vanish and only the diagonal parts of zs and ho remain.
    const cplx w1 = cplx(h.axis[0], h.axis[1]) / r2, w2 = h.axis[2], w3 = cplx(-h.axis[0], h.axis[1]) / r2;
    // Spin field ZS(sa, sb), orbital field HO(ma, mb), spin-orbit SO(m, sa, sb):
    // each the element <b|H|a> between the emptied (a) and the filled (b)
    // state.  The fields are hmag (sigma.n) and horb (l.n): l+ raises m with
    // the coefficient (n_x - i n_y)/2, l- lowers it with (n_x + i n_y)/2, the
    // same way round as the spin field's sigma- and sigma+.
    cplx zs[2][2] = {{h.hmag * w2, r2 * h.hmag * w1}, {-r2 * h.hmag * w3, -h.hmag * w2}};
    auto ho = [&](int ma, int mb) -> cplx {
        if (mb == ma) return h.horb * static_cast<double>(mb) * w2;
        if (mb == ma + 1) return -h.horb * w3 * std::sqrt(static_cast<double>((l + mb) * (l - mb + 1))) / r2;
        if (mb == ma - 1) return h.horb * w1 * std::sqrt(static_cast<double>((l - mb) * (l + mb + 1))) / r2;
        return 0.0;
    };
    // Matrix elements of l.s, with m the orbital number of the filled state b. Going from spin
    // index 0 to 1 raises m by one: for l = 1, from m = 0 to m = 1, this gives sqrt((1 + 1) * (1 -
    // 1 + 1)) / 2 = 0.707. The flip branches do not test the change of m, so the caller has to.
    auto so = [&](int m, int sa, int sb) -> double {
        if (sa == 0 && sb == 0) return m / 2.0;
        if (sa == 1 && sb == 1) return -m / 2.0;
        if (sa == 0) return std::sqrt(static_cast<double>((l + m) * (l - m + 1))) / 2.0;
        return std::sqrt(static_cast<double>((l - m) * (l + m + 1))) / 2.0;
    };
    const bool haveLevels = h.level.size() == z(n) * z(n);
    for (int i = 0; i < nfoc; ++i) {
        const std::uint32_t p0 = sector.pattern[z(i)];
        for (int a = 0; a < n; ++a) {
            std::uint32_t pa = p0;
            int sa = 1;
            if (!annihilate(pa, a, sa)) continue;
            const int ma = orbital_m(l, a), sia = a / w;
            for (int b = 0; b < n; ++b) {
                std::uint32_t pb = pa;
                int sg = sa;
                if (!create(pb, b, sg)) continue;
                const int mb = orbital_m(l, b), sib = b / w;
                cplx v = 0.0;
                if (haveLevels) v += h.level[z(b) + z(n) * z(a)];
                // Spin index 0 is the + half, so sia - sib = -1 is a flip downwards and asks for
                // mb = ma + 1, which keeps m_l + m_s unchanged.
                if (ma - mb == sia - sib) v += h.alsc * so(mb, sia, sib);
                if (ma == mb) v += zs[sia][sib];
                if (sia == sib) v += ho(ma, mb);
                if (v == 0.0) continue;
                const int f = sector.find(pb);
                // One electron is removed and one added, so the new pattern has to be in the same
                // sector; a failed lookup ends the run.
                if (f < 0) engine::TERMINATE("IFOC1.EQ.-1");
                ht[z(f) + z(nfoc) * z(i)] += static_cast<double>(sg) * v;
            }
        }
    }
    // Coulomb: every ordered pair counted twice, hence the half.
    std::vector<double> umat;
    double uavg = 0.0, javg = 0.0;
    harmonics::HUB_UMATRIX(l, std::span<const double>(h.slater.data(), z(l + 1)), umat, uavg, javg,
                           harmonics::make_gaunt_table(l));
    engine::LongLoop loop("RAT_SHLHAMDIAG", "Coulomb row", nfoc);
    for (int i = 0; i < nfoc; ++i) {
        loop.step(i + 1);
        const std::uint32_t p0 = sector.pattern[z(i)];
        for (int k1 = 0; k1 < n; ++k1) {
            std::uint32_t p1 = p0;
            int s1 = 1;
            if (!annihilate(p1, k1, s1)) continue;
            for (int k2 = 0; k2 < n; ++k2) {
                std::uint32_t p2 = p1;
                int s2 = s1;
                if (!annihilate(p2, k2, s2)) continue;
                for (int k3 = 0; k3 < n; ++k3) {
                    // The interaction leaves spin alone: k3 takes the spin of k2, and k4 that of
                    // k1. This is why umat needs orbital numbers only. The case k1 = k2 drops out
                    // by itself, as that orbital is already empty at the second annihilation.
                    if (k3 / w != k2 / w) continue;
                    std::uint32_t p3 = p2;
                    int s3 = s2;
                    if (!create(p3, k3, s3)) continue;
                    for (int k4 = 0; k4 < n; ++k4) {
                        if (k4 / w != k1 / w) continue;
                        std::uint32_t p4 = p3;
                        int s4 = s3;
                        if (!create(p4, k4, s4)) continue;
                        const double u = umat[harmonics::umat_index(l, orbital_m(l, k4), orbital_m(l, k1),
                                                                    orbital_m(l, k3), orbital_m(l, k2))];
                        if (u == 0.0) continue;
                        const int f = sector.find(p4);
                        if (f < 0) engine::TERMINATE("IFOC1.EQ.-1");
                        ht[z(f) + z(nfoc) * z(i)] += 0.5 * s4 * u;
                    }
                }
            }
        }
    }
    return ht;
}

// fileMode 0 and 1 diagonalise, 2 takes the vectors from zin and recomputes just the energies, and
// other values return the sector without vectors. texts is filled only when orbmom is 1 and there
// are vectors.
ShellSector RAT_SHLHAMDIAG(const ShellHamiltonian& h, int n, int fileMode, const SectorMatrix* zin) {
    ShellSector out;
    const int l = h.l, norb2 = h.norb2();
    out.sector = make_fock_sector(norb2, n);
    const int nfoc = out.sector.size();
    SectorMatrix ht = shell_hamiltonian(h, out.sector);
    if (h.orbmom == 1) engine::write_line("  Exact diagonalization routines start:");
    if (fileMode == 0 || fileMode == 1) {
        out.z.assign(z(nfoc) * z(nfoc), cplx(0.0, 0.0));
        for (int i = 0; i < nfoc; ++i) out.z[z(i) + z(nfoc) * z(i)] = 1.0;
        out.e.assign(z(nfoc), 0.0);
        int fallbk = 0;
        // One sector of a half-filled f shell (3432 states) takes half a
        // minute: progress lines and the abort poll come from inside.
        const engine::LongWorkProgress progress(
            "RAT_SHLHAMDIAG", "diagonalisation of the N = " + std::to_string(n) + " sector of " + std::to_string(nfoc) + " states");
        if (nfoc > 0 &&
            numlib::LIB_EIGEN1C(nfoc, ht, out.z, out.e, 1, 1, 1, fallbk, 0, 1.0e-7) == numlib::kEigNoConvergence)
            engine::TERMINATE("<RAT_SHLHAMDIAG>: eigensolver failed for N = " + std::to_string(n));
    } else if (fileMode == 2) {
        if (zin == nullptr || zin->size() != z(nfoc) * z(nfoc))
            engine::TERMINATE("<RAT_SHLHAMDIAG>: no shell eigenvectors for N = " + std::to_string(n));
        out.z = *zin;
        // These energies are expectation values of the present Hamiltonian; they follow the order
        // of the given columns and need not ascend.
        out.e = RAT_EXPVALS(nfoc, ht, out.z);
    }
    // clear() alone would keep the capacity. For 3432 states the matrix takes 3432 * 3432 * 16
    // bytes, about 188 MB, which is better given back before the operator matrices below are
    // built.
    ht.clear();
    ht.shrink_to_fit();
    if (h.orbmom != 1 || out.z.empty()) return out;
    engine::write_line("  Exact diagonalization routines finish.");

    // Levels.
    std::vector<int> first, deg;
    for (int i = 0; i < nfoc; ++i) {
        // A level ends where the gap to the next state exceeds epsdeg, so closeness is chained:
        // with epsdeg = 0.001, energies 0, 0.0008 and 0.0016 make one level though its ends lie
        // 0.0016 apart. The test i == 0 opens a level before deg.back() is used and keeps i - 1 in
        // range.
        if (i == 0 || std::fabs(out.e[z(i)] - out.e[z(i - 1)]) > h.epsdeg) {
            first.push_back(i);
            deg.push_back(0);
        }
        ++deg.back();
    }
    int isum = 0;
    for (int d : deg) isum += d;
    if (isum != nfoc) engine::TERMINATE("ISUM.NE.NFOC");

    // Occupancies and projections.
    std::vector<double> occ(z(nfoc) * z(norb2), 0.0);
    std::vector<double> ms(z(nfoc), 0.0), ml(z(nfoc), 0.0), mj(z(nfoc), 0.0);
    for (int i = 0; i < nfoc; ++i)
        for (int c = 0; c < nfoc; ++c) {
            const double p = std::norm(out.z[z(c) + z(nfoc) * z(i)]);
            if (p == 0.0) continue;
            for (int k = 0; k < norb2; ++k)
                if ((out.sector.pattern[z(c)] >> k) & 1u) occ[z(k) + z(norb2) * z(i)] += p;
        }
    for (int i = 0; i < nfoc; ++i)
        for (int k = 0; k < norb2; ++k) {
            const double nk = occ[z(k) + z(norb2) * z(i)];
            ms[z(i)] += nk * spin_projection(l, k);
            ml[z(i)] += nk * orbital_m(l, k);
            mj[z(i)] += nk * (orbital_m(l, k) + spin_projection(l, k));
        }
    const std::vector<double> l2 = RAT_EXPVALS(nfoc, RAT_PAIROPMAT(l, out.sector, RAT_L2TENSOR(l)), out.z);
    const std::vector<double> s2 = RAT_EXPVALS(nfoc, RAT_PAIROPMAT(l, out.sector, RAT_S2TENSOR(l)), out.z);
    const std::vector<double> ls = RAT_EXPVALS(nfoc, RAT_PAIROPMAT(l, out.sector, RAT_LSTENSOR(l)), out.z);
    // Solves q (q + 1) = x2 for q: x2 = 3.75 gives (sqrt(16) - 1) / 2 = 1.5. A state that mixes
    // several values yields a number in between, not a true quantum number.
    auto qn = [](double x2) { return (std::sqrt(std::fabs(4.0 * x2 + 1.0)) - 1.0) / 2.0; };
    out.texts.resize(z(nfoc));
    for (int i = 0; i < nfoc; ++i) {
        const std::size_t u = z(i);
        // The order has to match the ML MS MJ L S J heading below, because the printing loop
        // writes the texts by position.
        out.texts[u] = {quantum_text(ml[u]), quantum_text(ms[u]), quantum_text(mj[u]),
                        quantum_text(qn(l2[u])), quantum_text(qn(s2[u])), quantum_text(qn(l2[u] + s2[u] + ls[u]))};
    }
    engine::write_line(" Result of diagonalization, # of levels = " + kernels::format_I(nfoc, 6));
    for (std::size_t lev = 0; lev < first.size(); ++lev) {
        engine::write_line(" Energy = " + kernels::format_G(out.e[z(first[lev])], 14, 7) + " ; Deg = " +
                           kernels::format_I(deg[lev], 3) + " ; Lev = " + kernels::format_I(static_cast<long long>(lev) + 1, 3));
        engine::write_line("         ML    MS    MJ     L     S     J   Occupancies");
        for (int i = first[lev]; i < first[lev] + deg[lev]; ++i) {
            std::string line = " " + kernels::format_I(i + 1, 5);
            for (const std::string& t : out.texts[z(i)]) line += " " + t;
            line += " ";
            for (int k = 0; k < norb2; ++k) {
                const double v = occ[z(k) + z(norb2) * z(i)];
                line += v >= 0.001 ? quantum_text(v) : std::string(" 0.00");
            }
            engine::write_line(line);
        }
    }
    engine::write_line(" Note that quantization axis is picked arbitrary");
    engine::write_line(" unless external fields are switched on!");
    return out;
}

// Gives <ap|c_k|a> between eigenstates, with the lower states as rows. lower must hold one
// electron less than upper, and both need their vectors. k counts from 0, while the progress text
// shows k + 1.
SectorMatrix shell_annihilation(const ShellSector& lower, const ShellSector& upper, int k) {
    const int nl = lower.sector.size(), nu = upper.sector.size();
    // c_k on configurations, then both eigenbases.
    SectorMatrix t(z(nl) * z(nu), cplx(0.0, 0.0));  // t(c', a) = sum_c <c'|c_k|c> Z_u(c, a)
    // Removing an electron turns a configuration into a single signed one, so no full matrix
    // product is needed here: row c of the upper vectors is added to row cp of t. Configurations
    // with k empty contribute nothing.
    for (int c = 0; c < nu; ++c) {
        std::uint32_t p = upper.sector.pattern[z(c)];
        int s = 1;
        if (!annihilate(p, k, s)) continue;
        const int cp = lower.sector.find(p);
        if (cp < 0) engine::TERMINATE("IFOC1.EQ.-1");
        for (int a = 0; a < nu; ++a) t[z(cp) + z(nl) * z(a)] += static_cast<double>(s) * upper.z[z(c) + z(nu) * z(a)];
    }
    SectorMatrix out(z(nl) * z(nu), cplx(0.0, 0.0));
    engine::LongLoop loop("RAT_SHLANNIH", "annihilator c(" + std::to_string(k + 1) + ") on state", nu);
    for (int a = 0; a < nu; ++a) {
        loop.step(a + 1);
        for (int ap = 0; ap < nl; ++ap) {
            cplx sum = 0.0;
            for (int cp = 0; cp < nl; ++cp) sum += std::conj(lower.z[z(cp) + z(nl) * z(ap)]) * t[z(cp) + z(nl) * z(a)];
            out[z(ap) + z(nl) * z(a)] = sum;
        }
    }
    return out;
}

}  // namespace clustersolver
