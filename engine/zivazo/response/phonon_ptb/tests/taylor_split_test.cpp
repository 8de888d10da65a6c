// The Taylor split of the interstitial band terms.  With the split on, the
// interstitial terms take the plane waves inside the Taylor sphere from the
// pair's plane-wave images and the envelopes' outer plane waves from the
// orbital records made once per panel (the interstitial parameters, the
// gradient file, the Bloch sums of the first-order potentials and the
// k-mesh band sums).  Those records hold the outer plane waves at G and at
// q + G, so at k' = 0 the split is exact: the band terms of the split pass
// equal those of a pass whose interstitial terms take every plane wave of
// the envelopes from the images.  The cell is the small Taylor cell, one
// k-point (k = 0) whose star is the identity, every displacement of both
// atoms selected, each with its own first-order potential.

#include "phonon_ptb/dynamical_band_terms.h"

#include "phonons/fourier_sums.h"
#include "phonon_ptb/spherical_blocks.h"

#include "engine/testing/unique_temp_path.h"
#include "taylor_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace phonon_ptb {
namespace {

using taylor_test::V3;
std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

constexpr int kStates = 3, kFull = 2;

struct SplitCell : taylor_test::TaylorCell {
    std::vector<int> task = std::vector<int>(6, 1);
    responsesums::Displacements sel;
    std::vector<cplx> vint;
    std::map<int, std::vector<cplx>> dvint;  // by (mu + 1) + 3 (a - 1)
    lrt_kernel::CoefficientTables tables;
    lrt_kernel::PlaneWaveImageInputs waves;
    lrt_kernel::CoefficientPair coefficients;
    lrt_chi::WeightRecordLayout layout{0, 0};
    std::vector<double> weight{0.8}, energies{-0.6, -0.2, 0.5};
    responsesums::FirstOrderMatrices none;
    std::vector<cplx> no_v;
    std::map<std::string, std::vector<cplx>> bloch;  // records of each perturbation
    std::unique_ptr<responsesums::ScratchRecords> iupin, band_sums;
    responsesums::FourierSumShape fshape;

    static int in_basis(int l, int atom, int kappa) { return atom == 1 ? (kappa == 1 && l <= 1) : l == 0; }
    static int key(int mu, int a) { return (mu + 1) + 3 * (a - 1); }
    int last() const { return static_cast<int>(lat.n.size()) - 1; }
    int nb() const { return static_cast<int>(tails.orbitals.size()); }

