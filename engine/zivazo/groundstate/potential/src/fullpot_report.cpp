/*
 * Prints the potential and density at each atom's sphere boundary and centre, then the charge and
 * magnetisation balance of the cell. Sphere values come from the last radial point, plane-wave
 * values from sums over the wave list, so the paired lines show how well the two sides match. The
 * sphere factors of the waves are kept per sort in tables that a caller may hold between calls.
 * They are filled serially before the atoms' sums run side by side, because the tasks read them
 * without a lock. Printing follows in a serial loop over atoms, which also gathers the totals for
 * the closing lines.
 */
#include "potential/fullpot_report.h"

#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

namespace potential {

using density::cplx;

namespace {

constexpr double PI = 3.141592653589793;
constexpr double R2 = 1.4142135623730951;

// One number of the report: G14.7, or E14.7 in the older engine's listing.
struct Numbers {
    bool exponent_form = false;
    std::string operator()(double x) const {
        return exponent_form ? kernels::format_E(x, 14, 7) : kernels::format_G(x, 14, 7);
    }
};

// (spin, block) values of one quantity: [b][s].
using Pair = std::array<std::array<cplx, 2>, 2>;
cplx u(const Pair& x) { return (x[1][0] - x[1][1]) / R2; }
cplx v(const Pair& x) { return (x[1][0] + x[1][1]) / R2; }

// The bits of the wave list, folded: a list changed in place no longer
// finds the tables made for it.
std::uint64_t fold(const std::vector<lattice::Vec3>& gplw) {
    // The result depends on the order of the waves as well as their values. Unsigned overflow
    // wraps by definition. Since bits are folded, 0.0 and -0.0 differ, which at worst costs a
    // rebuild.
    std::uint64_t h = 1469598103934665603ull;
    for (const lattice::Vec3& g : gplw)
        for (double x : g) h = (h ^ std::bit_cast<std::uint64_t>(x)) * 1099511628211ull;
    return h;
}

}  // namespace

struct FullpotReportTables {
    // One sort's factors with the key they were made for: lattice parameter, sphere radius, wave
    // count and folded list.
    struct Sort {
        double par = 0.0, smt = 0.0;
        std::size_t waves = 0;
        std::uint64_t list = 0;
        std::vector<double> sphere;
        // Exact comparison of doubles is intended: any change of the inputs, however small, must
        // force new factors.
        bool made_for(double p, double s, std::size_t n, std::uint64_t l) const {
            return par == p && smt == s && waves == n && list == l;
        }
    };
    std::vector<Sort> sorts;
};

std::shared_ptr<FullpotReportTables> make_fullpot_report_tables() { return std::make_shared<FullpotReportTables>(); }

// Reads the densities, potentials and moments and changes none of them; its effects are the
// listing and the refreshed tables.
void FULLPOT_AUX1(const FullpotReportInputs& in, const density::DensityArrays& d, const density::PotentialArrays& p,
                  const density::Moments& m, const PotentialZero& zero) {
    const density::Layout& lay = *in.layout;
    const Numbers G{in.exponent_form};
    auto line = [&G](const char* t1, double v1, const char* t2, double v2) {
        engine::write_line(std::string(" ") + t1 + G(v1) + "  |" + t2 + G(v2));
    };
    // ns is the index of the last spin, 0 for one spin. Then half the sum of entries 0 and ns is
    // entry 0 itself, and their difference is zero. Multiplied by N this gives the total: 0.3 and
    // 0.1 give 2 * 0.2 = 0.4 for two spins, and a single 0.3 gives 0.3.
    const int N = lay.NSPIN, ns = N - 1;
    const bool collinear = N == 2 && lay.NORBS == 1, noncollinear = N == 2 && lay.NORBS == 2;
    // Component 0 is stored as the coefficient of the constant harmonic; dividing by sqrt(4 pi)
    // gives the plain value.
    const double y = std::sqrt(4.0 * PI);
    double ms = 0.0, mi = 0.0, qsph = 0.0, qauxs = 0.0, qint = 0.0, q0 = 0.0;
    if (lay.has_plane_waves()) {
        // The G = 0 coefficient times the cell volume is the charge of the whole cell. qint and mi
        // start from the whole cell and lose the spheres' plane-wave shares atom by atom below; q0
        // keeps the starting value for the renormalization line.
        q0 = qint = N * in.VCELL * (d.RHO_PW(0, 0, 0) + d.RHO_PW(0, ns, 0)).real() / 2.0;
        mi = in.VCELL * (d.RHO_PW(0, 0, 0) - d.RHO_PW(0, ns, 0)).real();
    }
    FullpotReportTables own;
    // Without tables from the caller the factors live in a local object and are made again at the
    // next call.
    FullpotReportTables& tables = in.tables ? *in.tables : own;
    const std::size_t waves = lay.has_plane_waves() ? static_cast<std::size_t>(lay.NPLW + 1) : 0;
    const std::uint64_t list = waves > 0 ? fold(in.GPLW) : 0;
    const double k = 2.0 * PI / in.PAR;
    // The sphere factors of each sort's waves, made once for the waves.
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        const double S = in.SMT[static_cast<std::size_t>(t)];
        // Resizing may move the entries, so the reference below is taken afterwards and fetched
        // anew for each atom.
        if (tables.sorts.size() <= static_cast<std::size_t>(t)) tables.sorts.resize(static_cast<std::size_t>(t) + 1);
        FullpotReportTables::Sort& st = tables.sorts[static_cast<std::size_t>(t)];
        // Atoms of the same sort find the entry made for the first of them, so the factors are
        // computed once per sort.
        if (!st.made_for(in.PAR, S, waves, list)) {
            st = {in.PAR, S, waves, list, {}};
            st.sphere.resize(waves);
            for (std::size_t g = 0; g < waves; ++g) {
                const lattice::Vec3& gv = in.GPLW[g];
                const double gl = k * std::sqrt(gv[0] * gv[0] + gv[1] * gv[1] + gv[2] * gv[2]);
                // The average of a plane wave over a sphere surface is sin(x)/x with x = |G|S. The
                // limit 1 is put in by hand, since G = 0 would divide zero by zero. For x = pi/2
                // the factor is 0.637.
                st.sphere[g] = gl * S < 1e-10 ? 1.0 : std::sin(gl * S) / (gl * S);
            }
        }
    }
    // Plane-wave sums at each sphere's boundary (sphere average) and at its
    // centre: each atom's own sums in wave order, so the atoms go side by
    // side.
    struct AtomSums {
        Pair vs{}, rs{}, v0{}, r0{};
    };
    // One slot per atom, sized before the tasks start, so no two tasks write to the same element.
    std::vector<AtomSums> at_atom(static_cast<std::size_t>(lay.NATOM));
    const double products = 4.0 * static_cast<double>(waves) * lay.NATOM * lay.NORBS * N;
    engine::parallel_tasks(lay.NATOM, engine::threads_for_work(products, lay.NATOM), [&](int a, int) {
        const lattice::Vec3& tau = in.TAU[static_cast<std::size_t>(a)];
        const FullpotReportTables::Sort& st = tables.sorts[static_cast<std::size_t>(lay.sort_of(a))];
        AtomSums& sums = at_atom[static_cast<std::size_t>(a)];
        for (int g = 0; g <= lay.NPLW; ++g) {
            const lattice::Vec3& gv = in.GPLW[static_cast<std::size_t>(g)];
            // Phase of the wave at the atom's centre. G and tau are multiplied in lattice units,
            // so PAR does not enter; G·tau = 0.25 gives the factor i.
            const cplx ph = std::polar(1.0, 2.0 * PI * (gv[0] * tau[0] + gv[1] * tau[1] + gv[2] * tau[2]));
            const double j = st.sphere[static_cast<std::size_t>(g)];
            for (std::size_t b = 0; b < static_cast<std::size_t>(lay.NORBS); ++b)
                for (std::size_t s = 0; s < static_cast<std::size_t>(N); ++s) {
                    const cplx vv = p.V_PW(g, static_cast<int>(s), static_cast<int>(b)) * ph;
                    const cplx rr = d.RHO_PW(g, static_cast<int>(s), static_cast<int>(b)) * ph;
                    // With the factor j the sum is the average over the boundary; without it, the
                    // value at the centre.
                    sums.vs[b][s] += vv * j;
                    sums.rs[b][s] += rr * j;
                    sums.v0[b][s] += vv;
                    sums.r0[b][s] += rr;
                }
        }
    });
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a), n = lay.NRAD[static_cast<std::size_t>(t)];
        const double S = in.SMT[static_cast<std::size_t>(t)];
        Pair vb{}, rb{};
        for (int b = 0; b < lay.NORBS; ++b)
            for (int s = 0; s < N; ++s) {
                // Radial point n is the last of the sort's mesh, where the sphere side is compared
                // with the plane waves.
                vb[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)] = p.V_MT(n, 0, a, s, b) / y;
                rb[static_cast<std::size_t>(b)][static_cast<std::size_t>(s)] = d.RHO_MT(n, 0, a, s, b) / y;
            }
        const auto& [vs, rs, v0, r0] = at_atom[static_cast<std::size_t>(a)];
        const std::size_t last = static_cast<std::size_t>(ns);
        engine::write_line(" Input data " + kernels::format_A(in.NAME[static_cast<std::size_t>(t)], 10) + " in the position " +
                           kernels::format_I(a + 1, 3) + " ------->");
        // The zero VAVSPH is added to the spin-averaged potential alone; it would cancel in the
        // spin differences printed below.
        line("   V(S)=", ((vb[0][0] + vb[0][last]) / 2.0).real() + zero.VAVSPH, "     RO(S)=", N * ((rb[0][0] + rb[0][last]) / 2.0).real());
        if (collinear) line(" Bxc(S)=", ((vb[0][0] - vb[0][1]) / 2.0).real(), "     AM(S)=", (rb[0][0] - rb[0][1]).real());
        if (noncollinear) {
            line("  Bx(S)=", u(vb).real(), "    AMx(S)=", u(rb).real());
            line("  By(S)=", v(vb).imag(), "    AMy(S)=", v(rb).imag());
            line("  Bz(S)=", ((vb[0][0] - vb[0][1]) / 2.0).real(), "    AMz(S)=", (rb[0][0] - rb[0][1]).real());
        }
        auto plane_lines = [&](const Pair& vp, const Pair& rp, bool at_boundary) {
            const char* labels[2][8] = {
                {"   P(0)=", "     PD(0)=", " Pxc(0)=", "     PM(0)=", "  Px(0)=", "    PMx(0)=", "  Py(0)=", "    PMy(0)="},
                {"   P(S)=", "     PD(S)=", " Pxc(S)=", "     PM(S)=", "  Px(S)=", "    PMx(S)=", "  Py(S)=", "    PMy(S)="}};
            const auto& L = labels[at_boundary ? 1 : 0];
            // The boundary value is shifted by VAVSPH to compare with V(S) above; the value at the
            // centre is printed unshifted.
            line(L[0], ((vp[0][0] + vp[0][last]) / 2.0).real() + (at_boundary ? zero.VAVSPH : 0.0), L[1],
                 N * ((rp[0][0] + rp[0][last]) / 2.0).real());
            const double pxc = ((vp[0][0] - vp[0][last]) / 2.0).real(), pm = (rp[0][0] - rp[0][last]).real();
            if (collinear) line(L[2], pxc, L[3], pm);
            if (noncollinear) {
                line(L[4], u(vp).real(), L[5], u(rp).real());
                line(L[6], v(vp).imag(), L[7], v(rp).imag());
                line(at_boundary ? "  Pz(S)=" : "  Pz(0)=", pxc, at_boundary ? "    PMz(S)=" : "    PMz(0)=", pm);
            }
        };
        plane_lines(vs, rs, true);
        plane_lines(v0, r0, false);
        const double dm = (m.qmom_mt(0, a, 0, 0) - m.qmom_mt(0, a, ns, 0)).real();
        const double dp = lay.has_plane_waves() ? (m.qmom_pw(0, a, 0, 0) - m.qmom_pw(0, a, ns, 0)).real() : 0.0;
        if (collinear) line("   M(S)=", dm, "     PM(S)=", dp);
        if (noncollinear) {
            // The block 1 moments are copied into the Pair layout so that u and v serve here too;
            // block 0 stays zero and is not read.
            Pair qm{}, qp{};
            for (std::size_t s = 0; s < 2; ++s) {
                qm[1][s] = m.qmom_mt(0, a, static_cast<int>(s), 1);
                qp[1][s] = m.qmom_pw(0, a, static_cast<int>(s), 1);
            }
            line("  Mx(S)=", u(qm).real(), "     Px(S)=", u(qp).real());
            line("  My(S)=", v(qm).imag(), "     Py(S)=", v(qp).imag());
            line("  Mz(S)=", dm, "     Pz(S)=", dp);
        }
        ms += dm;
        mi -= dp;
        // qsph gathers the sphere moments with reversed sign. In a neutral cell (FILL equal to
        // ZVTOT), sphere moments adding up to -1.2 require an interstitial charge of 1.2.
        qsph -= N * (m.qmom_mt(0, a, 0, 0) + m.qmom_mt(0, a, ns, 0)).real() / 2.0;
        qauxs -= N * y * S * (m.caux(0, a, 0) + m.caux(0, a, ns)).real() / 2.0;
        if (lay.has_plane_waves()) {
            qint -= N * (m.qmom_pw(0, a, 0, 0) + m.qmom_pw(0, a, ns, 0)).real() / 2.0;
        } else {
            const double R = in.SASA[static_cast<std::size_t>(t)];
            // Without plane waves the density between S and the atomic sphere radius R is taken as
            // constant at its boundary value. A density of 0.01 with S = 2 and R = 3 adds 0.01 *
            // (4 pi / 3) * 19 = 0.796.
            qint += N * ((rb[0][0] + rb[0][last]) / 2.0).real() * (4.0 * PI / 3.0) * (R * R * R - S * S * S);
        }
    }
    engine::write_line(" Average potential over the sphere boundaries is " + G(zero.VAVSPH));
    engine::write_line(" Average potential in the interstitial region is " + G(zero.VAVINT));
    const double qreq = (in.FILL - in.ZVTOT) + qsph;
    if (lay.has_plane_waves()) {
        engine::write_line(" Total charge in the interstitial region must be " + G(qreq));
        engine::write_line(" Total charge found  via  fourier  transform  is " + G(qint));
        // The excess of the plane-wave charge over FILL - ZVTOT, per unit of auxiliary charge.
        // With no auxiliary charge the line is dropped rather than dividing by zero.
        if (qauxs != 0.0)
            engine::write_line(" Auxilary density renormalization coefficient is " + G((q0 - in.FILL + in.ZVTOT) / qauxs));
    } else {
        engine::write_line(" Total charge in the interstitial region must be " + G(0.0));
        engine::write_line(" Total charge  found  in  the elementary cell is " + G(qint - qreq));
    }
    if (collinear) {
        engine::write_line(" Magnetization  in  the  interstitial region  is " + G(mi));
        engine::write_line(" Total magnetization found in elementary cell is " + G(ms + mi));
    }
}

}  // namespace potential
