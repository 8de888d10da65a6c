/*
 * Removes the net cell charge from first-order densities at q = 0 by subtracting a multiple of
 * their Fermi part. Part G of the main files holds the Fermi part and part D of the working or
 * polarizability files holds the density to correct. Both are pushed through the same Coulomb
 * routines to obtain their charges, and the ratio of the two cell charges is the multiple. The
 * first-order fields and the Coulomb state serve as scratch space and end up with the values of
 * the last density handled.
 */
#include "lrt_loop/fermi_correction.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <cmath>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;

// The label has to end with the opening parenthesis; this function adds the comma and the closing
// one.
void charge_line(const char* label, cplx z) {
    // The cut of 1e-7 matches the last of the seven decimals printed.
    z = kernels::CMP_CUT(z, 1e-7);
    engine::write_line(std::string(" ") + label + kernels::format_F(z.real(), 14, 7) + "," +
                       kernels::format_F(z.imag(), 14, 7) + ")");
}

// The pair's part g of a sphere handler and an interstitial handler into the
// pair's arrays (the local matrices are not taken).
void take(DroLayout& d, DpsLayout& w, char g, const ResponseFileSetup& s, lrt_scf::FirstOrderFields& f) {
    // Clearing first leaves zeros at harmonics and radii the handler does not hold for an atom's
    // sort.
    f.rho_mt.data().assign(f.rho_mt.size(), {});
    const SphereSizes& z = s.spheres;
    for (int a = 1; a <= z.natom; ++a) {
        const std::size_t sort = static_cast<std::size_t>(z.sort_of[static_cast<std::size_t>(a - 1)] - 1);
        // The smaller of the two harmonic counts: a sort with lmaxv = 2 has 9, but a field with
        // room for 4 takes only 4.
        const int nlm = std::min((z.lmaxv[sort] + 1) * (z.lmaxv[sort] + 1), f.rho_mt.nlmc());
        for (int c = 1; c <= z.norbs; ++c)
            for (int sp = 1; sp <= z.nspin; ++sp)
                for (int lm = 1; lm <= nlm; ++lm)
                    for (int i = 0; i <= z.nrad[sort]; ++i) f.rho_mt(i, lm - 1, a - 1, sp - 1, c - 1) = d.rad(g, i, lm, a, sp, c);
    }
    // The plane waves need no clearing, because the loops assign 0..nplw for each spin and channel
    // of the run.
    const PlaneWaveSizes& v = s.waves;
    for (int c = 1; c <= v.norbs; ++c)
        for (int sp = 1; sp <= v.nspin; ++sp)
            for (int i = 0; i <= v.nplw; ++i) f.rho_pw(i, sp - 1, c - 1) = w.at(g, i, sp, c);
}

// part D of (d, w) minus c times part G of (gd, gw), over the run's sizes;
// c = 0 with zero set clears part D.
void subtract(DroLayout& d, DpsLayout& w, DroLayout& gd, DpsLayout& gw, cplx c, bool zero, const ResponseFileSetup& setup) {
    const SphereSizes& z = setup.spheres;
    for (int a = 1; a <= z.natom; ++a) {
        const std::size_t sort = static_cast<std::size_t>(z.sort_of[static_cast<std::size_t>(a - 1)] - 1);
        for (int n = 1; n <= z.norbs; ++n)
            for (int s = 1; s <= z.nspin; ++s) {
                for (int lm = 1; lm <= (z.lmaxv[sort] + 1) * (z.lmaxv[sort] + 1); ++lm)
                    for (int i = 0; i <= z.nrad[sort]; ++i) {
                        cplx& x = d.rad('D', i, lm, a, s, n);
                        // Parts D and G are separate groups, so the same layout may be passed for
                        // both. With zero set, the old value of D and part G do not enter the
                        // result.
                        x = zero ? cplx{} : x - c * gd.rad('G', i, lm, a, s, n);
                    }
                for (int e = 1; e <= lblocked_length(z.lmaxb[sort]); ++e) {
                    cplx& x = d.mat('D', e, a, s, n);
                    x = zero ? cplx{} : x - c * gd.mat('G', e, a, s, n);
                }
            }
    }
    const PlaneWaveSizes& v = setup.waves;
    for (int n = 1; n <= v.norbs; ++n)
        for (int s = 1; s <= v.nspin; ++s)
            for (int i = 0; i <= v.nplw; ++i) {
                cplx& x = w.at('D', i, s, n);
                x = zero ? cplx{} : x - c * gw.at('G', i, s, n);
            }
}

// The correction applies to two schemes only, and only where q vanishes to within 1e-14.
bool at_gamma(const FermiCorrectionInputs& in) {
    return (in.geo->scheme == lrt_scf::kBandResponse || in.geo->scheme == lrt_scf::kMagnons) &&
           std::sqrt(in.q[0] * in.q[0] + in.q[1] * in.q[1] + in.q[2] * in.q[2]) <= 1e-14;
}

