// The Taylor second pass of the band terms through the phonon pass: two
// selected perturbations on the small Taylor cell, the gradient file made
// once for the panel and rewritten per perturbation, the second Taylor file
// cleared per perturbation, the Taylor-sphere terms of each perturbation
// into its panel, against the same pieces called one after the other.

#include "phonon_ptb/dynamical_band_terms.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "taylor_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace phonon_ptb {
namespace {

using taylor_test::V3;

// Fourier coefficient at g, cut to zero where g^2 > 2: (1,1,0) is kept, (1,1,1) is not. The cosine
// is even and the sine odd in g, so the value at -g is the conjugate of the value at g, as for a
// function real in space. With s = 1, g = 0 gives 1.4 * 0.3 = 0.42, or 0.3 with `first` set.
cplx potential_at(const V3& g, int s, bool first) {
    const int n2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (n2 > 2) return 0.0;
    return ((first ? 0.6 : 1.0) + 0.4 * s) * cplx(0.2 + 0.1 * std::cos(g[0] + 2.0 * g[1] + 3.0 * g[2]), 0.07 * std::sin(g[0] - g[1] + 2.0 * g[2])) /
           (1.0 + n2);
}

// The callbacks handed out below capture `this` and return spans or pointers into these members,
// so the object must stay in place and outlive every input and source built from it.
struct TaylorPass : taylor_test::TaylorCell {
    std::vector<cplx> vint, dvint;
    responsesums::Displacements sel;
    // Entry (mu + 1) + 3 (atom - 1): (+1, 1) is at 2 and (-1, 2) at 3.
    std::vector<int> task{0, 0, 1, 1, 0, 0};  // (+1, 1) and (-1, 2)
    std::map<std::string, std::vector<cplx>> records;  // the handed-in files' records, made on first use
    lrt_kernel::CoefficientTables tables;               // not in mode 4: no displaced images
    lrt_kernel::PlaneWaveImageInputs images;
    lrt_kernel::CoefficientPair coefficients;
    lrt_chi::WeightRecordLayout layout{0, 0};
    std::vector<double> weight{1.0}, energies{-0.5, 0.1, 0.4};
    responsesums::FirstOrderMatrices none;
    std::vector<cplx> no_v;

