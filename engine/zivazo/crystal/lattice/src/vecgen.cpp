/*
 * Chooses the real-space and reciprocal-space vectors for the Ewald sums and lists the distinct
 * vectors that connect pairs of atoms. VECGEN first collects the connecting vectors with their
 * angular-momentum limits, then derives radii from the wanted number of vectors, generates the
 * lists and estimates the error of cutting them off. VECGEN_ACCURATE repeats this with twice as
 * many vectors until the estimates pass or a limit is reached.
 */
#include "lattice/vecgen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"

namespace lattice {

namespace {

bool same_vector(const Vec3& u, const Vec3& v) {
    return std::abs(u[0] - v[0]) <= 1e-10 && std::abs(u[1] - v[1]) <= 1e-10 && std::abs(u[2] - v[2]) <= 1e-10;
}

// A single site at the origin makes SITEGEN return bare lattice points.
std::vector<Vec3> lattice_within(double r, const Mat3& t) {
    const Vec3 origin{0.0, 0.0, 0.0};
    return SITEGEN(r, t, std::span<const Vec3>(&origin, 1)).sites;
}

// Maps each atom pair (i, j) to its difference vector at IDVEC[i + n * j] and stores equal
// differences once. Two atoms at different sites give three vectors, 0, d and -d, and IDVEC = {0,
// 2, 1, 0}. A shared vector keeps the largest limits any of its pairs needs.
void connecting_vectors(const LatticeInput& in, LatticeLists& out) {
    const int n = in.natom();
    out.IDVEC.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const Vec3 d = in.TAU[static_cast<std::size_t>(i)] - in.TAU[static_cast<std::size_t>(j)];
            int found = -1;
            for (std::size_t k = 0; k < out.DVEC.size(); ++k)
                if (same_vector(out.DVEC[k], d)) {
                    found = static_cast<int>(k);
                    break;
                }
            if (found < 0) {
                found = static_cast<int>(out.DVEC.size());
                out.DVEC.push_back(d);
                // The limits start at -1, below any sum of real limits, so the first pair sets
                // them through max.
                out.LMXS.push_back(-1);
                out.LMXD.push_back(-1);
                out.LMXV.push_back(-1);
            }
            out.IDVEC[static_cast<std::size_t>(i + n * j)] = found;
            // IS numbers the sorts from 1, the limit arrays from 0.
            const auto si = static_cast<std::size_t>(in.IS[static_cast<std::size_t>(i)] - 1);
            const auto sj = static_cast<std::size_t>(in.IS[static_cast<std::size_t>(j)] - 1);
            const auto f = static_cast<std::size_t>(found);
            // The class is read for both orientations of the pair (the k-point
            // expansion takes tail rows of one atom against basis columns of
            // the other), so it holds the components either needs.
            out.LMXS[f] = std::max({out.LMXS[f], in.LMAXB[si] + 1 + in.LMAXT[sj], in.LMAXT[si] + 1 + in.LMAXB[sj]});
            out.LMXD[f] = std::max(out.LMXD[f], in.LMAXB[si] + 1 + in.LMAXB[sj]);
            out.LMXV[f] = std::max(out.LMXV[f], in.LMAXV[si] + in.LMAXV[sj] + 2);
        }
    out.NDVEC = static_cast<int>(out.DVEC.size());
    // Up to angular momentum l there are (l + 1)^2 harmonics: 9 for l = 2, and none for the -1
    // that LMXN holds.
    auto squares = [](const std::vector<int>& l) {
        std::vector<int> s(l.size());
        for (std::size_t k = 0; k < l.size(); ++k) s[k] = (l[k] + 1) * (l[k] + 1);
        return s;
    };
    out.LMXN.assign(out.DVEC.size(), -1);
    out.NLMS = squares(out.LMXS);
    out.NLMD = squares(out.LMXD);
    out.NLMV = squares(out.LMXV);
    out.NLMN = squares(out.LMXN);
    int con = 0, mad = 0;
    // The maximum is taken over each vector's own sum, because one record holds both arrays of one
    // vector. If NLMS = 36 and NLMD = 25 is the largest pair, RECLCON = 4 * 61 + 4 = 248.
    for (std::size_t k = 0; k < out.DVEC.size(); ++k) {
        con = std::max(con, out.NLMS[k] + out.NLMD[k]);
        mad = std::max(mad, out.NLMV[k]);
    }
    out.RECLCON = 4 * con + 4;
    out.RECLMAD = 4 * mad + 2;
}

std::string e14(double v) { return kernels::format_E(v, 14, 7); }

}  // namespace

