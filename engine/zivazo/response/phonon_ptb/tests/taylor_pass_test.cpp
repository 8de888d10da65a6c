// The band terms through the phonon pass on the small Taylor cell.  First
// the Taylor second pass alone: two selected perturbations, the gradient
// file made once for the panel and rewritten per perturbation, the second
// Taylor file cleared per perturbation, the Taylor-sphere terms of each
// perturbation into its panel, against the same pieces called one after
// the other.  Then every piece live (dynmat tables, plane waves, spheres,
// first-order matrices), so that what the binding hands each piece (the
// perturbation, the k-point and star member, the panel, k against k + q)
// is checked against the pieces called by hand.

#include "phonon_ptb/dynamical_band_terms.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "lrt_setup/response_arrays.h"
#include "potpar/one_centre_records.h"
#include "taylor_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace phonon_ptb {
namespace {

using taylor_test::V3;

// The real factor and cosine are even in g and the sine is odd, so V(-g) = V(g)*, the coefficients
// of a real potential. At s = 1 the leading factor is 1.4 for the ground state and 1.0 for first
// order: g = 0 gives 1.4 * 0.3 = 0.42 and 0.30.
cplx potential_at(const V3& g, int s, bool first) {
    const int n2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    // Keeps g = 0 and the two shortest kinds of integer vector, such as (1,0,0) and (1,1,0).
    // Anything longer, such as (1,1,1), gives zero.
    if (n2 > 2) return 0.0;
    return ((first ? 0.6 : 1.0) + 0.4 * s) * cplx(0.2 + 0.1 * std::cos(g[0] + 2.0 * g[1] + 3.0 * g[2]), 0.07 * std::sin(g[0] - g[1] + 2.0 * g[2])) /
           (1.0 + n2);
}

// The callbacks handed out by source(), parameters() and terms() capture this or point at members,
// so a cell has to stay in place and outlive every source made from it.
struct TaylorPass : taylor_test::TaylorCell {
    std::vector<cplx> vint, dvint;
    responsesums::Displacements sel;
    // One flag per displacement at index (mu + 1) + 3 (a - 1), with mu running fastest: entry 2 is
    // mu = +1 of atom 1, entry 3 is mu = -1 of atom 2.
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
        // Both potentials follow the order of lat.n, so element i belongs to the plane wave
        // lat.n[i].
        for (const V3& g : lat.n) {
            vint.push_back(potential_at(g, 1, false));
            dvint.push_back(potential_at(g, 1, true));
        }
        sel.natom = 2;
        sel.mask = task;
        none.resize(3, 2);
        // The length comes from none.delh, so none has to be resized first.
        no_v.assign(none.delh.size(), cplx());
    }
    int nb() const { return static_cast<int>(tails.orbitals.size()); }
    int ngm() const { return tails.nfour; }
    phonons::InterstitialParameterInput parameters() const {
        phonons::InterstitialParameterInput in;
        in.tails = &tails;
        in.alat = taylor_test::kAlat;
        in.mode = 4;
        // The callback ignores its two indices: every request gets the same ground-state
        // potential, as a view of vint and not a copy.
        in.potential = [this](int, int) { return std::span<const cplx>(vint); };
        return in;
    }
    phonons::TaylorGradientInput gradient() const {
        phonons::TaylorGradientInput g;
        g.base = parameters();
        g.first_order = [this](int, int) { return std::span<const cplx>(dvint); };
        return g;
    }
    // Stands in for the record files. A record is drawn at its first request and kept under name
    // and number, so the pass and the calls by hand read the same numbers in whatever order they
    // ask.
    void fetch(const std::string& name, std::int64_t r, std::span<cplx> v) {
        auto& rec = records[name + std::to_string(r)];
        if (rec.empty()) {
            // The seed depends on the name and the record number alone, not on the order of
            // requests. std::hash differs between standard libraries, so the numbers may too, and
            // the tests compare two results and never stored values.
            std::mt19937 g(static_cast<unsigned>(std::hash<std::string>{}(name) + 131u * static_cast<unsigned>(r)));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            // Each record is drawn at one full length, whoever asks first: three nb x nb blocks
            // and one nb x (ngm + 1) block. With nb = 2 and ngm = 6 that is 12 + 14 = 26 numbers.
            // A request must not be longer than this.
            rec.resize(3 * static_cast<std::size_t>(nb() * nb()) + static_cast<std::size_t>(nb() * (ngm() + 1)));
            for (auto& x : rec) x = {u(g), u(g)};
        }
        // A shorter request gets the leading part of the same record.
        std::copy(rec.begin(), rec.begin() + static_cast<long>(v.size()), v.begin());
    }
    // RINTPAR's records, the Taylor band-sum file and the Bloch sums.
    phonons::TaylorDynamicalInput terms() {
        // The gradients and second readers are left unset, because they belong to files that are
        // made during a pass. The calls by hand attach them just before PHN_TEIDYN.
        phonons::TaylorDynamicalInput t;
        t.ngm = ngm();
        t.selection = &sel;
        t.orbitals = &tails.orbitals;
        t.iupin = [this](std::int64_t r, std::span<cplx> v) { fetch("I", r, v); };
        t.band_sums = [this](std::int64_t r, std::span<cplx> v) { fetch("T", r, v); };
        // Displacement and atom enter the name, so each perturbation has Bloch sums of its own: m
        // = -1, a = 2, record 3 is kept as "B-123". A pass that asks for the wrong perturbation
        // reads other numbers.
        t.bloch = [this](int m, int a, std::int64_t r, std::span<cplx> v) { fetch("B" + std::to_string(m) + std::to_string(a), r, v); };
        return t;
    }
    // No perturbation callback is set here, so this source supplies no sphere or interstitial
    // terms; live_source() adds them. That leaves the Taylor-sphere terms as the only thing the
    // first test compares.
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
            // Both matrices point to the one member none, which therefore has to live as long as
            // the returned sums are in use.
            b.first = b.second = &none;
            b.delv2 = no_v;
            return b;
        };
        src.taylor_panel = [this](int) {
            TaylorPanelFiles f;
            f.parameters = parameters();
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

// The pass keeps one gradient file and one second file for the panel, while the reference makes
// new files for each perturbation. Anything left over from the first perturbation would therefore
// show up as a difference in the second.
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
    // bind fills the steps that PHN_DELBND then calls, so it has to come before the pass; the sums
    // are read from terms.dband() afterwards.
    terms.bind(steps, src);
    PHN_DELBND(shape, steps);

    responsesums::DynamicalSums want;
    want.resize(2);
    // The same two displacements that task selects, written out by hand so that the reference does
    // not depend on how the mask is read.
    for (auto [mp, ap] : {std::pair{1, 1}, std::pair{-1, 2}}) {
        auto grad = phonons::make_taylor_gradient_file(cell.parameters(), engine::testing::unique_temp_path("g"), nullptr);
        // The gradients must be on file before PHN_TEIDYN reads them through record_reader below.
        // Both files stay open until the end of the loop body, which covers that read.
        phonons::PHN_TEIGRAD(cell.gradient(), mp, *grad);
        auto second = phonons::make_taylor_sum_file(engine::testing::unique_temp_path("s"), cell.nb(), cell.ngm(), 1, 1, nullptr);
        phonons::TaylorDynamicalInput t = cell.terms();
        t.gradients = phonons::record_reader(*grad);
        t.second = phonons::record_reader(*second);
        phonons::PHN_TEIDYN(mp, ap, t, want);
    }
    double scale = 0.0;
    for (cplx x : want.v) scale = std::max(scale, std::abs(x));
    // Without this floor two all-zero results would agree and the comparison would prove nothing.
    // The tolerance below is relative to the largest element: a scale of 5 allows 5e-12.
    ASSERT_GT(scale, 1e-3);
    for (std::size_t i = 0; i < want.v.size(); ++i)
        ASSERT_NEAR(std::abs(terms.dband()[0].v[i] - want.v[i]), 0.0, 1e-12 * scale) << i;

    // A Taylor k-point step before the panel's files are made stops the step.
    PhononPassSteps loose;
    // These steps are bound but no pass is run, so no panel step has made the files when
    // taylor_kpoint is called directly. The test looks for the message in the captured output.
    DynamicalBandTerms fresh(cell.sel, 1, true);
    fresh.bind(loose, src);
    const auto out = engine::testing::run_until_stop([&] { loose.taylor_kpoint(1, 1, 1, 1, 1); });
    EXPECT_NE(out.printed.find("The Taylor files of panel 1 are not open."), std::string::npos) << out.printed;
}