    TaylorPass() {
        for (const V3& g : lat.n) {
            vint.push_back(potential_at(g, 1, false));
            dvint.push_back(potential_at(g, 1, true));
        }
        sel.natom = 2;
        sel.mask = task;
        none.resize(3, 2);
        // Takes its length from `none`, so it must follow the resize.
        no_v.assign(none.delh.size(), cplx());
    }
    int nb() const { return static_cast<int>(tails.orbitals.size()); }
    int ngm() const { return tails.nfour; }
    phonons::InterstitialParameterInput parameters() const {
        phonons::InterstitialParameterInput in;
        in.tails = &tails;
        in.alat = taylor_test::kAlat;
        in.mode = 4;
        // The indices are ignored: every call sees the one potential, filled in the order of
        // lat.n.
        in.potential = [this](int, int) { return std::span<const cplx>(vint); };
        return in;
    }
    phonons::TaylorGradientInput gradient() const {
        phonons::TaylorGradientInput g;
        g.base = parameters();
        g.first_order = [this](int, int) { return std::span<const cplx>(dvint); };
        return g;
    }
    // Hands out the start of a random record that is kept under name and number. Since the pass
    // and the reference read through the same cell, both get identical numbers whatever the order
    // or length of their requests.
    void fetch(const std::string& name, std::int64_t r, std::span<cplx> v) {
        auto& rec = records[name + std::to_string(r)];
        if (rec.empty()) {
            // Seeded from name and number, not from a shared generator, so a record's content does
            // not depend on which records were asked for earlier.
            std::mt19937 g(static_cast<unsigned>(std::hash<std::string>{}(name) + 131u * static_cast<unsigned>(r)));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            // The upper bound for the length of `v`: with nb = 2 and ngm = 10 it is 12 + 22 = 34
            // values. The copy below takes v.size() values without checking.
            rec.resize(3 * static_cast<std::size_t>(nb() * nb()) + static_cast<std::size_t>(nb() * (ngm() + 1)));
            for (auto& x : rec) x = {u(g), u(g)};
        }
        std::copy(rec.begin(), rec.begin() + static_cast<long>(v.size()), v.begin());
    }
    // RINTPAR's records, the Taylor band-sum file and the Bloch sums.
    phonons::TaylorDynamicalInput terms() {
        // The gradient and second-file readers are not set here; the reference calculation
        // attaches its own files to them.
        phonons::TaylorDynamicalInput t;
        t.ngm = ngm();
        t.selection = &sel;
        t.orbitals = &tails.orbitals;
        t.iupin = [this](std::int64_t r, std::span<cplx> v) { fetch("I", r, v); };
        t.band_sums = [this](std::int64_t r, std::span<cplx> v) { fetch("T", r, v); };
        // Order and atom go into the name, so (m, a) = (-1, 2) with r = 3 is kept under "B-123".
        t.bloch = [this](int m, int a, std::int64_t r, std::span<cplx> v) { fetch("B" + std::to_string(m) + std::to_string(a), r, v); };
        return t;
    }
    BandTermSource source() {
        BandTermSource src;
        src.nstates = 3;
        src.pair = [this](int, int, int) {
            PairBandSums b;
            b.bands.nbtot = 3;
            b.bands.nbemp = 4;
            b.bands.e_k = energies;
            b.bands.e_kq = energies;
            b.bands.weights = weight;
            b.bands.layout = &layout;
            b.first = b.second = &none;
            b.delv2 = no_v;
            return b;
        };
        src.taylor_panel = [this](int) {
            TaylorPanelFiles f;
            f.parameters = parameters();
            // New paths are requested at each call, and the reference requests its own, which
            // keeps its files apart from those of the pass.
            f.gradient_path = engine::testing::unique_temp_path("taylor_grad");
            f.second_path = engine::testing::unique_temp_path("taylor_second");
            f.nb = nb();
            f.ngm = ngm();
            f.terms = terms();
            return f;
        };
        src.taylor_gradient = [this](int, int, int) { return gradient(); };
        src.taylor_kpoint = [this](int, int, int, int, int) {
            TaylorKpoint k;
            k.tables = &tables;
            k.images = &images;
            k.coefficients = &coefficients;
            k.bands.mode = 1;  // the band sums of this cell are left zero
            return k;
        };
        return src;
    }
};

// The reference makes new files for each perturbation while the pass reuses its panel's files, so
// gradients or sums left over from the first perturbation would show up as a difference in the
// second one's terms.
TEST(TaylorPass, EveryPerturbationGetsItsOwnGradientsAndItsTermsInItsPanel) {
    TaylorPass cell;
    const BandTermSource src = cell.source();
    DynamicalBandTerms terms(cell.sel, 1, true);
    PhononPassShape shape;
    shape.LRTMODE = kModeDynmat;
    shape.natom = 2;
    shape.TASK = cell.task;
    shape.nkpan = {2};
    shape.KQSEL = [](int, int) { return 0; };
    shape.taylor = true;
    PhononPassSteps steps;
    // Fills the entries of `steps`, so it has to come before the pass that calls them.
    terms.bind(steps, src);
    PHN_DELBND(shape, steps);

    responsesums::DynamicalSums want;
    want.resize(2);
    for (auto [mp, ap] : {std::pair{1, 1}, std::pair{-1, 2}}) {
        auto grad = phonons::make_taylor_gradient_file(cell.parameters(), engine::testing::unique_temp_path("g"), nullptr);
        phonons::PHN_TEIGRAD(cell.gradient(), mp, *grad);
        auto second = phonons::make_taylor_sum_file(engine::testing::unique_temp_path("s"), cell.nb(), cell.ngm(), 1, 1, nullptr);
        phonons::TaylorDynamicalInput t = cell.terms();
        t.gradients = phonons::record_reader(*grad);
        t.second = phonons::record_reader(*second);
        // Both perturbations add into the same `want`, because the panel's matrix compared below
        // holds the terms of both.
        phonons::PHN_TEIDYN(mp, ap, t, want);
    }
    double scale = 0.0;
    for (cplx x : want.v) scale = std::max(scale, std::abs(x));
    // Guards the comparison: with all terms zero on both sides it would pass without testing
    // anything. The tolerance is relative to this largest entry.
    ASSERT_GT(scale, 1e-3);
    for (std::size_t i = 0; i < want.v.size(); ++i)
        ASSERT_NEAR(std::abs(terms.dband()[0].v[i] - want.v[i]), 0.0, 1e-12 * scale) << i;

    // A Taylor k-point step before the panel's files are made stops the step.
    PhononPassSteps loose;
    // A separate object that has run no pass, so its k-point step is called with no panel set up.
    DynamicalBandTerms fresh(cell.sel, 1, true);
    fresh.bind(loose, src);
    const auto out = engine::testing::run_until_stop([&] { loose.taylor_kpoint(1, 1, 1, 1, 1); });
    EXPECT_NE(out.printed.find("The Taylor files of panel 1 are not open."), std::string::npos) << out.printed;
}

}  // namespace
}  // namespace phonon_ptb
