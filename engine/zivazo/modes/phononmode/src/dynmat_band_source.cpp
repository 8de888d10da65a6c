#include "phononmode/dynmat_band_source.h"
#include "phononmode/group_of_q.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/plane_wave_setup.h"
#include "bandmode/response_pass_sums.h"
#include "engine/run_stop.h"
#include "bands/band_table.h"
#include "lrt_kernel/band_coefficients.h"
#include "phonons/taylor_dynamical.h"
#include "potpar/basis_positions.h"
#include "potpar/parameter_arrays.h"

#include <algorithm>
#include <array>
#include <string>

namespace phononmode {

namespace {

// The second-gradient table reaching the largest tail cut-off of the pass.
struct SiteSource {
    std::shared_ptr<PhononPairWork> w;
    phonons::SecondGradientTable table;
    phonons::SecondOrderTerms d2site;
};

// What the band sums of a pair point at until the next pair.
struct PairSource {
    std::shared_ptr<PhononPairWork> w;
    std::vector<int> task;
    double poles = 0.0;
    std::vector<double> record, e_k, e_kq;
    std::vector<cplx> delv2;
    responsesums::FirstOrderMatrices matrices, basis;  // complete; the moving basis's Hamiltonian
};

// The Taylor second pass of a panel: the perturbations' sums kept from
// the end of their k loop until the Taylor files are closed (their
// first-order interstitial potentials, Bloch-sum records, weights and
// plane-wave inputs), the panel's envelope orbitals and what one k-point of
// the pass reads.
struct TaylorSource {
    std::shared_ptr<PhononPairWork> w;
    std::span<const cplx> vint;
    DynmatTaylorFiles files;
    responsesums::Displacements selection;
    std::vector<std::unique_ptr<bandmode::ResponsePassSums>> held;  // by (mu + 1) + 3 (atom - 1)
    int panel = 0;
    const bandmode::PlaneWaveSetup* pw = nullptr;
    lrt_setup::TailSumInputs tails;
    lrt_kernel::PlaneWaveImageInputs images;
    phonons::InterstitialParameterInput parameters;
    lrt_kernel::CoefficientPair pair;
    std::array<int, 3> pair_for{};  // the (j, s, panel) whose coefficients `pair` holds
    std::vector<double> record;