// Every piece live on the Taylor cell: every displacement of both atoms
// selected, two k-points (the star of q two members, both the identity),
// q != 0, three bands of which two are full.  The band data of each pair
// (j, s) is its own, so that a piece handed another pair's k-point, another
// perturbation or k in place of k + q gives other numbers.
struct LiveCell : TaylorPass {
    // kIq counts from 1, so 2 picks the nonzero entry of waves.qvec. With q = 0 a mix-up of k and
    // k + q could stay hidden.
    static constexpr int kStates = 3, kFull = 2, kIq = 2;
    lrt_kernel::CoefficientTables live;
    lrt_kernel::PlaneWaveImageInputs waves;
    // The keys are 11, 12, 21 and 22. Pointers to the entries are handed out later, and std::map
    // keeps them valid when other entries are added.
    std::map<int, lrt_kernel::CoefficientPair> coefficient_pairs;  // by 10 j + s
    // The spheres: atom 1 heads and tails s, p at tail energy 1; atom 2 s
    // at both tail energies.
    responsesums::SphereShape shape;
    struct SphereStates {
        responsesums::CoefficientTable ck, ckq, ctk, ctq;
        responsesums::DisplacedCoefficients dc1, dc2;
    };
    std::map<int, SphereStates> spheres;
    std::unique_ptr<potpar::OneCentreRecords> nmt;
    lrt_setup::ResponseArrays records;
    std::map<int, responsesums::FirstOrderMatrices> first;
    std::map<int, std::vector<cplx>> delv;
    std::map<int, std::vector<double>> e_k, e_kq, wk;
    std::map<int, std::vector<cplx>> dvint_of;  // each displacement's first-order potential, by (mu + 1) + 3 (a - 1)