LatticeLists VECGEN(const LatticeInput& in) {
    if (in.check_abort) in.check_abort();
    LatticeLists out;
    out.natom = in.natom();
    connecting_vectors(in, out);

    const double g = (in.natom() == 1 && !in.NKAP.empty() && in.NKAP[0] == 1) ? 2.5 : 4.0;
    // s shifts work between the two spaces: a larger EVALD gives fewer real-space vectors, more
    // reciprocal ones and a larger ETA. With g = 4, EVALD = 1 and NVECS = 300, s = 2 leaves 150
    // and 600.
    const double s = std::sqrt(g * in.EVALD);
    const auto nr0 = static_cast<long>(std::trunc(in.NVECS / s));
    const auto ng0 = static_cast<long>(std::trunc(in.NVECS * s));
    const double v = std::abs(triple(in.A));
    const double vb = std::abs(triple(in.B));
    // A sphere of radius R holds about 4/3 pi R^3 / v lattice points; solving for R gives the cube
    // root. The added 1e-4 keeps points lying right on the radius inside.
    out.Rmax = std::cbrt(0.75 * static_cast<double>(nr0) * v / M_PI) + 1e-4;
    out.Gmax = std::cbrt(0.75 * static_cast<double>(ng0) * vb / M_PI) + 1e-4;
    out.Smax = std::cbrt(0.75 * static_cast<double>(nr0 + ng0) * v / M_PI) + 1e-4;
    out.RVEC = lattice_within(out.Rmax, in.A);
    out.GVEC = lattice_within(out.Gmax, in.B);
    out.SVEC = lattice_within(out.Smax, in.A);
    out.ETA = std::sqrt(M_PI) * std::pow(g * in.EVALD, 1.0 / 6.0) / std::cbrt(v);
    const double c = std::cbrt(1.329340388179137 * in.NVECS);
    // Always negative for a positive NVECS, so the square root of -EMIN below is real.
    out.EMIN = -std::pow(c, 4) / (out.Smax * out.Smax * in.PAR * in.PAR);

    // The errors are judged at the worst case: the longest connecting vector and k-point that
    // remain after LIB_SHORTVEC has reduced them by the lattice.
    double dmax = 0.0;
    Vec3 shift{};
    for (const Vec3& d : out.DVEC) dmax = std::max(dmax, norm(LIB_SHORTVEC(d, out.RVEC, shift)));
    double kmax = 0.0;
    for (const auto& panel : in.XKP)
        for (const Vec3& k : panel) kmax = std::max(kmax, norm(LIB_SHORTVEC(k, out.GVEC, shift)));

    // Each estimate is the size of the terms just beyond the cutoff. ETA * (Rmax - dmax) = 4 gives
    // exp(-16), about 1.1e-7, which accuracy_lost still rejects. acc3 uses EMIN, the energy with
    // the slowest decay among those summed directly.
    out.acc1 = std::exp(-out.ETA * out.ETA * (out.Rmax - dmax) * (out.Rmax - dmax));
    out.acc2 = std::exp(-M_PI * M_PI * (out.Gmax - kmax) * (out.Gmax - kmax) / (out.ETA * out.ETA));
    out.acc3 = std::exp(-std::sqrt(-out.EMIN) * in.PAR * std::abs(out.Smax - dmax));

    engine::write_line("");
    engine::write_line(" Result from VECGEN for direct/reciprocal spaces -->");
    auto radius_line = [](const char* name, double r, double acc, std::size_t count) {
        engine::write_line(std::string(" ") + name + e14(r) + "; Accuracy=" + e14(acc) + "; # of vectors=" +
                           kernels::format_I(static_cast<long long>(count), 6));
    };
    radius_line("Rmax=", out.Rmax, out.acc1, out.RVEC.size());
    radius_line("Gmax=", out.Gmax, out.acc2, out.GVEC.size());
    radius_line("Smax=", out.Smax, out.acc3, out.SVEC.size());
    engine::write_line(" Min.energy for using Evald\"s method=" + e14(out.EMIN) + " Ry");
    engine::write_line(" Total # of connecting vectors found " + kernels::format_I(out.NDVEC, 7));
    engine::write_line("");
    if (accuracy_lost(out))
        engine::write_line(" LOST OF ACCURACY DETECTED IN STRUCTURE CONSTANTS, INCREASE NVECS IN STRFILE TO AVOID THIS MESSAGE");
    return out;
}

bool accuracy_lost(const LatticeLists& lists) { return lists.acc1 > 1e-7 || lists.acc2 > 1e-7 || lists.acc3 > 1e-7; }

// Takes the input by value, so the raised NVECS stays local. Starting at 300 with a limit of 1000
// it tries 300 and 600 and then returns, as 1200 would exceed the limit. NVECS has to start above
// zero for the doubling to make progress.
LatticeLists VECGEN_ACCURATE(LatticeInput in, int max_nvecs) {
    for (;;) {
        LatticeLists lists = VECGEN(in);
        if (!accuracy_lost(lists)) return lists;
        // Lost accuracy is a warning: the run goes on with the lists as they
        // are once NVECS may grow no further.
        if (2 * in.NVECS > max_nvecs) return lists;
        in.NVECS *= 2;
        engine::write_line(" NVECS raised to" + kernels::list_directed_int(in.NVECS) + " for accurate structure constants");
    }
}

}  // namespace lattice