// The charges of group g of the two layouts, through the Coulomb pieces.
ResponseCharges charges_of(DroLayout& d, DpsLayout& w, char g, const FermiCorrectionInputs& in, const ResponseFileSetup& setup,
                           int my, int iptb, lrt_scf::FirstOrderFields& f, lrt_scf::CoulombState& coulomb) {
    const lrt_scf::ExcludedWaves none;
    // The order matters: the fields must hold group g before the Coulomb routines run, and
    // response_charges then reads the moments they leave in the pair's state.
    take(d, w, g, setup, f);
    lrt_scf::LRT_PLWSPH(my, iptb, in.q, *in.geo, f, nullptr, coulomb);
    lrt_scf::LRT_POISSON(my, iptb, in.q, 0, *in.geo, none, nullptr, f, coulomb);
    return response_charges(*in.geo, f, coulomb, my, iptb);
}

// The estimate g.est is left to the callers, which print it under labels that differ in their
// capitals.
void fermi_lines(const ResponseCharges& g) {
    charge_line("Fermi part of PSU charge= (", g.psu);
    charge_line("Fermi part of MTS charge= (", g.mts);
    charge_line("Fermi part of INT charge= (", g.inter);
    charge_line("Density of States ------> (", g.cel);
}

}  // namespace

// Splits the charge of a pair into the plane-wave part inside the spheres (psu), the true sphere
// part (mts), the interstitial part (inter) and the whole cell (cel). The Coulomb state must
// already hold this pair's moments.
ResponseCharges response_charges(const lrt_scf::ResponseGeometry& geo, const lrt_scf::FirstOrderFields& f,
                                 const lrt_scf::CoulombState& cs, int my, int iptb) {
    const int ns = geo.nspin, last = ns - 1;
    const lrt_scf::PairCoulomb& pc = cs.pair(my, iptb);
    ResponseCharges r;
    cplx pw{};
    // Without plane waves there is no element 0 to read; pw then stays 0.
    if (geo.nplw() >= 0) {
        // Plane wave 0 times the cell volume is the integral over the cell. The factor ns / 2
        // counts a single spin once, since the first and last spin are then the same element.
        pw = static_cast<double>(ns) * geo.vcell * (f.rho_pw(0, 0, 0) + f.rho_pw(0, last, 0)) / 2.0;
        r.est = static_cast<double>(ns) * geo.vcell / 2.0 *
                (f.rho_pw(0, 0, 0) + f.rho_pw(0, last, 0) + f.aux(0, 0, 0) + f.aux(0, last, 0) + f.aux(0, 0, 1) +
                 f.aux(0, last, 1));
    }
    for (int a = 0; a < geo.natom; ++a) {
        if (geo.ilsv_of(a) < 0) continue;
        for (int s = 0; s < ns; ++s) {
            r.psu += pc.pw_moments[0][cs.at(1, a, s, 0)] + pc.pw_moments[1][cs.at(1, a, s, 0)];
            r.mts += pc.true_moments[cs.at(1, a, s, 0)];
        }
    }
    // The plane-wave integral covers the whole cell, so its share inside the spheres is taken off
    // before the true sphere charge is added. With pw = 5, psu = 2 and mts = 3, inter is 3 and cel
    // is 6.
    r.inter = pw - r.psu;
    r.cel = r.inter + r.mts;
    return r;
}

// Corrects the working density of each active pair in place; without an activity function every
// pair counts as active. Away from q = 0 no file is touched.
void LRT_FRMCOUL(const FermiCorrectionInputs& in, ResponseFileSet& files, lrt_scf::CoulombState& coulomb) {
    if (!at_gamma(in)) return;
    lrt_scf::FirstOrderFields f;
    f.allocate(*in.geo);
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) {
            if (in.activity && in.activity(my, iptb) <= 0) continue;
            DroFiles& dro = files.dro(my, iptb);
            DpsFiles& dps = files.dps(my, iptb);
            // Part G is read in any case: the correction below subtracts it.
            dro.call(ResponseFileSet::kDro, 'R', 'G');
            dps.call(ResponseFileSet::kDps, 'R', 'G');
            // The iterator is compared only when in.kept is set, because the default one belongs
            // to no map.
            const auto kept = in.kept ? in.kept->find({my, iptb}) : FermiCharges::iterator{};
            const bool known = in.kept && kept != in.kept->end();
            // The charges of part D below overwrite every Coulomb array that
            // part G's would have filled.
            const ResponseCharges g =
                known ? kept->second : charges_of(dro.layout(), dps.layout(), 'G', in, files.setup(), my, iptb, f, coulomb);
            // The charges of part G are stored per pair, so a later call given the same map skips
            // their Coulomb run.
            if (in.kept && !known) in.kept->emplace(std::pair{my, iptb}, g);
            // Group D comes from the working file into the same layout that already holds group G,
            // which is left in place for the subtraction.
            dro.call(ResponseFileSet::kDro2, 'R', 'D');
            dps.call(ResponseFileSet::kDps2, 'R', 'D');
            const ResponseCharges d = charges_of(dro.layout(), dps.layout(), 'D', in, files.setup(), my, iptb, f, coulomb);
            // A cell charge of G near zero would blow up the quotient, so D is then written back
            // uncorrected. Otherwise the charges cancel: d.cel = 0.2 and g.cel = 4 give c = 0.05,
            // and 0.2 - 0.05 * 4 = 0.
            if (std::abs(g.cel) > 1e-5)
                subtract(dro.layout(), dps.layout(), dro.layout(), dps.layout(), d.cel / g.cel, false, files.setup());
            dro.call(ResponseFileSet::kDro2, 'W', 'D');
            dps.call(ResponseFileSet::kDps2, 'W', 'D');

            engine::write_line(" Linear Response Self-Consistency Accelerator");
            // The charges printed for D were taken before the subtraction, so they show the
            // imbalance that was found and not what is left.
            charge_line("Change in the PSU charge= (", d.psu);
            charge_line("Change in the MTS charge= (", d.mts);
            charge_line("Change in the INT charge= (", d.inter);
            charge_line("Change in the CEL charge= (", d.cel);
            charge_line("Estimated as Pseudocharge (", d.est);
            fermi_lines(g);
            charge_line("Estimated as Pseudocharge (", g.est);
        }
}

