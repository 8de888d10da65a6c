/*
 * Removes from a band-mode density response at q = 0 the net cell charge it carries, by
 * subtracting a multiple of the Fermi-level density. For each active pair it solves the Coulomb
 * problem twice, first for the G part and then for the D part, and takes the cell charge of each.
 * Their ratio scales G before it is subtracted from D, and the result goes back to the second
 * units. One set of field arrays and one Coulomb state serve both solutions, so the charges of the
 * first must be taken before the second starts.
 */
#include "lrt_chi/fermi_correction.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;

void charge_line(const char* label, cplx z) {
    // The cut at 1e-7 matches the seven decimals printed. The label has to end with the opening
    // parenthesis, since only the closing one is added here.
    z = kernels::CMP_CUT(z, 1e-7);
    engine::write_line(std::string(" ") + label + kernels::format_F(z.real(), 14, 7) + "," +
                       kernels::format_F(z.imag(), 14, 7) + ")");
}

// The pair's part g of a sphere handler and an interstitial handler into the
// pair's arrays (the local matrices are not taken).
void take(DroLayout& d, DpsLayout& w, char g, const ResponseFileSetup& s, lrt_scf::FirstOrderFields& f) {
    // Cleared first because atoms may fill fewer components or radial points than the array holds,
    // and values of the part taken before would otherwise stay there.
    f.rho_mt.data().assign(f.rho_mt.size(), {});
    const SphereSizes& z = s.spheres;
    for (int a = 1; a <= z.natom; ++a) {
        const std::size_t sort = static_cast<std::size_t>(z.sort_of[static_cast<std::size_t>(a - 1)] - 1);
        // The smaller of the two limits counts: lmaxv = 3 gives 16 components on file, but if the
        // array holds 9, only the first 9 are taken.
        const int nlm = std::min((z.lmaxv[sort] + 1) * (z.lmaxv[sort] + 1), f.rho_mt.nlmc());
        for (int c = 1; c <= z.norbs; ++c)
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int lm = 1; lm <= nlm; ++lm)
                    for (int i = 0; i <= z.nrad[sort]; ++i) f.rho_mt(i, lm - 1, a - 1, sp - 1, c - 1) = d.rad(g, i, lm, a, sp, c);
    }
    const PlaneWaveSizes& v = s.waves;
    for (int c = 1; c <= v.norbs; ++c)
        for (int sp = 1; sp <= v.nspin; ++sp)
            for (int i = 0; i <= v.nplw; ++i) f.rho_pw(i, sp - 1, c - 1) = w.at(g, i, sp, c);
}

}  // namespace

ResponseCharges response_charges(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& f,
                                 const lrt_scf::CoulombState& cs, int my, int iptb) {
    const int ns = geo.nspin, last = ns - 1;
    const lrt_scf::PairCoulomb& pc = cs.pair(my, iptb);
    ResponseCharges r;
    cplx pw{};
    if (geo.nplw() >= 0) {
        // Only wave 0 has a nonzero cell integral. With one spin, first and last are the same
        // entry and the result is vcell times it; with two spins it is vcell times their sum.
        pw = static_cast<double>(ns) * geo.vcell * (f.rho_pw(0, 0, 0) + f.rho_pw(0, last, 0)) / 2.0;
        r.est = static_cast<double>(ns) * geo.vcell / 2.0 *
                (f.rho_pw(0, 0, 0) + f.rho_pw(0, last, 0) + f.aux(0, 0, 0) + f.aux(0, last, 0) + f.aux(0, 0, 1) +
                 f.aux(0, last, 1));
    }
    for (int a = 0; a < geo.natom; ++a) {
        // Atoms with a negative l limit add nothing to the sphere sums.
        if (geo.ilsv_of(a) < 0) continue;
        for (int s = 0; s < ns; ++s) {
            r.psu += pc.pw_moments[0][cs.at(1, a, s, 0)] + pc.pw_moments[1][cs.at(1, a, s, 0)];
            r.mts += pc.true_moments[cs.at(1, a, s, 0)];
        }
    }
    r.inter = pw - r.psu;
    r.cel = r.inter + r.mts;
    return r;
}