    const bandmode::ResponsePassSums& sums(int mu, int a, const char* piece) const {
        const std::size_t n = PhononPairWork::slot(mu, a);
        if (n >= held.size() || !held[n])
            engine::TERMINATE(std::string("<") + piece + ">:: perturbation (" + std::to_string(mu) + ", " +
                              std::to_string(a) + ") of the Taylor pass has no sums of its panel.");
        return *held[n];
    }
    std::size_t column() const { return static_cast<std::size_t>(pw->nplw + 1); }
    // Column (spin s, spinor channel j) of a potential of the plane waves.
    std::span<const cplx> part(std::span<const cplx> v, int s, int j) const {
        const int nspin = w->in.tables->limits.nspin;
        return v.subspan(column() * static_cast<std::size_t>((s - 1) + nspin * (j - 1)), column());
    }
};

// The Taylor entries of `src`, on the sums `st` keeps.
void add_taylor_entries(const std::shared_ptr<TaylorSource>& st, phonon_ptb::BandTermSource& src) {
    src.taylor_panel = [st](int p) {
        const lrt_kernel::CoefficientTables& t = *st->w->in.tables;
        const bandmode::ResponsePassSums* v = nullptr;
        for (const auto& h : st->held)
            if (h) {
                v = h.get();
                break;
            }
        if (!v || !v->plane_wave_setup())
            engine::TERMINATE("<PHN_TEIGRAD>:: the Taylor pass of panel " + std::to_string(p) +
                              " has no perturbation's sums on plane waves.");
        st->pw = v->plane_wave_setup();
        const int nspin = t.limits.nspin, norbs = t.limits.norbs;
        if (st->vint.size() < st->column() * static_cast<std::size_t>(nspin * norbs))
            engine::TERMINATE("<PHN_TEIGRAD>:: the Taylor pass lacks the ground-state interstitial potential of " +
                              std::to_string(st->pw->nplw + 1) + " plane waves.");
        responsesums::ScratchRecords* iupin = st->files.parameters ? st->files.parameters(p) : nullptr;
        responsesums::ScratchRecords* fourier = st->files.fourier_sums ? st->files.fourier_sums(p) : nullptr;
        if (!iupin || !fourier)
            engine::TERMINATE("<PHN_TEIDYN>:: the Taylor pass of panel " + std::to_string(p) + " lacks " +
                              (!iupin ? "the interstitial parameters (RINTPAR)" : "the Fourier sums (PHN_SUMKQ)") + ".");
        st->panel = p;
        st->pair_for = {};
        st->tails = bandmode::response_tail_inputs(*st->w->in.pass, *st->pw, p);
        st->images = v->image_inputs();
        const int nb = static_cast<int>(st->tails.orbitals.size());
        const int ngm = std::min(st->pw->nghan(), st->pw->ngtei());
        const std::int64_t need = static_cast<std::int64_t>(nb) * (nb + std::max(ngm, -1) + 1);
        if (fourier->record_values() < need)
            engine::TERMINATE("<PHN_TEIDYN>:: the Fourier sums of panel " + std::to_string(p) + " hold " +
                              std::to_string(fourier->record_values()) + " values per record; the Taylor terms of " +
                              std::to_string(nb) + " basis rows and plane waves 0.." + std::to_string(ngm) +
                              " read " + std::to_string(need) + ".");

        phonons::InterstitialParameterInput& r = st->parameters;
        r.tails = &st->tails;
        r.q = {st->images.qvec.at(0)[0], st->images.qvec.at(0)[1], st->images.qvec.at(0)[2]};
        r.alat = st->pw->envelopes.alat;
        r.nspin = nspin;
        r.norbs = norbs;
        r.mode = 4;
        r.taylor = true;
        // The source owns these parameters, so their potential takes it by
        // address: a copy of its owner would keep the source, and the pass
        // work it holds, alive for ever.
        r.potential = [self = st.get()](int js, int isb) { return self->part(self->vint, js, isb); };

        phonon_ptb::TaylorPanelFiles f;
        f.parameters = r;
        f.gradient_path = st->files.gradient_file;
        f.second_path = st->files.second_file;
        f.nb = nb;
        f.ngm = ngm;
        f.book = st->files.book;
        phonons::TaylorDynamicalInput& d = f.terms;
        d.mode = 4;
        d.taylor = true;
        d.nspin = nspin;
        d.norbs = norbs;
        d.ngm = ngm;
        d.selection = &st->selection;
        d.orbitals = &st->tails.orbitals;
        d.band_sums = phonons::record_reader(*fourier);
        d.iupin = phonons::record_reader(*iupin);
        d.bloch = [st](int m, int atom, std::int64_t record, std::span<cplx> values) {
            st->sums(m, atom, "PHN_TEIDYN").read_bloch_record(record, values);
        };
        return f;
    };
    src.taylor_gradient = [st](int mu, int a, int) {
        const std::span<const cplx> dv = st->sums(mu, a, "PHN_TEIGRAD").first_order_step_potential();
        const lrt_kernel::CoefficientLimits& lim = st->w->in.tables->limits;
        if (dv.size() < st->column() * static_cast<std::size_t>(lim.nspin * lim.norbs))
            engine::TERMINATE("<PHN_TEIGRAD>:: perturbation (" + std::to_string(mu) + ", " + std::to_string(a) +
                              ") lacks the first-order interstitial potential of " +
                              std::to_string(st->pw->nplw + 1) + " plane waves.");
        phonons::TaylorGradientInput g;
        g.base = st->parameters;
        g.first_order = [st, dv](int s, int j) { return st->part(dv, s, j); };
        return g;
    };
    src.taylor_kpoint = [st](int mu, int a, int j, int s, int p) {
        const lrt_kernel::CoefficientTables& t = *st->w->in.tables;
        const bandmode::ResponsePassSums& v = st->sums(mu, a, "PHN_TEIBND");
        // The components of an atom visit each k-point in turn: its
        // coefficients are made once for them.
        if (st->pair_for != std::array<int, 3>{j, s, p}) {
            lrt_kernel::LRT_GETCOEF(t, j, s, p, st->pair);
            st->pair_for = {j, s, p};
        }
        v.weight_record(j, s, st->record);
        phonon_ptb::TaylorKpoint k;
        k.tables = &t;
        k.images = &st->images;
        k.coefficients = &st->pair;
        k.iq = 1;
        phonons::TaylorBandInput& b = k.bands;
        b.mode = 4;
        b.taylor = true;
        b.ipan = p;
        b.nspin = t.limits.nspin;
        b.norbs = t.limits.norbs;
        b.alat = st->pw->envelopes.alat;
        b.nbemp = t.nb_empty.at(static_cast<std::size_t>(p - 1));
        b.nbfil = t.nb_filled.at(static_cast<std::size_t>(p - 1));
        b.ngm = std::min(st->pw->nghan(), st->pw->ngtei());
        b.gplw = st->pw->gplw;
        b.tau = st->images.tau;
        b.orbitals = &st->tails.orbitals;
        b.coefficients = &st->pair;
        b.weights = st->record;
        b.layout = &v.weight_layout();
        return k;
    };
}

}  // namespace

phonons::SecondOrderInput second_order_site_input(const PhononPairWork& p, const phonons::SecondGradientTable& table) {
    const potpar::ParameterArrays* par = &p.in.pass->parameters();
    phonons::SecondOrderInput in;
    in.mode = 4;
    in.nblast = p.site.nblast;
    in.shape = &p.shape;
    in.ekap = p.site.ekap;
    in.srad = p.site.srad;
    in.alat = p.site.alat;
    in.table = &table;
    // Set 1 the states at k + q, set 2 those at k, as for the first-order
    // site terms.
    in.head1 = &p.head2;
    in.head2 = &p.head1;
    in.tail1 = &p.tail2;
    in.tail2 = &p.tail1;
    in.skk = &p.skk;
    in.skkq = &p.skkq;
    in.sdkk = &p.sdkk;
    in.sdkkq = &p.sdkkq;
    // The head blocks exist up to the sort's basis l only; above it the
    // tails' components read the tail-tail overlap alone.
    const std::vector<potpar::SortOrbitals>* sorts = &p.in.pass->orbitals().sorts;
    in.one_centre = [par, sorts](int k1, int k2, int l, int sort, int spin) {
        const bool head = l <= sorts->at(static_cast<std::size_t>(sort - 1)).lmaxb;
        return std::array<cplx, 4>{head ? par->OVHH(k1 - 1, k2 - 1, l, sort - 1, spin - 1) : cplx(),
                                   head ? par->OVJH(k1 - 1, k2 - 1, l, sort - 1, spin - 1) : cplx(),
                                   head ? par->OVHJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1) : cplx(),
                                   par->OVJJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1)};
    };
    in.non_muffin_tin = p.files.one_centre.get();
    return in;
}