    // A braced list is evaluated from left to right, so the real part is always drawn before the
    // imaginary part and a given seed gives the same complex numbers.
    static cplx rnd(std::mt19937& g) {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        return {u(g), u(g)};
    }
    // The one statement of which orbitals exist: four on atom 1 (s and p at kappa 1) and one s at
    // each kappa on atom 2. The tables, the image inputs and the random coefficients all use it,
    // and shape.basis below has to agree with it.
    static int in_basis(int l, int atom, int kappa) { return atom == 1 ? (kappa == 1 && l <= 1) : l == 0; }

    LiveCell() {
        // The base constructor has already set the mask for two perturbations, so task and
        // sel.mask are both replaced. The pass reads task through shape.TASK and the band terms
        // take sel, and the two must select the same displacements.
        task.assign(6, 1);
        sel.mask = task;
        live.limits.nspin = 1;
        live.limits.norbs = 1;
        live.limits.nkap = 2;
        live.limits.lmaxb = {1, 0};
        live.limits.lmaxt = {1, 0};
        live.limits.basis_code = in_basis;
        live.runtask_state = 4;
        live.nkpt = {2};
        live.nb_total = {kStates};
        live.nb_h = {0};
        live.nb_empty = {kStates};
        live.nb_filled = {kFull};
        live.kpt = {{{0.11, -0.07, 0.19}, {-0.23, 0.17, 0.05}}};
        // Both star members name operation 1, the only entry of ops, so they differ only through
        // the band data stored for each pair.
        live.star_op = {1, 1};
        lrt_kernel::ImageOperation identity;
        // Ten entries hold the 1 x 1 block of l = 0 followed by the 3 x 3 block of l = 1. The ones
        // go to entry 0 and to 1 + 4 i = 1, 5, 9, the diagonal of the second block.
        identity.lmat.assign(10, cplx());
        identity.lmat[0] = 1.0;
        for (int i = 0; i < 3; ++i) identity.lmat[static_cast<std::size_t>(1 + 4 * i)] = 1.0;
        identity.spin = {1.0, 0.0, 0.0, 1.0};
        identity.atom = {1, 2};
        identity.shift.assign(2, {0.0, 0.0, 0.0});
        live.ops = {identity};
        waves.envelopes = &env;
        waves.tau = tails.tau;
        waves.atom_sort = {1, 2};
        waves.qvec = {{0.0, 0.0, 0.0}, {0.125, -0.25, 0.0625}};
        waves.lrt_scheme = 2;
        waves.basis_code = [](int l, int atom, int kappa, int) { return in_basis(l, atom, kappa); };

        shape.natom = 2;
        shape.nkap = 2;
        shape.atom_sort = {1, 2};
        shape.lmaxb = {1, 0};
        shape.lmaxt = {1, 0};
        shape.set_all_heads();
        // Clears entries 4 and 5 (l = 0 and 1) after set_all_heads, in keeping with in_basis,
        // which has no orbital of atom 1 at kappa 2.
        for (int l = 0; l <= 1; ++l) shape.basis[static_cast<std::size_t>((2 - 1) * 2 * 2 + l)] = 0;  // atom 1, kappa 2
        potpar::OneCentreLayout layout1c;
        layout1c.nkap = 2;
        // The sizes are (l + 1)^2 for the largest l of each atom: 4 for s and p on atom 1, 1 for s
        // on atom 2.
        layout1c.nb = {4, 1};
        layout1c.nt = {4, 1};
        nmt = std::make_unique<potpar::OneCentreRecords>(engine::testing::unique_temp_path("live_nmt").string(), layout1c);
        std::mt19937 g(29);
        for (int a = 0; a < 2; ++a)
            for (int k1 = 0; k1 < 2; ++k1)
                for (int k2 = 0; k2 < 2; ++k2) {
                    potpar::OneCentreBlocks blk;
                    blk.resize(layout1c.nb[static_cast<std::size_t>(a)], layout1c.nt[static_cast<std::size_t>(a)]);
                    for (auto* v : {&blk.hh, &blk.jh, &blk.hj, &blk.jj})
                        for (auto& x : *v) x = rnd(g);
                    // Atom and kappa count from 0 in this call, whereas the coefficient tables and
                    // in_basis count them from 1.
                    nmt->put(0, 0, a, k1, k2, blk);
                }
        lrt_setup::ResponseDims d;
        d.natom = 2;
        d.lmbmax = 1;
        d.lmtvmax = 1;
        d.nkap = 2;
        d.iboff = {0};
        d.nbfs = {kStates};
        d.nball = {kStates};
        records.LRT_ALLOCATE('A', d, nullptr);
        for (auto [mu, a] : perturbations()) {
            // The complex factor differs for each displacement (mu = -1, a = 2 gives 0.7 + 0.4i).
            // The added cosine also reaches plane waves where potential_at is zero, so the six
            // potentials are not mere multiples of one another.
            std::vector<cplx>& v = dvint_of[(mu + 1) + 3 * (a - 1)];
            for (const V3& n : lat.n)
                v.push_back(potential_at(n, 1, true) * cplx(1.0 + 0.3 * mu, 0.2 * a) + 0.02 * std::cos(n[0] + mu * n[1] + a * n[2]));
        }

        for (int j = 1; j <= 2; ++j)
            for (int s = 1; s <= 2; ++s) {
                const int key = 10 * j + s;
                // Each pair has its own seed, 111 for j = 1, s = 1 up to 122 for j = 2, s = 2. All
                // of the pair's random data comes from this one generator in sequence, so
                // inserting a draw changes every number after it.
                std::mt19937 r(static_cast<unsigned>(100 + key));
                lrt_kernel::CoefficientPair& c = coefficient_pairs[key];
                // The coefficients at k and at k + q are drawn one after the other and so differ,
                // which makes an exchange of the two visible. Orbitals outside the basis are set
                // to zero without using up a draw.
                for (auto* x : {&c.vk_basis, &c.vkq_basis}) {
                    *x = lrt_kernel::SphereCoefficients(4, 2, 2, 1, kStates);
                    for (int jb = 1; jb <= kStates; ++jb)
                        for (int a = 1; a <= 2; ++a)
                            for (int k = 1; k <= 2; ++k)
                                for (int lm = 1; lm <= 4; ++lm)
                                    (*x)(lm, a, k, 1, jb) = in_basis(responsesums::harmonic_l(lm), a, k) ? rnd(r) : cplx();
                }
                SphereStates& st = spheres[key];
                for (auto* t : {&st.ck, &st.ckq, &st.ctk, &st.ctq}) {
                    t->resize(4, 2, 2, 1, kStates);
                    for (auto& x : t->v) x = rnd(r);
                }
                for (auto* t : {&st.dc1, &st.dc2}) {
                    t->resize(4, 2, 2, 1, kStates);
                    for (auto& x : t->v) x = rnd(r);
                }
                responsesums::FirstOrderMatrices& f = first[key];
                f.resize(kStates, 2);
                for (auto* v : {&f.delh, &f.delo})
                    for (auto& x : *v) x = 0.3 * rnd(r);
                // Takes its length from f.delh, so f has to be resized before this.
                delv[key].resize(f.delh.size());
                for (auto& x : delv[key]) x = 0.2 * rnd(r);
                // Two levels lie below zero and one above, in line with kFull = 2. For j = 1, s =
                // 1 the levels are -0.65, -0.23, 0.52 at k and -0.64, -0.23, 0.60 at k + q.
                e_k[key] = {-0.7 + 0.05 * j, -0.2 - 0.03 * s, 0.5 + 0.02 * j};
                e_kq[key] = {-0.6 - 0.04 * s, -0.25 + 0.02 * j, 0.6};
                // Gives 0.35, 0.40, 0.45 and 0.50 for the pairs 11, 12, 21 and 22, so no two pairs
                // share a weight.
                wk[key] = {0.2 + 0.1 * j + 0.05 * s};
            }
    }

