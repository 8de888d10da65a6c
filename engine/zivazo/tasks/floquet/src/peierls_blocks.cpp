#include "floquet/tight_binding_floquet.h"

#include "engine/run_stop.h"
#include "lattice/clusters.h"
#include "numkernels/bessel_jy.h"
#include "structure/floquet_settings.h"
#include "tbmodel/ftb_run.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

using tbmodel::Vec3;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::string vec_text(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.6f, %.6f, %.6f)", v[0], v[1], v[2]);
    return buf;
}

std::string bond_text(int i, int j, int u, const Vec3& t) {
    return " Bond of atom " + std::to_string(i) + ", neighbour " + std::to_string(j) + " (atom " + std::to_string(u) +
           ", translation " + vec_text(t) + ")";
}

}  // namespace

FloquetSizes tight_binding_sizes(const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo) {
    FloquetSizes z;
    z.form = FORM_TIGHT_BINDING;
    z.nfzone = flo.nfzone;
    z.nspin = tb.s.nspin;
    z.norbs = tb.s.norbs;
    z.nband = tb.basis.ntbs;
    z.nkpt = tb.nk(tbmodel::LIST_BAND);
    z.nkpt_wgt = tb.nk(tbmodel::LIST_WEIGHT);
    z.natom = tb.s.natom;
    z.nnbmax = tb.env ? tb.env->NENVMAX : 0;
    return z;
}

void FLO_FLOMAT(FloquetState& st, const tbmodel::FtbRun& tb, const zivazo::FloquetSettings& flo) {
    tb.poll();
    const lattice::ClusterTables& env = *tb.env;
    const int N = flo.nfzone;
    const double phi = flo.phivec;
    std::vector<double> bj(at(2 * N + 1)), dj(at(2 * N + 1)), by(at(2 * N + 1)), dy(at(2 * N + 1));
    for (int i = 1; i <= st.sz.natom; ++i) {
        const int nnb = env.NENV[at(i - 1)];
        for (int j = 0; j <= nnb; ++j) {
            // The electron's displacement along the bond: the site of the
            // neighbour seen from the atom (the cluster's site vector).  The
            // Bloch factor of the bond takes the lattice vector instead,
            // as the static model does; the two differ by a phase of the
            // atom positions that does not depend on time.
            const Vec3& d = env.RENV[at(i - 1)][at(j)];
            const double a = dot(flo.vp1, d), b = dot(flo.vp2, d);
            // A(t).d = a sin(wt) + b sin(wt + phi) = rho sin(wt + theta).
            const double x = a + b * std::cos(phi), y = b * std::sin(phi);
            const double rho = std::hypot(x, y);
            const double theta = rho == 0.0 ? 0.0 : std::atan2(y, x);
            int nmax = 0;
            numkernels::LIB_BESSJY(2 * N, rho, nmax, bj, dj, by, dy);
            // Orders the recurrence did not reach are below its precision.
            for (int m = nmax + 1; m <= 2 * N; ++m) bj[at(m)] = 0.0;
            for (int p = -N; p <= N; ++p)
                for (int q = -N; q <= N; ++q) {
                    const int n = q - p;
                    const double jn = n >= 0 ? bj[at(n)] : ((-n) % 2 == 0 ? 1.0 : -1.0) * bj[at(-n)];
                    st.peierls_block(p, q, i, j) = jn * std::polar(1.0, n * theta);
                }
        }
    }
    // The reverse bond of (i, j) is the neighbour D of u = atom of j whose
    // atom is i and whose translation is the opposite one: its bond vector
    // is exactly -d, so its blocks are the conjugate transpose.
    for (int i = 1; i <= st.sz.natom; ++i) {
        const int nnb = env.NENV[at(i - 1)];
        for (int j = 0; j <= nnb; ++j) {
            const int u = env.IATENV[at(i - 1)][at(j)];
            const Vec3& t = env.RENV[at(i - 1)][at(j)];
            int D = -1;
            for (int c = 0; c <= env.NENV[at(u - 1)]; ++c) {
                if (env.IATENV[at(u - 1)][at(c)] != i) continue;
                const Vec3& tc = env.RENV[at(u - 1)][at(c)];
                const Vec3 sum{t[0] + tc[0], t[1] + tc[1], t[2] + tc[2]};
                if (dot(sum, sum) <= 1e-7) {
                    D = c;
                    break;
                }
            }
            if (D < 0)
                engine::stop_in("FLO_FLOMAT",
                                {bond_text(i, j, u, t) + ":",
                                 " no neighbour of atom " + std::to_string(u) + " leads back to atom " + std::to_string(i) +
                                     " with the opposite translation; the neighbour lists must hold every bond both ways."},
                                "<FLO_FLOMAT>:: CANNOT FIND CONJUGATE");
            for (int p = -flo.nfzone; p <= flo.nfzone; ++p)
                for (int q = -flo.nfzone; q <= flo.nfzone; ++q) {
                    const cplx x = st.peierls_block(p, q, i, j), y = st.peierls_block(q, p, u, D);
                    if (std::abs(x - std::conj(y)) > 1e-7)
                        engine::stop_in("FLO_FLOMAT",
                                        {bond_text(i, j, u, t) + ":",
                                         " its Peierls blocks are not the conjugates of those of neighbour " +
                                             std::to_string(D) + " of atom " + std::to_string(u) + " (zones " +
                                             std::to_string(p) + ", " + std::to_string(q) + ")."},
                                        "<FLO_FLOMAT>:: FLOMAT IS NOT HERMITIAN");
                }
        }
    }
}

}  // namespace floquet