    // first_order: each displacement's first-order potential (else zero).
    SplitCell(std::array<double, 3> q, bool first_order) {
        sel.natom = 2;
        sel.mask = task;
        std::mt19937 g(41);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // Real-space potentials hold the differences of the envelope plane
        // waves only where the box does: keep them short.
        auto potential = [&](const V3& n, double size) {
            const int n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            return n2 > 2 ? cplx() : size * cplx(u(g), u(g)) / (1.0 + n2);
        };
        for (const V3& n : lat.n) vint.push_back(potential(n, 0.3));
        // The ground-state potential is real in the cell: V(-G) = V(G)*.
        std::vector<cplx> real(vint.size());
        for (std::size_t i = 0; i < vint.size(); ++i) {
            const V3& n = lat.n[i];
            real[i] = 0.5 * (vint[i] + std::conj(vint[uz(lat.box.number(-n[0], -n[1], -n[2]))]));
        }
        vint = real;
        for (int a = 1; a <= 2; ++a)
            for (int mu = -1; mu <= 1; ++mu)
                for (const V3& n : lat.n) dvint[key(mu, a)].push_back(potential(n, first_order ? 0.2 : 0.0));
        none.resize(kStates, 2);
        no_v.assign(none.delh.size(), cplx());

        tables.limits.nspin = 1;
        tables.limits.norbs = 1;
        tables.limits.nkap = 2;
        tables.limits.lmaxb = {1, 0};
        tables.limits.lmaxt = {1, 0};
        tables.limits.basis_code = in_basis;
        tables.runtask_state = 4;
        tables.nkpt = {1};
        tables.nb_total = {kStates};
        tables.nb_h = {0};
        tables.nb_empty = {kStates};
        tables.nb_filled = {kFull};
        tables.kpt = {{{0.0, 0.0, 0.0}}};
        tables.star_op = {1};
        lrt_kernel::ImageOperation identity;
        identity.lmat.assign(10, cplx());
        identity.lmat[0] = 1.0;
        for (int i = 0; i < 3; ++i) identity.lmat[uz(1 + 4 * i)] = 1.0;
        identity.spin = {1.0, 0.0, 0.0, 1.0};
        identity.atom = {1, 2};
        identity.shift.assign(2, {0.0, 0.0, 0.0});
        tables.ops = {identity};
        waves.envelopes = &env;
        waves.tau = tails.tau;
        waves.atom_sort = {1, 2};
        waves.qvec = {q};
        waves.lrt_scheme = 2;
        waves.basis_code = [](int l, int atom, int kappa, int) { return in_basis(l, atom, kappa); };
        for (auto* x : {&coefficients.vk_basis, &coefficients.vkq_basis}) {
            *x = lrt_kernel::SphereCoefficients(4, 2, 2, 1, kStates);
            for (int jb = 1; jb <= kStates; ++jb)
                for (int a = 1; a <= 2; ++a)
                    for (int k = 1; k <= 2; ++k)
                        for (int lm = 1; lm <= 4; ++lm)
                            (*x)(lm, a, k, 1, jb) = in_basis(responsesums::harmonic_l(lm), a, k) ? cplx(u(g), u(g)) : cplx();
        }
        if (q == std::array<double, 3>{}) coefficients.vkq_basis = coefficients.vk_basis;  // the same states

        // The records of the panel: interstitial parameters, Bloch sums and
        // the band sums of the k-mesh (its one k-point).
        iupin = phonons::RINTPAR(parameters(), engine::testing::unique_temp_path("split_iupin"), nullptr, {});
        for (int a = 1; a <= 2; ++a)
            for (int mu = -1; mu <= 1; ++mu)
                lrt_setup::bloch_sum_records(tails, q, dvint.at(key(mu, a)), last(), 1, 1,
                                             [&](std::int64_t r, std::span<const cplx> v) {
                                                 bloch[std::to_string(key(mu, a)) + "/" + std::to_string(r)].assign(v.begin(), v.end());
                                             });
        responsesums::SphereShape shape;
        shape.natom = 2;
        shape.nkap = 2;
        shape.atom_sort = {1, 2};
        shape.lmaxb = {1, 0};
        shape.lmaxt = {1, 0};
        shape.set_all_heads();
        for (int l = 0; l <= 1; ++l) shape.basis[uz(2 * 2 + l)] = 0;  // atom 1, kappa 2
        fshape.nb = nb();
        fshape.last = tails.nfour;
        fshape.taylor = true;
        fshape.nlmb = 4;
        fshape.ibas.assign(16, 0);
        for (const lrt_setup::BasisOrbital& o : tails.orbitals)
            fshape.ibas[uz(((o.kappa - 1) * 2 + o.atom - 1) * 4 + o.l * (o.l + 1) + o.m)] = o.row;
        fshape.pos = tails.tau;
        band_sums = phonons::PHN_SUMFILE(shape, fshape, engine::testing::unique_temp_path("split_sums"), nullptr);
        phonons::PairPlaneWaves images;
        phonons::PHN_PLWKQ(tables, waves, coefficients, 1, 1, 1, 1, images);
        responsesums::CoefficientTable h1, h2;
        responsesums::PlaneWaveTable f1, f2;
        auto heads = [&](const lrt_kernel::SphereCoefficients& c, responsesums::CoefficientTable& t) {
            t.resize(4, 2, 2, 1, kStates);
            for (int jb = 1; jb <= kStates; ++jb)
                for (int a = 1; a <= 2; ++a)
                    for (int k = 1; k <= 2; ++k)
                        for (int lm = 1; lm <= 4; ++lm) t(lm, a, k, 1, jb) = c(lm, a, k, 1, jb);
        };
        auto fourier = [&](const lrt_kernel::PlaneWaveCoefficients& c, responsesums::PlaneWaveTable& t) {
            t.resize(tails.nfour, 1, kStates);
            for (int jb = 1; jb <= kFull; ++jb)
                for (int n = 0; n <= tails.nfour; ++n) t(n, 1, jb) = c(n, 1, jb);
        };
        heads(coefficients.vkq_basis, h1);
        heads(coefficients.vk_basis, h2);
        fourier(images.pwqt, f1);
        fourier(images.pwkt, f2);
        phonons::SumPairInput in;
        in.mode = 4;
        in.nbfirst = kStates;
        in.nblast = kFull;
        in.weights = weight;
        in.layout = &layout;
        in.head1 = &h1;
        in.head2 = &h2;
        in.fou1 = &f1;
        in.fou2 = &f2;
        PHN_SUMKQ(shape, fshape, in, *band_sums);
    }