    responsesums::SphereSecondOrderInput sphere_input(int mu, int a, int j, int s) {
        const SphereStates& st = spheres.at(10 * j + s);
        responsesums::SphereSecondOrderInput in;
        in.nbfil = kFull;
        in.shape = &shape;
        in.ck = &st.ck;
        in.ckq = &st.ckq;
        in.ctk = &st.ctk;
        in.ctq = &st.ctq;
        in.dc1 = &st.dc1;
        in.dc2 = &st.dc2;
        in.non_muffin_tin = nmt.get();
        in.records = &records;
        // The radial records of displacement (mu, a).
        in.read_slice = [this, mu, a](int ii, int ic) {
            // Refills the shared arrays in records, overwriting the slice read before. The seed is
            // built from displacement and slice alone (mu = 1, a = 2, ii = 1, ic = 1 gives 1622),
            // so the pass and the calls by hand see equal numbers however often a slice is read.
            std::mt19937 r(static_cast<unsigned>(500 + 10 * (mu + 1) + a + 100 * ii + 1000 * ic));
            for (const char* n : {"OCR_BB", "OCR_TB", "OCR_BT", "OCR_TT", "RMB_1", "RMB_2", "RMB_3", "RMT_1"})
                for (cplx& x : records[n].v) x = rnd(r);
        };
        // Exchanging k1 and k2 gives the complex conjugate, and the value is real for k1 = k2. For
        // k1 = 1, k2 = 2, l = 0, sort = 1 it is 0.62 - 0.07i.
        in.overlap = [](int k1, int k2, int l, int sort, int) { return cplx(0.3 + 0.1 * (k1 + k2) + 0.05 * l + 0.02 * sort, k1 == k2 ? 0.0 : 0.07 * (k1 - k2)); };
        return in;
    }
    std::span<const cplx> first_order_potential(int mu, int a) const { return dvint_of.at((mu + 1) + 3 * (a - 1)); }
    phonons::TaylorGradientInput gradient_of(int mu, int a) const {
        phonons::TaylorGradientInput g = gradient();
        // Replaces only the first-order potential of gradient(); the ground-state part stays
        // common to all displacements.
        g.first_order = [this, mu, a](int, int) { return first_order_potential(mu, a); };
        return g;
    }
    // The images pointer is left unset: by_hand() points it at the plane waves it has just made
    // for the pair.
    phonons::InterstitialSecondOrderInput interstitial_input(int mu, int a) const {
        phonons::InterstitialSecondOrderInput in;
        in.nbfil = kFull;
        in.natom = 2;
        in.alat = taylor_test::kAlat;
        in.ngm = lat.last_of_shell(3);
        in.gplw = lat.gplw;
        in.box = &lat.box;
        // The index of the last plane wave, one less than their number, since they count from 0.
        in.nplw = static_cast<int>(lat.n.size()) - 1;
        in.vint = vint;
        in.dvint = first_order_potential(mu, a);
        return in;
    }
    phonons::TaylorBandInput taylor_bands(int j, int s) const {
        const int key = 10 * j + s;
        phonons::TaylorBandInput b;
        b.alat = taylor_test::kAlat;
        b.nbemp = kStates;
        b.nbfil = kFull;
        b.ngm = ngm();
        b.gplw = lat.gplw;
        b.tau = waves.tau;
        b.orbitals = &tails.orbitals;
        // Uses at() and not [], so a pair that was never set up throws instead of quietly adding
        // an empty entry.
        b.coefficients = &coefficient_pairs.at(key);
        b.weights = wk.at(key);
        b.layout = &layout;
        return b;
    }
    PairBandSums pair_sums(int j, int s) {
        const int key = 10 * j + s;
        PairBandSums b;
        b.bands.nbemp = kStates;
        b.bands.nbfil = kFull;
        b.bands.nbtot = kStates;
        b.bands.e_k = e_k.at(key);
        b.bands.e_kq = e_kq.at(key);
        b.bands.weights = wk.at(key);
        b.bands.layout = &layout;
        b.first = b.second = &first.at(key);
        b.delv2 = delv.at(key);
        return b;
    }
    BandTermSource live_source() {
        // Starts from the plain source and keeps its taylor_panel; the other callbacks are
        // replaced by ones that depend on their arguments, and perturbation is added.
        BandTermSource src = source();
        src.perturbation = [this](int mu, int a, int j, int s, int) {
            PerturbationBandTerms t;
            t.spheres = sphere_input(mu, a, j, s);
            t.tables = &live;
            t.images = &waves;
            t.coefficients = &coefficient_pairs.at(10 * j + s);
            t.iq = kIq;
            t.interstitial = interstitial_input(mu, a);
            return t;
        };
        src.pair = [this](int j, int s, int) { return pair_sums(j, s); };
        src.taylor_gradient = [this](int mu, int a, int) { return gradient_of(mu, a); };
        // The first two arguments, the displacement and atom, are ignored because the band data
        // depends on the pair (j, s) alone.
        src.taylor_kpoint = [this](int, int, int j, int s, int) {
            TaylorKpoint k;
            k.tables = &live;
            k.images = &waves;
            k.coefficients = &coefficient_pairs.at(10 * j + s);
            k.iq = kIq;
            k.bands = taylor_bands(j, s);
            return k;
        };
        return src;
    }
    // The atom is the outer loop and mu the inner one, the same order as the entries of task.
    std::vector<std::pair<int, int>> perturbations() const {
        std::vector<std::pair<int, int>> p;
        for (int a = 1; a <= 2; ++a)
            for (int mu = -1; mu <= 1; ++mu) p.emplace_back(mu, a);
        return p;
    }

