// The variation report of a pair: for the plane wave e^{ik·r} the sphere and
// plane-wave sides of the boundary agree and equal the analytic boundary
// averages; the line layout, the spin lines, the moving-sphere header and
// the stores kept for later steps.

#include "lrt_scf/variation_report.h"

#include "lrt_scf/coulomb.h"

#include "response_cell.h"

#include "engine/testing/captured_output.h"
#include "harmonics/ylm.h"
#include "lattice/envelopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;
using testing::wave_index;

// Both vectors are in reciprocal-lattice units: phases are formed as 2π (q+G)·τ. Since q+G is not
// zero, the 8π/k² used below stays finite.
const lattice::Vec3 kQ{0.1, 0.2, 0.05};
const lattice::Vec3 kG0{1.0, 0.0, -1.0};

// The captured output of one report, one string per line. Values are found by their printed text,
// so a change of wording or spacing in the report shows up here as a missing line.
struct Report {
    std::vector<std::string> lines;
    // The value of the first line after the block of atom `atom` (0: totals)
    // that starts with `label`.
    cplx value(const std::string& label, int atom) const {
        // The index runs on from the header search into the label search, so the first match below
        // the header wins. If the header is absent, the index is already at the end and the lookup
        // fails.
        std::size_t i = 0;
        if (atom > 0) {
            // The atom number is padded to two columns: atom 2 gives "position  2" with two
            // blanks, atom 10 gives "position 10".
            const std::string head = "Data  variation ::  atom position " + std::string(atom < 10 ? " " : "") + std::to_string(atom);
            while (i < lines.size() && lines[i].find(head) == std::string::npos) ++i;
        } else {
            while (i < lines.size() && lines[i].find("T o t a l variations") == std::string::npos) ++i;
        }
        for (; i < lines.size(); ++i)
            if (lines[i].rfind(" " + label, 0) == 0) {
                // The search is for "= (" and not a bare parenthesis, because labels such as RO(S)
                // hold one themselves. From "= ( 1.5E+00, 2.0E+00)|..." the two pieces are "
                // 1.5E+00" and " 2.0E+00"; std::stod skips the leading blank.
                const std::size_t open = lines[i].find("= (") + 3, comma = lines[i].find(',', open), close = lines[i].find(')', comma);
                return {std::stod(lines[i].substr(open, comma - open)), std::stod(lines[i].substr(comma + 1, close - comma - 1))};
            }
        // A missing line is recorded as a failure without ending the test, so the zero returned
        // here cannot make a comparison with zero pass unnoticed.
        ADD_FAILURE() << "no line " << label << " for atom " << atom;
        return {};
    }
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// report_scheme, when given, is the scheme of the report alone (the
// Coulomb steps before it run in the band scheme).
Report run_report(Cell& c, int ipol, int iatom, VariationInputs in, VariationStores& stores, int report_scheme = 0) {
    CoulombState st;
    // The steps share st and c.f, each working on what the earlier ones left there, so their order
    // must be kept.
    LRT_PLWSPH(ipol, iatom, kQ, c.geo, c.f, nullptr, st);
    LRT_POISSON(ipol, iatom, kQ, 1, c.geo, {}, nullptr, c.f, st);
    LRT_RADPOT(ipol, iatom, c.geo, st, c.f);
    LRT_POTSUM(kQ, 1, c.geo, {}, c.f);
    SphericalResponse sph;
    DELVZERO(ipol, iatom, 2, kDelradOn, c.geo, c.f, sph);
    // The pointers refer to locals of this function and to the caller's cell. They are set on a
    // by-value copy of the inputs, so none of them outlives the call through the caller's object.
    in.geo = &c.geo;
    in.coulomb = &st;
    in.spherical = &sph;
    in.sort_name = {"Cu", "O"};
    // This writes to the caller's cell, which keeps the new scheme after the return. Zero leaves
    // the scheme as the caller set it.
    if (report_scheme != 0) c.geo.scheme = report_scheme;
    // Capturing starts after the Coulomb steps, so the lines hold the report's output alone.
    engine::testing::CapturedOutput out;
    LRT_PRTVAR(ipol, iatom, kQ, in, c.f, stores);
    Report r;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) r.lines.push_back(line);
    return r;
}