phonon_ptb::BandTermSource dynmat_band_source(const std::shared_ptr<PhononPairWork>& w, std::vector<int> task,
                                              double poles, std::span<const cplx> vint) {
    if (!w || w->in.mode != 4)
        engine::TERMINATE("<PHN_DELBND>:: the band terms of the dynamical matrix were asked for outside a dynmat pass.");
    const lrt_kernel::CoefficientTables& t = *w->in.tables;
    auto site = std::make_shared<SiteSource>();
    site->w = w;
    int lt = 0;
    for (const auto& sort : w->in.pass->orbitals().sorts) lt = std::max(lt, sort.lmaxt);
    site->table = phonons::make_second_gradient_table(lt, *w->in.gaunt);

    phonon_ptb::BandTermSource src;
    src.nstates = t.limits.nspin * (t.nb_total.at(0) + t.nb_h.at(0));
    src.site_terms = [site](int, int, int, responsesums::SecondOrderTerms& d2) {
        PhononPairWork& p = *site->w;
        const phonons::SecondOrderInput in = second_order_site_input(p, site->table);
        phonons::SecondOrderTerms& s = site->d2site;
        s.resize(d2.natom, d2.n);
        phonons::PHN_D2SITE(in, s);
        if (s.ocp1.size() != d2.ok.size() || s.nmt1.size() != d2.hk.size())
            engine::TERMINATE("<PHN_D2SITE>:: the second-order site terms do not fit the pair's arrays.");
        // DYNOCP1, DYNNMT1 belong to the state at k + q (set 1), DYNOCP2,
        // DYNNMT2 to the state at k (set 2).
        d2.ok = s.ocp2;
        d2.hk = s.nmt2;
        d2.okq = s.ocp1;
        d2.hkq = s.nmt1;
    };
    // The plane-wave inputs of the perturbation the step works on.
    auto images = std::make_shared<lrt_kernel::PlaneWaveImageInputs>();
    src.perturbation = [w, images, vint](int mu, int a, int, int, int) {
        PhononPairWork& p = *w;
        const bandmode::ResponsePassSums* v = p.potential.at(PhononPairWork::slot(mu, a)).get();
        if (!v || !v->radial_records())
            engine::TERMINATE("<PHN_D2SPH>:: perturbation (" + std::to_string(mu) + ", " + std::to_string(a) +
                              ") of the dynmat pass has no radial records of its first-order potential.");
        if (p.dc1.natom != p.shape.natom)
            engine::TERMINATE("<PHN_D2SPH>:: the first-order coefficient tables of the pair were not formed.");
        const potpar::ParameterArrays* par = &p.in.pass->parameters();
        phonon_ptb::PerturbationBandTerms b;
        responsesums::SphereSecondOrderInput& s = b.spheres;
        s.mode = 4;
        s.nbfil = p.site.nblast;
        s.shape = &p.shape;
        s.ck = &p.head1;
        s.ckq = &p.head2;
        s.ctk = &p.tail1;
        s.ctq = &p.tail2;
        s.dc1 = &p.dc1;
        s.dc2 = &p.dc2;
        s.non_muffin_tin = p.files.one_centre.get();
        s.read_slice = [v](int ispin, int iorb) { v->load_radial_slice(ispin, iorb); };
        s.records = v->radial_records();
        s.overlap = [par](int k1, int k2, int l, int sort, int spin) {
            return par->OVJJ(k1 - 1, k2 - 1, l, sort - 1, spin - 1);
        };
        // Component 3: the pair's states on the plane waves (PHN_PLWKQ) with
        // the ground state's and the perturbation's interstitial potentials,
        // both the step function's products (VTH_PW and DVSTP), as the band
        // Hamiltonian and its first-order matrices take them.
        const bandmode::PlaneWaveSetup* pw = v->plane_wave_setup();
        if (!pw) return b;
        const lrt_kernel::CoefficientTables& t = *p.in.tables;
        const std::size_t ncol = static_cast<std::size_t>(pw->nplw + 1) *
                                 static_cast<std::size_t>(t.limits.nspin * t.limits.norbs);
        const std::span<const cplx> dvint = v->first_order_step_potential();
        if (vint.size() < ncol || dvint.size() < ncol)
            engine::TERMINATE("<PHN_D2INT>:: perturbation (" + std::to_string(mu) + ", " + std::to_string(a) +
                              ") of the dynmat pass lacks the " + (vint.size() < ncol ? "ground-state" : "first-order") +
                              " interstitial potential of " + std::to_string(pw->nplw + 1) + " plane waves.");
        *images = v->image_inputs();
        b.tables = &t;
        b.images = images.get();
        b.coefficients = &p.pair;
        b.iq = 1;
        phonons::InterstitialSecondOrderInput& in = b.interstitial;
        in.mode = 4;
        in.nbfil = p.site.nblast;
        in.nspin = t.limits.nspin;
        in.norbs = t.limits.norbs;
        in.natom = p.shape.natom;
        in.alat = pw->envelopes.alat;
        in.ngm = std::min(pw->nghan(), pw->ngtei());
        in.gplw = pw->gplw;
        in.box = &v->pair_box();
        in.nplw = pw->nplw;
        in.vint = vint;
        in.dvint = dvint;
        in.first_order_maps = &v->first_order_step_maps();
        return b;
    };
    auto pair = std::make_shared<PairSource>();
    pair->w = w;
    pair->task = std::move(task);
    pair->poles = poles;
    src.pair = [pair](int j, int s, int p) {
        PhononPairWork& pw = *pair->w;
        const lrt_kernel::CoefficientTables& t = *pw.in.tables;
        // The weights are those of the pass's WGTFILE, which every
        // perturbation's sums opened alike.
        const bandmode::ResponsePassSums* v = nullptr;
        for (const auto& x : pw.potential)
            if (x) {
                v = x.get();
                break;
            }
        if (!v) engine::TERMINATE("<DYNBND>:: the k-point pair " + std::to_string(j) + " has no weight record.");
        v->weight_record(j, s, pair->record);
        const std::size_t panel = static_cast<std::size_t>(p - 1);
        const int nst = t.limits.nspin * (t.nb_total.at(panel) + t.nb_h.at(panel));
        const int jq = t.kq(t.kq_index, j, t.star_op.at(static_cast<std::size_t>(s - 1)), p);
        const bands::BandTable e = pw.in.pass->panel_bands(p);
        pair->e_k.resize(static_cast<std::size_t>(nst));
        pair->e_kq.resize(static_cast<std::size_t>(nst));
        for (int n = 1; n <= nst; ++n) {
            pair->e_k[static_cast<std::size_t>(n - 1)] = e(n, j);
            pair->e_kq[static_cast<std::size_t>(n - 1)] = e(n, jq);
        }
        pw.first_order_matrices(pair->task, pair->matrices);
        pw.first_order_matrices(pair->task, pair->basis, false);
        pair->delv2.assign(pair->matrices.delh.size(), cplx());
        phonon_ptb::PairBandSums b;
        b.bands.nbemp = t.nb_empty.at(panel);
        b.bands.nbfil = t.nb_filled.at(panel);
        b.bands.nbtot = t.nb_total.at(panel);
        b.bands.nbhb = t.nb_h.at(panel);
        b.bands.poles = pair->poles;
        b.bands.e_k = pair->e_k;
        b.bands.e_kq = pair->e_kq;
        b.bands.weights = pair->record;
        b.bands.layout = &v->weight_layout();
        // The first displacement's factor differentiates the band force, so
        // it holds the moving basis's matrices alone; the second's is the
        // complete first-order Hamiltonian (DELH2 + DELV2).  With the complete
        // matrices on both sides the first-order potential's share, which the
        // real-space pieces hold, was counted once more: two-atom Si at Gamma
        // had +0.005 (after the sphere terms' mend -0.014) Ry/bohr^2 where the
        // frozen phonon's band row gives -0.062, now -0.057.
        b.first = &pair->basis;
        b.second = &pair->matrices;
        b.delv2 = pair->delv2;
        return b;
    };
    return src;
}

