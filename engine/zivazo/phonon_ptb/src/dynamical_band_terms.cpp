/*
 * Hooks the band contributions to the dynamical matrix into the steps of a phonon pass. For a
 * k-point pair, the coefficients step sizes the second-order arrays d2_, the dynamical_terms step
 * hands them to the sphere and interstitial routines for each displacement, and the band_sums step
 * combines them with the first-order band matrices into the panel's entry of dband_. The optional
 * Taylor steps go through two files per panel and end in the same entry. After the pass,
 * dynamical_matrix passes the panel sums on to BNDMAT.
 */
#include "phonon_ptb/dynamical_band_terms.h"

#include "engine/run_stop.h"

namespace phonon_ptb {

DynamicalBandTerms::DynamicalBandTerms(const responsesums::Displacements& selection, int npan, bool taylor,
                                       engine::MemoryBook* book)
    : sel_(selection), taylor_(taylor), dband_(static_cast<std::size_t>(npan)), held_(book) {
    for (auto& d : dband_) d.resize(sel_.natom);
}

// Reports the present size of the work arrays to the memory book under the routine that last
// resized them. The book is touched only when the total has changed, since this runs for every
// k-point pair.
void DynamicalBandTerms::hold_arrays(std::string_view routine) {
    std::size_t bytes = pair_images_.bytes() + displaced_.bytes();
    for (const auto* v : {&d2_.hk, &d2_.ok, &d2_.hkq, &d2_.okq, &d2_.dvhk, &d2_.dvok, &d2_.dvhkq, &d2_.dvokq})
        bytes += sizeof(cplx) * v->size();
    const double mb = engine::MemoryBook::megabytes(static_cast<double>(bytes));
    if (mb != held_.held()) held_.hold(mb, routine);
}

// The installed steps keep references to this object and to src, so both must outlive every use of
// steps.
void DynamicalBandTerms::bind(PhononPassSteps& steps, const BandTermSource& src) {
    // The caller's own step is copied first, because the assignment below replaces it; the new
    // step runs the copy before its own work.
    auto coefficients = steps.coefficients;
    steps.coefficients = [this, &src, coefficients](int j, int s, int p) {
        if (coefficients) coefficients(j, s, p);
        d2_.resize(sel_.natom, src.nstates);
        hold_arrays("PHN_D2SITE");
        if (src.site_terms) src.site_terms(j, s, p, d2_);
    };
    steps.dynamical_terms = [this, &src](int mu, int a, int j, int s, int p) {
        if (!src.perturbation) return;
        PerturbationBandTerms t = src.perturbation(mu, a, j, s, p);
        responsesums::PHN_D2SPH(mu, a, t.spheres, d2_);
        // A run without plane-wave tables has no interstitial terms.
        if (!t.tables || !t.images || !t.coefficients) return;
        phonons::PHN_PLWKQ(*t.tables, *t.images, *t.coefficients, j, s, p, t.iq, pair_images_);
        hold_arrays("PHN_PLWKQ");
        // The images live in a member that the next displacement or k-point pair fills anew, so
        // they serve this call only.
        t.interstitial.images = &pair_images_;
        phonons::PHN_D2INT(mu, a, t.interstitial, d2_);
    };
    steps.band_sums = [this, &src](int j, int s, int p) {
        PairBandSums b = src.pair(j, s, p);
        if (!b.first || !b.second)
            engine::stop_in("DYNBND", {"The k-point pair " + std::to_string(j) + " of star member " + std::to_string(s) +
                                       " lacks its first-order band matrices."});
        // Mode and panel are set here whatever the source put in them. Panels count from 1, so
        // panel 1 adds to dband_[0].
        b.bands.mode = kModeDynmat;
        b.bands.ipan = p;
        warnings_ += responsesums::DYNBND(sel_, b.bands, *b.first, *b.second, b.delv2, d2_,
                                          dband_[static_cast<std::size_t>(p - 1)]);
    };
    // Without Taylor terms the Taylor steps stay as the caller left them. With them, a source that
    // lacks a part stops the run here, before any step is called.
    if (!taylor_) return;
    if (!src.taylor_panel || !src.taylor_gradient || !src.taylor_kpoint)
        engine::stop_in("PHN_DELBND", {"The Taylor terms of the dynamical matrix are not available in this build."});
    steps.taylor_setup = [this, &src](int mu, int a, int p) {
        // The step comes once per displacement, but the files belong to the panel: they are made
        // at the panel's first displacement and shared by the later ones. A value of 0 means none
        // are open.
        if (taylor_open_ != p) {
            panel_ = src.taylor_panel(p);
            gradients_ = phonons::make_taylor_gradient_file(panel_.parameters, panel_.gradient_path, panel_.book);
            second_ = phonons::make_taylor_sum_file(panel_.second_path, panel_.nb, panel_.ngm, panel_.parameters.norbs,
                                                    panel_.parameters.nspin, panel_.book);
            taylor_open_ = p;
        }
        phonons::PHN_TEIGRAD(src.taylor_gradient(mu, a, p), mu, *gradients_);
        phonons::PHN_TEIFILE(kModeDynmat, true, *second_);
    };
    auto need_files = [this](int p) {
        if (taylor_open_ != p || !gradients_ || !second_)
            engine::stop_in("PHN_TEIDYN", {"The Taylor files of panel " + std::to_string(p) + " are not open."});
    };
    steps.taylor_kpoint = [this, &src, need_files](int mu, int a, int j, int s, int p) {
        need_files(p);
        TaylorKpoint k = src.taylor_kpoint(mu, a, j, s, p);
        phonons::PHN_TEIPLW(*k.tables, *k.images, *k.coefficients, true, a, j, s, p, k.iq, displaced_);
        hold_arrays("PHN_TEIPLW");
        k.bands.images = &displaced_;
        k.bands.ipan = p;
        phonons::PHN_TEIBND(mu, k.bands, *second_);
    };
    steps.taylor_terms = [this, need_files](int mu, int a, int p) {
        need_files(p);
        // Works on a copy of the panel's terms, so the readers attached here do not stay behind in
        // panel_ once the files are closed.
        phonons::TaylorDynamicalInput t = panel_.terms;
        t.gradients = phonons::record_reader(*gradients_);
        t.second = phonons::record_reader(*second_);
        phonons::PHN_TEIDYN(mu, a, t, dband_[static_cast<std::size_t>(p - 1)]);
    };
    // The gradient and second Taylor files go with the panel's pass.
    steps.taylor_close = [this](int) {
        gradients_.reset();
        second_.reset();
        taylor_open_ = 0;
    };
}

void DynamicalBandTerms::dynamical_matrix(DynMatRun run, const DynMatPieces& pieces, std::vector<cplx>& DYNQ) const {
    run.DYNBSUM = dband_;
    BNDMAT(run, pieces, DYNQ);
}

}  // namespace phonon_ptb