TEST(VariationReport, BoundaryValuesOfAPlaneWaveAgreeOnBothSides) {
    for (int nspin : {1, 2}) {
        Cell c = make_cell(2.5, 3, nspin, 2.0, 1000, 0.009);
        set_plane_wave(c, kQ, kG0);
        VariationStores stores;
        const Report r = run_report(c, 2, 1, {}, stores);
        ASSERT_TRUE(r.has("Linear Response Self-Consistency Accelerator"));
        const lattice::Vec3 k = c.geo.wave(kQ, wave_index(c.geo, kG0));
        // The Coulomb factor of a plane wave in Rydberg units, 8π/k², which turns the density
        // average into the potential average.
        const double kl = lattice::norm(k), vk = 8.0 * PI / (kl * kl);
        for (int a = 1; a <= 2; ++a) {
            const double R = c.geo.smt_of(a - 1);
            // Averaged over a sphere of radius R about τ, e^{ik·r} is its phase at the centre
            // times sin(kR)/(kR). At the centre itself that factor is 1, which is why PS(0) is
            // compared with the bare phase. Atoms count from 1 in the report and from 0 in tau.
            const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(lattice::operator+(kQ, kG0), c.geo.tau[static_cast<std::size_t>(a - 1)]));
            const cplx rho_S = double(nspin) * ph * std::sin(kl * R) / (kl * R);
            const auto near = [&](cplx got, cplx want, const char* what) {
                // The limit is relative for values above 1 and absolute below: 250 may be off by
                // 2.5e-4, 0.3 by 1e-6. It has to stay above the rounding of the printed digits.
                EXPECT_LT(std::abs(got - want), 1e-6 * std::max(1.0, std::abs(want))) << what << " atom " << a << " nspin " << nspin;
            };
            near(r.value("Soft  change in RO(S)", a), rho_S, "RO(S)");
            near(r.value("Total change in PS(S)", a), rho_S, "PS(S)");
            near(r.value("Total change in PS(0)", a), double(nspin) * ph, "PS(0)");
            near(r.value("Soft  change in  V(S)", a), vk * rho_S, "V(S)");
            near(r.value("Total change in  P(S)", a), vk * rho_S, "P(S)");
            near(r.value("Total change in  V(S)", a), r.value("Soft  change in  V(S)", a), "soft and total V");
            // Both spins carry the same wave, so their differences cancel exactly and the zeros
            // need no tolerance.
            if (nspin == 2) {
                EXPECT_EQ(r.value("Soft  change in  B(S)", a), cplx{});
                EXPECT_EQ(r.value("Total change in DP(0)", a), cplx{});
            }
        }
        const cplx zcell = r.value("Change in the <Zcell>", 0), zm = r.value("Change in the <Z-mts>", 0),
                   zi = r.value("Change in the <Z-int>", 0);
        // The three values are rounded separately when printed, with seven decimals, so the sum
        // rule holds only to about that rounding.
        EXPECT_LT(std::abs(zcell - (zm + zi)), 2e-7);
        EXPECT_EQ(r.has("Induced 0-magnet moment"), nspin == 2);
        // Every value line ends in the pair and, in an atom block, the atom, each I2.
        EXPECT_TRUE(r.has(" Change in the MT-zero   = ( 0.0000000E+00, 0.0000000E+00)|DVmtz 2  1")) << r.lines.back();
        EXPECT_TRUE(r.has(")|DtP0 2  1  2"));
    }
}

TEST(VariationReport, StoresKeepTheLowMomentsAndThePolarizabilityCharges) {
    Cell c = make_cell(2.5, 3, 1, 2.0, 200, 0.045);
    set_plane_wave(c, kQ, kG0);
    const int g0 = wave_index(c.geo, kG0);
    VariationInputs in;
    // Two members without a plane wave of the list (a number left unset,
    // -1, and one past the list): their charges are zero, never read.
    in.iplz = {g0, 0, -1, c.geo.nplw() + 1};
    VariationStores stores;
    run_report(c, 2, 1, in, stores);
    // The state inside run_report is gone, so the moments are made again with the same arguments.
    // The exact comparison below relies on c.f still giving the same bits.
    CoulombState st;
    LRT_PLWSPH(2, 1, kQ, c.geo, c.f, nullptr, st);
    const std::vector<cplx>& sph = stores.sphere.at({2, 1});
    for (int a = 0; a < 2; ++a)
        for (int lm = 1; lm <= 16; ++lm) {
            // The store has 16 slots per atom but keeps only l ≤ 2, that is lm 1 to 9; lm 10 to 16
            // (l = 3) stay zero. For the second atom, lm 4 is at 4 - 1 + 16 = 19.
            const cplx want = lm <= 9 ? st.pair(2, 1).true_moments[st.at(lm, a, 0)] : cplx{};
            EXPECT_EQ(sph[static_cast<std::size_t>(lm - 1 + 16 * a)], want) << a << " " << lm;
        }
    const std::vector<cplx>& plz = stores.plz.at({2, 1});
    // The size is asserted first because the four entries are indexed directly below.
    ASSERT_EQ(plz.size(), 4u);
    EXPECT_EQ(plz[0], c.f.rho_pw(g0, 0, 0) + c.f.aux(g0, 0, 0) + c.f.aux(g0, 0, 1));
    EXPECT_EQ(plz[1], c.f.rho_pw(0, 0, 0) + c.f.aux(0, 0, 0) + c.f.aux(0, 0, 1));
    EXPECT_EQ(plz[2], cplx{});
    EXPECT_EQ(plz[3], cplx{});
}

