/*
 * Gathers the electronic band terms of the dynamical matrix by attaching callbacks to the steps of
 * a phonon pass. At each k-point the coefficients hook prepares the second-order matrices in d2_,
 * dynamical_terms works on them per displacement, and band_sums passes them with the first-order
 * matrices into the panel's sums in dband_. With the Taylor option, further hooks open files per
 * panel, use them per k-point and turn them into more terms of the same sums. dynamical_matrix
 * hands the sums to BNDMAT, so it belongs after the pass.
 */
#include "phonon_ptb/dynamical_band_terms.h"

#include "engine/run_stop.h"

#include <string>

namespace phonon_ptb {

namespace {

// The slot of a displacement component mu = -1, 0, 1.
std::size_t component_slot(int mu) {
    if (mu < -1 || mu > 1) engine::stop_in("PHN_TEIDYN", {"Displacement component " + std::to_string(mu) + " is not -1, 0 or 1."});
    return static_cast<std::size_t>(mu + 1);
}

}  // namespace

DynamicalBandTerms::DynamicalBandTerms(const responsesums::Displacements& selection, int npan, bool taylor,
                                       engine::MemoryBook* book)
    : sel_(selection), taylor_(taylor), dband_(static_cast<std::size_t>(npan)), held_(book) {
    for (auto& d : dband_) d.resize(sel_.natom);
}

// Reports the present size of the work arrays to the memory book. It is called at every k-point,
// so the entry is renewed only when the total has changed.
void DynamicalBandTerms::hold_arrays(std::string_view routine) {
    std::size_t bytes = pair_images_.bytes() + displaced_.bytes() + ground_products_.bytes() + sphere_work_.bytes();
    for (const auto* v : {&d2_.hk, &d2_.ok, &d2_.hkq, &d2_.okq, &d2_.dvhk, &d2_.dvok, &d2_.dvhkq, &d2_.dvokq})
        bytes += sizeof(cplx) * v->size();
    const double mb = engine::MemoryBook::megabytes(static_cast<double>(bytes));
    if (mb != held_.held()) held_.hold(mb, routine);
}

// The hooks keep references to this object and to src, so both must outlive the steps. A
// coefficients hook already present is kept by value and still runs first.
void DynamicalBandTerms::bind(PhononPassSteps& steps, const BandTermSource& src) {
    auto coefficients = steps.coefficients;
    steps.coefficients = [this, &src, coefficients](int j, int s, int p) {
        if (coefficients) coefficients(j, s, p);
        // Zeros never match a real key, as panels count from 1, so the pair's images are built
        // anew at this k-point.
        pair_images_for_ = {};
        d2_.resize(sel_.natom, src.nstates);
        hold_arrays("PHN_D2SITE");
        if (src.site_terms) src.site_terms(j, s, p, d2_);
    };
    steps.dynamical_terms = [this, &src](int mu, int a, int j, int s, int p) {
        if (!src.perturbation) return;
        PerturbationBandTerms t = src.perturbation(mu, a, j, s, p);
        t.spheres.work = &sphere_work_;
        responsesums::PHN_D2SPH(mu, a, t.spheres, d2_);
        // A run without plane-wave tables has no interstitial terms.
        if (!t.tables || !t.images || !t.coefficients) return;
        // The images depend on the k-point, star member and panel but not on the displacement, so
        // the first displacement builds them and the others reuse them.
        if (pair_images_for_ != std::array<int, 3>{j, s, p}) {
            phonons::PHN_PLWKQ(*t.tables, *t.images, *t.coefficients, j, s, p, t.iq, pair_images_);
            // The ground-state map serves the panel's pairs, its products one pair.
            if (ground_map_panel_ != p) ground_products_.map_made = false;
            ground_map_panel_ = p;
            pair_images_for_ = {j, s, p};
            ground_products_.made = false;
            hold_arrays("PHN_PLWKQ");
        }
        t.interstitial.images = &pair_images_;
        t.interstitial.kept = &ground_products_;
        phonons::PHN_D2INT(mu, a, t.interstitial, d2_);
        // The kept products may have grown during the call, so the size is taken again.
        hold_arrays("PHN_D2INT");
    };
    steps.band_sums = [this, &src](int j, int s, int p) {
        PairBandSums b = src.pair(j, s, p);
        if (!b.first || !b.second)
            engine::stop_in("DYNBND", {"The k-point pair " + std::to_string(j) + " of star member " + std::to_string(s) +
                                       " lacks its first-order band matrices."});
        b.bands.mode = kModeDynmat;
        b.bands.ipan = p;
        warnings_ += responsesums::DYNBND(sel_, b.bands, *b.first, *b.second, b.delv2, d2_,
                                          dband_[static_cast<std::size_t>(p - 1)]);
    };
    if (!taylor_) return;
    // A source lacking these entries stops the run at binding, before any k-point work is spent.
    if (!src.taylor_panel || !src.taylor_gradient || !src.taylor_kpoint)
        engine::stop_in("PHN_DELBND", {"internal error: the Taylor terms of the dynamical matrix were asked for on a band-term",
                                       "source without the Taylor pass's entries (panel files, gradients, k-point terms)."});
    steps.taylor_setup = [this, &src](int mu, int a, int p) {
        if (taylor_open_ != p) {
            for (auto* files : {&gradients_, &second_})
                for (auto& f : *files) f.reset();
            displaced_for_ = {};
            panel_ = src.taylor_panel(p);
            taylor_open_ = p;
        }
        const std::size_t m = component_slot(mu);
        // Each component's files have their own names, for when they leave memory.
        const std::string tag = "." + std::to_string(mu + 2);
        // The files are kept per component, not per atom, so a component's k-points and terms for
        // one atom have to be finished before the setup of the next atom refills them.
        if (!gradients_[m])
            gradients_[m] = phonons::make_taylor_gradient_file(panel_.parameters, panel_.gradient_path.string() + tag,
                                                               panel_.book);
        if (!second_[m])
            second_[m] = phonons::make_taylor_sum_file(panel_.second_path.string() + tag, panel_.nb, panel_.ngm,
                                                       panel_.parameters.norbs, panel_.parameters.nspin, panel_.book);
        phonons::PHN_TEIGRAD(src.taylor_gradient(mu, a, p), mu, *gradients_[m]);
        phonons::PHN_TEIFILE(kModeDynmat, true, *second_[m]);
    };
    auto need_files = [this](int mu, int p) {
        const std::size_t m = component_slot(mu);
        if (taylor_open_ != p || !gradients_[m] || !second_[m])
            engine::stop_in("PHN_TEIDYN", {"The Taylor files of panel " + std::to_string(p) + " are not open."});
    };
    steps.taylor_kpoint = [this, &src, need_files](int mu, int a, int j, int s, int p) {
        need_files(mu, p);
        TaylorKpoint k = src.taylor_kpoint(mu, a, j, s, p);
        // The displaced atom's images serve all its components at the k-point.
        const std::array<int, 4> key{a, j, s, p};
        if (displaced_for_ != key) {
            phonons::PHN_TEIPLW(*k.tables, *k.images, *k.coefficients, true, a, j, s, p, k.iq, displaced_);
            displaced_for_ = key;
            hold_arrays("PHN_TEIPLW");
        }
        k.bands.images = &displaced_;
        k.bands.ipan = p;
        phonons::PHN_TEIBND(mu, k.bands, *second_[component_slot(mu)]);
    };
    steps.taylor_terms = [this, need_files](int mu, int a, int p) {
        need_files(mu, p);
        // The panel's input is copied, so the readers attached here leave panel_.terms as it was.
        phonons::TaylorDynamicalInput t = panel_.terms;
        t.gradients = phonons::record_reader(*gradients_[component_slot(mu)]);
        t.second = phonons::record_reader(*second_[component_slot(mu)]);
        phonons::PHN_TEIDYN(mu, a, t, dband_[static_cast<std::size_t>(p - 1)]);
    };
    // The gradient and second Taylor files go with the panel's pass.
    steps.taylor_close = [this](int) {
        for (auto* files : {&gradients_, &second_})
            for (auto& f : *files) f.reset();
        displaced_for_ = {};
        // Panel 0 does not exist, so a later setup reopens its files even for the same panel
        // number, and a k-point step without a setup stops in need_files.
        taylor_open_ = 0;
    };
}

// The run is taken by value, so only this copy has its DYNBSUM replaced by the sums gathered here.
void DynamicalBandTerms::dynamical_matrix(DynMatRun run, const DynMatPieces& pieces, std::vector<cplx>& DYNQ) const {
    run.DYNBSUM = dband_;
    BNDMAT(run, pieces, DYNQ);
}

}  // namespace phonon_ptb
