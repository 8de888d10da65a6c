/*
 * Uses stored polarizability members to estimate how a density responds to its own change.
 * column_charges picks out the plane-wave charges on the columns, screening_coefficients turns
 * their change from input to output into one coefficient per member, and expected_columns predicts
 * the resulting charges. add_member applies a coefficient to the full density. The matrices are
 * stored with the row index running fastest.
 */
#include "lrt_loop/polarizability_screening.h"

#include "engine/run_stop.h"

#include <span>
#include <string>

namespace lrt_chi {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void need(bool ok, const std::string& what) {
    if (!ok) engine::stop_in("LRT_SCRPOT", {what});
}

}  // namespace

std::vector<cplx> column_charges(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& f,
                                 const std::vector<int>& gcol) {
    const int ns = geo.nspin, nb = geo.norbs, n = static_cast<int>(gcol.size());
    std::vector<cplx> c(at(n * ns * nb));
    for (int b = 0; b < nb; ++b)
        for (int s = 0; s < ns; ++s)
            for (int j = 0; j < n; ++j) {
                const int g = gcol[at(j)];
                need(g >= 0 && g <= f.rho_pw.nplw(), "The polarizability column " + std::to_string(j + 1) +
                                                         " lies on plane wave " + std::to_string(g) +
                                                         ", outside the first-order density's 0.." +
                                                         std::to_string(f.rho_pw.nplw()) + ".");
                cplx v = f.rho_pw(g, s, b);
                // The two auxiliary parts exist for the first channel here; further channels take
                // the plane-wave density alone.
                if (b == 0) v += f.aux(g, s, 0) + f.aux(g, s, 1);
                // Column fastest, then spin, then channel: with 3 columns and 2 spins, column 2 of
                // spin 1 in channel 0 is element 5.
                c[at(j + n * (s + ns * b))] = v;
            }
    return c;
}

std::vector<cplx> screening_coefficients(const PolarizabilityScreening& s, int nspin, const std::vector<cplx>& out,
                                         const std::vector<cplx>& in) {
    const int n = s.nplz, last = nspin - 1;
    need(s.scrw.size() == at(n * n), "The screened interaction holds " + std::to_string(s.scrw.size()) +
                                         " elements; the polarizability set has " + std::to_string(n) + " members.");
    // Only the first channel is needed, so arrays that also hold further channels are accepted.
    need(out.size() >= at(n * nspin) && in.size() >= at(n * nspin),
         "The column charges of a pair do not cover the " + std::to_string(n) + " polarizability columns.");
    const double half = static_cast<double>(nspin) / 2.0;
    // r is the change of the charge per column. For one spin the first and last terms coincide,
    // and the factor 1/2 counts them once.
    std::vector<cplx> r(at(n)), w(at(n));
    for (int c = 0; c < n; ++c)
        r[at(c)] = half * (out[at(c)] - in[at(c)] + out[at(c + n * last)] - in[at(c + n * last)]);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < n; ++i) w[at(i)] += s.scrw[at(i + n * c)] * r[at(c)];
    return w;
}

// Adds the polarizability matrix times w to the output charges, spin by spin. It reads out as far
// as n * nspin without a size check of its own; screening_coefficients tests that length for the
// same arrays.
std::vector<cplx> expected_columns(const PolarizabilityScreening& s, int nspin, const std::vector<cplx>& out,
                                   const std::vector<cplx>& w) {
    const int n = s.nplz;
    need(s.plzmat.size() == at(n * n * nspin), "The polarizability matrix holds " + std::to_string(s.plzmat.size()) +
                                                   " elements; the set has " + std::to_string(n) + " members and " +
                                                   std::to_string(nspin) + " spins.");
    std::vector<cplx> e(at(n * nspin));
    for (int sp = 0; sp < nspin; ++sp)
        for (int j = 0; j < n; ++j) {
            cplx v = out[at(j + n * sp)];
            for (int i = 0; i < n; ++i) v += s.plzmat[at(j + n * (i + n * sp))] * w[at(i)];
            e[at(j + n * sp)] = v;
        }
    return e;
}

void add_member(ResponsePair& p, const ResponsePair& member, cplx w) {
    auto add = [w](std::span<cplx> to, std::span<const cplx> from, const char* part) {
        need(to.size() == from.size(), std::string("A polarizability member's ") + part +
                                           " density has another shape than the pair's.");
        // The size test above compares total element counts, which is what this flat loop relies
        // on.
        for (std::size_t k = 0; k < to.size(); ++k) to[k] += w * from[k];
    };
    add(p.f.rho_mt.data(), member.f.rho_mt.data(), "sphere");
    add(p.f.rho_pw.data(), member.f.rho_pw.data(), "interstitial");
    // Pairs without local matrices on either side skip this part; if just one side has them, the
    // size test in add stops the run.
    if (!p.dd.empty() || !member.dd.empty()) add(p.dd.data(), member.dd.data(), "local-matrix");
}

}  // namespace lrt_chi