// Applies the same correction to the stored polarizability columns, with the Fermi part of one
// fixed pair for all of them.
void LRT_PLZCOUL(const FermiCorrectionInputs& in, const PolarizabilityColumns& columns, ResponseFileSet& files,
                 lrt_scf::CoulombState& coulomb) {
    if (!at_gamma(in)) return;
    constexpr int my = 2, iptb = 1;
    lrt_scf::FirstOrderFields f;
    f.allocate(*in.geo);
    DroFiles& dro = files.dro(my, iptb);
    DpsFiles& dps = files.dps(my, iptb);
    dro.call(ResponseFileSet::kDro, 'R', 'G');
    dps.call(ResponseFileSet::kDps, 'R', 'G');
    // g is kept by value, because each column below reuses f and the Coulomb state.
    const ResponseCharges g = charges_of(dro.layout(), dps.layout(), 'G', in, files.setup(), my, iptb, f, coulomb);
    engine::write_line(" Fermi part of LRT charge>");
    fermi_lines(g);
    charge_line("Estimated as pseudocharge (", g.est);
    // The Fermi charges are printed even when there is no column to correct.
    if (columns.plzshl == 0 || columns.vectors.empty()) return;

    const int ncol = static_cast<int>(columns.vectors.size());
    for (int j = 1; j <= ncol; ++j) {
        const lattice::Vec3& k = columns.vectors[static_cast<std::size_t>(j - 1)];
        const double length = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
        // Each column gets handlers of its own that live for one pass of the loop, so only one
        // column is held in memory at a time.
        PlzFiles plz(DroLayout::polarizability(files.setup().spheres, {{DroLayout::kPlzUnit, columns.name(j, DroLayout::kPlzUnit)}}, k));
        PlsFiles pls(DpsLayout::polarizability(files.setup().waves, {{DpsLayout::kPlsUnit, columns.name(j, DpsLayout::kPlsUnit)}}));
        plz.call(DroLayout::kPlzUnit, 'R', 'D', 'A');
        pls.call(DpsLayout::kPlsUnit, 'R', 'D', 'A');
        const ResponseCharges c = charges_of(plz.layout(), pls.layout(), 'D', in, files.setup(), my, iptb, f, coulomb);
        // D belongs to the column's layouts, while G is still the one read from the pair's files
        // before the loop.
        if (std::abs(g.cel) > 1e-5)
            subtract(plz.layout(), pls.layout(), dro.layout(), dps.layout(), c.cel / g.cel, false, files.setup());
        // The constant shift moves no charge: its column is zero.
        if (length <= 1e-5) subtract(plz.layout(), pls.layout(), dro.layout(), dps.layout(), 0.0, true, files.setup());
        plz.call(DroLayout::kPlzUnit, 'W', 'D');
        pls.call(DpsLayout::kPlsUnit, 'W', 'D');

        engine::write_line(" From Pi(" + kernels::format_I(j, 2) + "," + kernels::format_I(j, 2) + ") found charges --->");
        charge_line("Change in the PSU charge= (", c.psu);
        charge_line("Change in the MTS charge= (", c.mts);
        charge_line("Change in the INT charge= (", c.inter);
        // For the column at k = 0 the cell charge is labelled as a density of states; its stored
        // density has just been set to zero, but c still holds the charges found before.
        charge_line(length > 1e-5 ? "Change in the CEL charge= (" : "Density of States ------> (", c.cel);
        charge_line("Estimated as Pseudocharge (", c.est);
    }
}

}  // namespace lrt_chi