void DynmatBandTerms::bind(const DynmatPassTermsInput& in, phonon_ptb::PhononPassSteps& steps) {
    if (!in.work || !in.group || !in.q || !in.ptbtask || in.npan < 1)
        engine::TERMINATE("<PHN_DELBND>:: the band terms of the dynmat pass were bound without the pass, the group "
                          "of q or the task table.");
    const lrt_kernel::CoefficientTables& t = *in.work->in.tables;
    responsesums::Displacements sel;
    sel.natom = in.ptbtask->natom;
    sel.nspin = t.limits.nspin;
    sel.mask = in.task;
    if (sel.mask.size() != static_cast<std::size_t>(3 * sel.natom))
        engine::TERMINATE("<PHN_DELBND>:: the dynmat pass selects " + std::to_string(sel.mask.size()) +
                          " perturbations of " + std::to_string(3 * sel.natom) + ".");
    // The terms of the last pass go first: the new one starts from zero.
    pass_.reset();
    auto pass = std::make_unique<Pass>();
    pass->source = dynmat_band_source(in.work, in.task, in.poles, in.vint);
    pass->terms = std::make_unique<phonon_ptb::DynamicalBandTerms>(sel, in.npan, in.taylor, in.work->in.memory);
    std::shared_ptr<TaylorSource> taylor;
    if (in.taylor) {
        if (!in.taylor_files.parameters || !in.taylor_files.fourier_sums)
            engine::TERMINATE("<PHN_DELBND>:: the Taylor terms of the dynamical matrix were bound without the "
                              "panels' interstitial parameters (RINTPAR) and Fourier sums (PHN_SUMFILE, PHN_SUMKQ).");
        taylor = std::make_shared<TaylorSource>();
        taylor->w = in.work;
        taylor->vint = in.vint;
        taylor->files = in.taylor_files;
        taylor->selection = sel;
        taylor->held.resize(static_cast<std::size_t>(3 * sel.natom));
        add_taylor_entries(taylor, pass->source);
    }
    pass->terms->bind(steps, pass->source);
    if (taylor) {
        // A perturbation's sums outlive its k loop: the panel's Taylor pass
        // reads them after every perturbation's records went, and they go
        // with its Taylor files.
        steps.delete_records = [taylor, del = steps.delete_records](int mu, int a, int p) {
            std::unique_ptr<bandmode::ResponsePassSums>& slot = taylor->w->potential.at(PhononPairWork::slot(mu, a));
            taylor->held.at(PhononPairWork::slot(mu, a)) = std::move(slot);
            if (del) del(mu, a, p);
        };
        steps.taylor_close = [taylor, close = steps.taylor_close](int p) {
            if (close) close(p);
            for (auto& h : taylor->held) h.reset();
        };
    }
    Pass* bound = pass.get();
    steps.symmetrise = [bound, group = in.group, q = in.q, ptbtask = in.ptbtask, density = steps.symmetrise] {
        if (density) density();
        symmetrise_band_sums(*group, *q, *ptbtask, bound->terms->dband());
        bound->done = true;
    };
    pass_ = std::move(pass);
}

std::span<const responsesums::DynamicalSums> DynmatBandTerms::sums() const {
    if (!pass_ || !pass_->done)
        engine::TERMINATE("<BNDMAT>:: the band terms of the dynamical matrix were asked for before a DelBnd pass "
                          "of the dynmat run formed them.");
    return pass_->terms->dband();
}

}  // namespace phononmode