void LRT_FRMCOUL(const FermiCorrectionInputs& in, ResponseFileSet& files, lrt_scf::CoulombState& coulomb) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    if (geo.scheme != lrt_scf::kBandResponse) return;
    // A net charge can only appear in the uniform response, so any q longer than the tolerance
    // leaves the files and the Coulomb state alone.
    if (std::sqrt(in.q[0] * in.q[0] + in.q[1] * in.q[1] + in.q[2] * in.q[2]) > 1e-14) return;
    const lrt_scf::ExcludedWaves none;
    lrt_scf::FirstOrderFields f;
    f.allocate(geo);
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) {
            if (in.activity && in.activity(my, iptb) <= 0) continue;
            DroFiles& dro = files.dro(my, iptb);
            DpsFiles& dps = files.dps(my, iptb);
            dro.call(ResponseFileSet::kDro, 'R', 'G');
            dps.call(ResponseFileSet::kDps, 'R', 'G');
            take(dro.layout(), dps.layout(), 'G', files.setup(), f);
            lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, f, nullptr, coulomb);
            lrt_scf::LRT_POISSON(my, iptb, in.q, 0, geo, none, nullptr, f, coulomb);
            const ResponseCharges g = response_charges(geo, f, coulomb, my, iptb);

            // Reading D leaves G in the same layouts, where the subtraction below still needs it.
            dro.call(ResponseFileSet::kDro2, 'R', 'D');
            dps.call(ResponseFileSet::kDps2, 'R', 'D');
            take(dro.layout(), dps.layout(), 'D', files.setup(), f);
            lrt_scf::LRT_PLWSPH(my, iptb, in.q, geo, f, nullptr, coulomb);
            lrt_scf::LRT_POISSON(my, iptb, in.q, 0, geo, none, nullptr, f, coulomb);
            const ResponseCharges d = response_charges(geo, f, coulomb, my, iptb);

            // The charge is linear in the density, so D - c G has no cell charge: 0.02 in D and 4
            // in G give c = 0.005, and 0.02 - 0.005 * 4 = 0. A G charge near zero would make the
            // ratio blow up, so D then stays as read.
            if (std::abs(g.cel) > 1e-5) {
                const cplx c = d.cel / g.cel;
                const SphereSizes& z = files.setup().spheres;
                // The subtraction works on the layouts, not on the field arrays, so it reaches
                // components that take() cut off and the local matrices it does not copy.
                DroLayout& r = dro.layout();
                for (int a = 1; a <= z.natom; ++a) {
                    const std::size_t sort = static_cast<std::size_t>(z.sort_of[static_cast<std::size_t>(a - 1)] - 1);
                    for (int n = 1; n <= z.norbs; ++n)
                        for (int s = 1; s <= z.nspin; ++s) {
                            for (int lm = 1; lm <= (z.lmaxv[sort] + 1) * (z.lmaxv[sort] + 1); ++lm)
                                for (int i = 0; i <= z.nrad[sort]; ++i) r.rad('D', i, lm, a, s, n) -= c * r.rad('G', i, lm, a, s, n);
                            for (int e = 1; e <= lblocked_length(z.lmaxb[sort]); ++e) r.mat('D', e, a, s, n) -= c * r.mat('G', e, a, s, n);
                        }
                }
                const PlaneWaveSizes& v = files.setup().waves;
                for (int n = 1; n <= v.norbs; ++n)
                    for (int s = 1; s <= v.nspin; ++s)
                        for (int i = 0; i <= v.nplw; ++i) dps.layout().at('D', i, s, n) -= c * dps.layout().at('G', i, s, n);
            }
            dro.call(ResponseFileSet::kDro2, 'W', 'D');
            dps.call(ResponseFileSet::kDps2, 'W', 'D');

            engine::write_line(" Linear Response Self-Consistency Accelerator");
            // The changes printed are those of D before the subtraction.
            charge_line("Change in the PSU charge= (", d.psu);
            charge_line("Change in the MTS charge= (", d.mts);
            charge_line("Change in the INT charge= (", d.inter);
            charge_line("Change in the CEL charge= (", d.cel);
            charge_line("Estimated as Pseudocharge (", d.est);
            charge_line("Fermi part of PSU charge= (", g.psu);
            charge_line("Fermi part of MTS charge= (", g.mts);
            charge_line("Fermi part of INT charge= (", g.inter);
            charge_line("Density of States ------> (", g.cel);
            charge_line("Estimated as Pseudocharge (", g.est);
        }
}

}  // namespace lrt_chi