    phonons::InterstitialParameterInput parameters() const {
        phonons::InterstitialParameterInput in;
        in.tails = &tails;
        in.q = waves.qvec[0];
        in.alat = taylor_test::kAlat;
        in.mode = 4;
        in.potential = [this](int, int) { return std::span<const cplx>(vint); };
        return in;
    }

    BandTermSource source(bool split) {
        BandTermSource src;
        src.nstates = kStates;
        src.perturbation = [this, split](int mu, int a, int, int, int) {
            PerturbationBandTerms t;
            t.spheres.mode = 1;
            t.tables = &tables;
            t.images = &waves;
            t.coefficients = &coefficients;
            t.iq = 1;
            phonons::InterstitialSecondOrderInput& in = t.interstitial;
            in.nbfil = kFull;
            in.natom = 2;
            in.alat = taylor_test::kAlat;
            in.ngm = split ? tails.nfour : last();
            in.gplw = lat.gplw;
            in.box = &lat.box;
            in.nplw = last();
            in.vint = vint;
            in.dvint = dvint.at(key(mu, a));
            return t;
        };
        src.pair = [this](int, int, int) {
            PairBandSums b;
            b.bands.nbemp = kStates;
            b.bands.nbfil = kFull;
            b.bands.nbtot = kStates;
            b.bands.e_k = energies;
            b.bands.e_kq = energies;
            b.bands.weights = weight;
            b.bands.layout = &layout;
            b.first = b.second = &none;
            b.delv2 = no_v;
            return b;
        };
        if (!split) return src;
        src.taylor_panel = [this](int) {
            TaylorPanelFiles f;
            f.parameters = parameters();
            f.gradient_path = engine::testing::unique_temp_path("split_grad");
            f.second_path = engine::testing::unique_temp_path("split_second");
            f.nb = nb();
            f.ngm = tails.nfour;
            phonons::TaylorDynamicalInput& t = f.terms;
            t.ngm = tails.nfour;
            t.selection = &sel;
            t.orbitals = &tails.orbitals;
            t.iupin = phonons::record_reader(*iupin);
            t.band_sums = phonons::band_sum_reader(*band_sums, fshape, nb(), tails.nfour);
            t.bloch = [this](int m, int a, std::int64_t r, std::span<cplx> v) {
                const std::vector<cplx>& rec = bloch.at(std::to_string(key(m, a)) + "/" + std::to_string(r));
                ASSERT_GE(rec.size(), v.size());
                std::copy(rec.begin(), rec.begin() + static_cast<long>(v.size()), v.begin());
            };
            return f;
        };
        src.taylor_gradient = [this](int mu, int a, int) {
            phonons::TaylorGradientInput g;
            g.base = parameters();
            g.first_order = [this, mu, a](int, int) { return std::span<const cplx>(dvint.at(key(mu, a))); };
            return g;
        };
        src.taylor_kpoint = [this](int, int, int, int, int) {
            TaylorKpoint k;
            k.tables = &tables;
            k.images = &waves;
            k.coefficients = &coefficients;
            k.iq = 1;
            phonons::TaylorBandInput& b = k.bands;
            b.alat = taylor_test::kAlat;
            b.nbemp = kStates;
            b.nbfil = kFull;
            b.ngm = tails.nfour;
            b.gplw = lat.gplw;
            b.tau = tails.tau;
            b.orbitals = &tails.orbitals;
            b.coefficients = &coefficients;
            b.weights = weight;
            b.layout = &layout;
            return k;
        };
        return src;
    }