TEST(VariationReport, SchemeHeaders) {
    Cell c = make_cell(1.5, 1, 1, 2.0, 100, 0.09);
    // Set on the cell before the run, so here the Coulomb steps see the magnon scheme too, unlike
    // with report_scheme.
    c.geo.scheme = kMagnons;
    VariationStores stores;
    VariationInputs in;
    in.letter = 'p';
    // The 3 is a perturbation index in this scheme, not an atom: the cell has two atoms.
    const Report r = run_report(c, 1, 3, in, stores);
    EXPECT_TRUE(r.has(" Perturbation Index   3 ; Polarization  \"p\" "));
}

// A phonon pair with spin-orbit channels: the moving-sphere terms change
// only the displaced atom's total lines; every other atom's soft and total
// lines agree, and the spin triples are printed.
TEST(VariationReport, MovingSphereTermsTouchOnlyTheDisplacedAtom) {
    Cell c = make_cell(1.5, 1, 2, 2.0, 100, 0.09);
    c.geo.norbs = 2;
    // The arrays are sized from the geometry, so they must be allocated again once norbs is
    // raised.
    c.f.allocate(c.geo);
    for (int g = 0; g <= c.geo.nplw(); ++g)
        for (int s = 0; s < 2; ++s)
            for (int o = 0; o < 2; ++o) {
                // The values differ between waves, spins and orbital channels so that the spin
                // triples do not cancel.
                c.f.rho_pw(g, s, o) = cplx(0.01 * (g + 1), 0.02 * s - 0.01 * o);
                c.f.v_pw(g, s, o) = cplx(0.03, 0.01 * g);
            }
    density::PlaneWaveField rho0, v0;
    rho0.allocate(c.geo.nplw(), 2, 2);
    v0.allocate(c.geo.nplw(), 2, 2);
    for (int g = 0; g <= c.geo.nplw(); ++g)
        for (int s = 0; s < 2; ++s) {
            rho0(g, s, 0) = cplx(0.2 / (1 + g), 0.1 * s);
            v0(g, s, 0) = cplx(-0.5 / (1 + g), 0.05 * g);
        }
    const density::SiteComponents comps = density::all_components(std::vector<int>{1, 1});
    density::SphereField rho0_mt, v0_mt;
    // The radial extent 100 must match the mesh size given to make_cell above.
    rho0_mt.allocate(100, comps.NLMC, 2, 2, 2);
    v0_mt.allocate(100, comps.NLMC, 2, 2, 2);
    for (cplx& x : rho0_mt.data()) x = cplx(0.3, 0.1);
    for (cplx& x : v0_mt.data()) x = cplx(-0.7, 0.2);
    scfsetup::SphereSet spheres;
    spheres.par = c.geo.par;
    spheres.vcell = c.geo.vcell;
    spheres.tau = c.geo.tau;
    spheres.smt = c.geo.smt;
    VariationInputs in;
    in.letter = 'z';
    in.rho0_pw = &rho0;
    in.v0_pw = &v0;
    in.rho0_mt = &rho0_mt;
    in.v0_mt = &v0_mt;
    in.comps = &comps;
    in.spheres = &spheres;
    VariationStores stores;
    const Report r = run_report(c, 0, 2, in, stores, kPhonons);
    // The "O" is the second entry of sort_name, which run_report fills in.
    EXPECT_TRUE(r.has(" Atom  2 Movement::  polarization  \"z\"          O")) << r.lines.front();
    for (const char* q : {"V(S)", "RO(S)"}) {
        // Labels are right-aligned, so V(S) needs one more blank than RO(S): "Soft  change in
        // V(S)" against "Soft  change in RO(S)".
        const cplx soft1 = r.value(std::string("Soft  change in ") + (q[0] == 'V' ? " " : "") + q, 1);
        const cplx total1 = r.value(std::string("Total change in ") + (q[0] == 'V' ? " " : "") + q, 1);
        EXPECT_EQ(soft1, total1) << q;
        const cplx soft2 = r.value(std::string("Soft  change in ") + (q[0] == 'V' ? " " : "") + q, 2);
        const cplx total2 = r.value(std::string("Total change in ") + (q[0] == 'V' ? " " : "") + q, 2);
        // The comparison is between printed values, so the moving-sphere term must be large enough
        // to show in the printed digits.
        EXPECT_NE(soft2, total2) << q;
    }
    EXPECT_NE(r.value("Soft  change in  P(S)", 2), r.value("Total change in  P(S)", 2));
    EXPECT_EQ(r.value("Soft  change in  P(S)", 1), r.value("Total change in  P(S)", 1));
    EXPECT_TRUE(r.has("Soft  change in Bx(S)   = ("));
    EXPECT_TRUE(r.has("Change in the <MPmts> Y = ("));
}

}  // namespace
}  // namespace lrt_scf