    // The pieces one after the other, as the pass orders them: star member
    // outer, k-point inner; per pair every perturbation's sphere and
    // interstitial terms, then the band sums; then per perturbation the
    // Taylor second pass over the same pairs.
    responsesums::DynamicalSums by_hand() {
        responsesums::DynamicalSums want;
        want.resize(2);
        responsesums::SecondOrderTerms d2;
        phonons::PairPlaneWaves images;
        for (int s = 1; s <= 2; ++s)
            for (int j = 1; j <= 2; ++j) {
                // d2 is set up again for each pair. It gathers the terms of all six displacements,
                // and DYNBND then takes it once, together with that pair's energies and weights.
                d2.resize(2, kStates);
                for (auto [mu, a] : perturbations()) {
                    responsesums::PHN_D2SPH(mu, a, sphere_input(mu, a, j, s), d2);
                    // Has to come before PHN_D2INT, which reads these images through in.images.
                    // They do not depend on the displacement.
                    phonons::PHN_PLWKQ(live, waves, coefficient_pairs.at(10 * j + s), j, s, 1, kIq, images);
                    phonons::InterstitialSecondOrderInput in = interstitial_input(mu, a);
                    in.images = &images;
                    phonons::PHN_D2INT(mu, a, in, d2);
                }
                PairBandSums b = pair_sums(j, s);
                responsesums::DYNBND(sel, b.bands, *b.first, *b.second, b.delv2, d2, want);
            }
        auto grad = phonons::make_taylor_gradient_file(parameters(), engine::testing::unique_temp_path("g"), nullptr);
        auto second = phonons::make_taylor_sum_file(engine::testing::unique_temp_path("s"), nb(), ngm(), 1, 1, nullptr);
        phonons::DisplacedPlaneWaves shares;
        for (auto [mu, a] : perturbations()) {
            phonons::PHN_TEIGRAD(gradient_of(mu, a), mu, *grad);
            // The second file serves all six perturbations, so it is cleared here, before
            // PHN_TEIBND puts in the sums of this one's pairs.
            phonons::PHN_TEIFILE(kModeDynmat, true, *second);
            for (int s = 1; s <= 2; ++s)
                for (int j = 1; j <= 2; ++j) {
                    // Takes the atom but not mu; the shares it fills are read by PHN_TEIBND for
                    // the same pair, so the two calls stay together.
                    phonons::PHN_TEIPLW(live, waves, coefficient_pairs.at(10 * j + s), true, a, j, s, 1, kIq, shares);
                    phonons::TaylorBandInput b = taylor_bands(j, s);
                    b.images = &shares;
                    phonons::PHN_TEIBND(mu, b, *second);
                }
            phonons::TaylorDynamicalInput t = terms();
            t.gradients = phonons::record_reader(*grad);
            t.second = phonons::record_reader(*second);
            // Runs only after all four pairs have been summed, and before the next turn of the
            // loop rewrites both files.
            phonons::PHN_TEIDYN(mu, a, t, want);
        }
        return want;
    }
};