    responsesums::DynamicalSums run(bool split, bool taylor_on = true) {
        const BandTermSource src = source(split);
        const bool tk = split && taylor_on;
        DynamicalBandTerms terms(sel, 1, tk);
        PhononPassShape shape;
        shape.LRTMODE = kModeDynmat;
        shape.natom = 2;
        shape.TASK = task;
        shape.nkpan = {1};
        shape.KQSEL = [](int, int) { return 0; };
        shape.taylor = tk;
        PhononPassSteps steps;
        terms.bind(steps, src);
        PHN_DELBND(shape, steps);
        return terms.dband()[0];
    }
};

// Component 3 of DBAND in Cartesian displacements, i = 3 (atom - 1) + x.
std::array<std::array<cplx, 6>, 6> cartesian(responsesums::DynamicalSums& d) {
    const auto& t = spherical_transform();
    std::array<std::array<cplx, 6>, 6> c{};
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2)
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                    for (int m1 = -1; m1 <= 1; ++m1)
                        for (int m2 = -1; m2 <= 1; ++m2)
                            c[uz(3 * (a1 - 1) + x)][uz(3 * (a2 - 1) + y)] +=
                                t[uz(m1 + 1)][uz(x)] * t[uz(m2 + 1)][uz(y)] * d.at(m1, a1, m2, a2, 3);
    return c;
}

// At k' = 0 the split is exact, at q = 0 and at a q of its own: the split
// band terms equal the unsplit ones to rounding.  (Away from k' = 0 the
// outer plane waves stand at G and q + G instead of k' + G, and the two
// part by about 0.2 k' of the terms, k' in units of 2 pi / a.)
TEST(TaylorSplit, AtKZeroTheSplitBandTermsAreTheUnsplitOnes) {
    for (std::array<double, 3> q : {std::array<double, 3>{0.0, 0.0, 0.0}, std::array<double, 3>{0.125, -0.25, 0.0625}})
        for (bool first_order : {false, true}) {
            SCOPED_TRACE(std::string(q[0] == 0.0 ? "q = 0" : "q != 0") + (first_order ? ", first-order potentials" : ""));
            SplitCell cell(q, first_order);
            responsesums::DynamicalSums whole = cell.run(false), split = cell.run(true), inner = cell.run(true, false);
            double scale = 0.0, outer = 0.0, diff = 0.0;
            for (std::size_t i = 0; i < whole.v.size(); ++i) {
                scale = std::max(scale, std::abs(whole.v[i]));
                outer = std::max(outer, std::abs(whole.v[i] - inner.v[i]));
                diff = std::max(diff, std::abs(split.v[i] - whole.v[i]));
            }
            ASSERT_GT(outer, 0.1 * scale) << "the outer plane waves carry a good part of the terms";
            EXPECT_LE(diff, 1e-12 * scale);
        }
}

// At q = 0, where the states at k + q are those at k, the interstitial
// terms of the ground-state potential are the Hessian of the real energy
// sum <psi|V|psi> of the occupied states as their atoms move: real and
// symmetric in Cartesian displacements.
TEST(TaylorSplit, AtTheZoneCentreTheInterstitialTermsAreARealSymmetricHessian) {
    SplitCell cell({0.0, 0.0, 0.0}, false);
    responsesums::DynamicalSums whole = cell.run(false);
    double scale = 0.0;
    for (cplx x : whole.v) scale = std::max(scale, std::abs(x));
    ASSERT_GT(scale, 1e-3);
    const auto c = cartesian(whole);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j) {
            EXPECT_NEAR(c[i][j].imag(), 0.0, 1e-12 * scale) << i << " " << j;
            EXPECT_NEAR(c[i][j].real(), c[j][i].real(), 1e-12 * scale) << i << " " << j;
        }
}

}  // namespace
}  // namespace phonon_ptb