// The binding's DBAND is the pieces called by hand, component by component:
// the sphere terms (2), and the interstitial and Taylor-sphere terms (3).
TEST(TaylorPass, EveryPieceGetsItsPairsPerturbationAndWaveVectors) {
    LiveCell cell;
    const BandTermSource src = cell.live_source();
    DynamicalBandTerms terms(cell.sel, 1, true);
    PhononPassShape shape;
    shape.LRTMODE = kModeDynmat;
    shape.natom = 2;
    shape.TASK = cell.task;
    shape.nkpan = {2};
    shape.NSTARQ = 2;
    shape.KQSEL = [](int, int) { return 0; };
    shape.taylor = true;
    PhononPassSteps steps;
    terms.bind(steps, src);
    PHN_DELBND(shape, steps);
    responsesums::DynamicalSums want = cell.by_hand(), got = terms.dband()[0];
    // Stops the test here if the sizes differ, before the elements are compared one by one.
    ASSERT_EQ(got.v.size(), want.v.size());
    for (int c = 1; c <= 10; ++c) {
        double scale = 0.0, diff = 0.0;
        for (int a1 = 1; a1 <= 2; ++a1)
            for (int a2 = 1; a2 <= 2; ++a2)
                for (int m1 = -1; m1 <= 1; ++m1)
                    for (int m2 = -1; m2 <= 1; ++m2) {
                        const cplx w = want.at(m1, a1, m2, a2, c);
                        scale = std::max(scale, std::abs(w));
                        diff = std::max(diff, std::abs(got.at(m1, a1, m2, a2, c) - w));
                    }
        // Only components 2 and 3 must be clearly nonzero; the others are compared whatever their
        // size.
        if (c == 2 || c == 3) {
            EXPECT_GT(scale, 1e-2) << "component " << c << " is live";
        }
        // The tolerance never falls below 1e-12, so a component that is zero by hand still allows
        // for rounding. A scale of 40 allows 4e-11.
        EXPECT_LE(diff, 1e-12 * std::max(scale, 1.0)) << "component " << c;
    }
}

}  // namespace
}  // namespace phonon_ptb
