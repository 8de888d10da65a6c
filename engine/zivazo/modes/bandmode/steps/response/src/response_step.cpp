/*
 * Runs one linear-response pass inside an iteration of the band-mode run, calling steps that the
 * caller supplies as function objects. The run's q-point list and band window are replaced for the
 * length of the pass, the setup steps lead up to the zeroth update, and a loop repeats mixing,
 * potential, band pass and screening until an update reports convergence or the limit is reached.
 * The iterations each pass needed are kept between calls, and a long enough stretch of short
 * passes turns the scheme off for the calls that follow.
 */
#include "bandmode/response_step.h"

#include "bandmode/lmto_loop.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <utility>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The one perturbation of the band-mode response: component 2 of site 1.
constexpr int kComponent = 2;
constexpr int kSite = 1;

template <class F>
bool empty(const F& f) {
    return !static_cast<bool>(f);
}

void banner(zivazo::RunState& run, int i) {
    const std::string rule(63, '=');
    zivazo::print_line(run, "");
    zivazo::print_line(run, rule);
    zivazo::print_line(run, "ITERATION " + kernels::format_I(i, 3));
    zivazo::print_line(run, rule);
    zivazo::print_line(run, "");
}

// The mixing values of the response loop at the perturbation's entry; the
// first of each four-value entry is the current one, which goes back into
// all four.
struct MixingValues {
    double density = 0.0, magnetisation = 0.0, broyden = 0.0, high_l = 0.0;
};

}  // namespace

// Names come back in the order of the table, so an empty result means that every step tested here
// is bound.
std::vector<std::string> missing_response_steps(const ResponseSteps& s) {
    const std::pair<bool, const char*> entries[] = {
        {empty(s.storage), "LRT_STORAGE"},
        {empty(s.q_mesh), "DelStr"},
        {empty(s.weights), "ChiTet"},
        {empty(s.open_densities), "the first-order density files"},
        {empty(s.set_densities), "LRT_RHOFILES"},
        {empty(s.fermi_density), "LRTFRM"},
        {empty(s.polarizability), "PolarZ"},
        {empty(s.open_potentials), "the first-order potential files"},
        {empty(s.update), "LRT_NEWDRO/LRT_NEWDPS"},
        {empty(s.mix), "MIXDBRD"},
        {empty(s.read_ground_density), "the ground-state density read-back"},
        {empty(s.potential), "DelPot"},
        {empty(s.band_pass), "LrtBnd"},
        {empty(s.core), "LrtCor"},
        {empty(s.fermi_correction), "LrtFrm"},
        {empty(s.screening), "ScrPot"},
        {empty(s.get_densities), "the density hand-back"},
        {empty(s.remove_files), "the removal of the response files"},
    };
    std::vector<std::string> missing;
    for (const auto& [is_empty, name] : entries)
        if (is_empty) missing.emplace_back(name);
    return missing;
}

// True when each of the last `lastit` passes up to `it` took between 1 and `nitoff` iterations.
// With nitoff 2, lastit 3 and history 5, 2, 1, 2, the window at it = 4 is 2, 1, 2 and gives true;
// at it = 3 it still holds the 5 and gives false.
bool ResponseStep::switches_off(const std::vector<int>& history, int it, int nitoff, int lastit) {
    // These tests keep j - 1 within the history: the window starts at 1 or later and ends at a
    // stored entry.
    if (lastit < 1 || it < lastit || it > static_cast<int>(history.size())) return false;
    for (int j = it - lastit + 1; j <= it; ++j) {
        const int n = history[at(j - 1)];
        // Zero marks an iteration without a recorded pass, since a finished pass records at least
        // 1.
        if (n == 0 || n > nitoff) return false;
    }
    return true;
}

void ResponseStep::run(zivazo::RunState& run, int it, ResponseValues& v, const ResponseSteps& s) {
    if (!v.lrt || v.lrt->scheme != supercond::LRT_LRTSCF) return;
    if (const std::vector<std::string> missing = missing_response_steps(s); !missing.empty()) {
        std::string list;
        for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
        engine::TERMINATE("internal error: <BND_RESPONSE>: the response step was bound without: " + list + ".");
    }
    if (!v.qpoints || !v.window || !v.band_window)
        engine::TERMINATE("The response step was started without the q-point list or the band window of the run.");
    supercond::LinearResponseSettings& lrt = *v.lrt;
    supercond::LrtIterationTables& tables = lrt.iter;
    const std::size_t entry = tables.at(kComponent, kSite);
    // The entry is used unchecked from here on, so it must lie inside all five tables as well as
    // in their component and site ranges.
    if (kComponent < tables.mymin || kComponent >= tables.mymin + tables.ncomp || tables.nptb < kSite ||
        entry >= tables.niter.size() || entry >= tables.admix.size() || entry >= tables.adspin.size() ||
        entry >= tables.admixb.size() || entry >= tables.admixh.size())
        engine::TERMINATE("The LRTFILE iteration tables hold no entry of the band-mode perturbation.");

    // Only the first call sizes the history; later calls must keep the counts already recorded.
    if (!started_) {
        history_.assign(at(std::max(v.scf_niter, 0)), 0);
        started_ = true;
    }

    const int kept_nq = v.qpoints->nqpnt;
    const std::vector<zivazo::Vec3> kept_q = v.qpoints->qpnt;
    v.qpoints->qpnt = {zivazo::Vec3{0.0, 0.0, 0.0}};
    v.qpoints->nqpnt = 1;
    // Has to precede `update(0)`, which copies this limit into the pair's activity counter.
    tables.niter[entry] = lrt.niter1;
    const MixingValues mixing{tables.admix[entry][0], tables.adspin[entry][0], tables.admixb[entry],
                              tables.admixh[entry]};
    v.stage = 1;
    const FermiWindow kept_window = *v.window;
    const bands::BandWindow inside = v.band_window();
    v.window->nblast = inside.ntop;
    v.window->nbfirst = inside.nbot;
    v.window->nbcross = inside.nwin;

    // Storage comes first because opening a file asks for the name it assigns.
    s.storage();
    zivazo::timed_step(run, "DelStr", s.q_mesh);
    zivazo::timed_step(run, "ChiTet", s.weights);
    s.open_densities();
    s.set_densities();
    s.fermi_density();
    zivazo::timed_step(run, "PolarZ", s.polarizability);
    s.open_potentials();
    s.update(0);

    v.stage = 2;
    int i = 1;
    while (i <= lrt.niter1) {
        banner(run, i);
        s.mix(i, 1);
        s.read_ground_density();
        zivazo::timed_step(run, "DelPot", [&] { s.potential(i); });
        zivazo::timed_step(run, "LrtBnd", s.band_pass);
        zivazo::timed_step(run, "LrtCor", s.core);
        zivazo::timed_step(run, "LrtFrm", s.fermi_correction);
        zivazo::timed_step(run, "ScrPot", s.screening);
        s.mix(i, 2);
        // Leaving before the increment keeps i at the converging iteration; a loop that runs out
        // ends with i = niter1 + 1.
        if (s.update(i)) break;
        memory_lines(run);
        ++i;
    }

    // The densities are read from the response files, so this must come before their removal.
    s.get_densities();
    s.remove_files();
    *v.window = kept_window;
    v.qpoints->qpnt = kept_q;
    v.qpoints->nqpnt = kept_nq;
    tables.admix[entry].fill(mixing.density);
    tables.adspin[entry].fill(mixing.magnetisation);
    tables.admixb[entry] = mixing.broyden;
    tables.admixh[entry] = mixing.high_l;

    if (it >= 1) {
        // Iterations beyond the initial size extend the history, with zeros for skipped ones.
        if (it > static_cast<int>(history_.size())) history_.resize(at(it), 0);
        history_[at(it - 1)] = i;
        // With the scheme cleared, the next call returns at its first test.
        if (switches_off(history_, it, lrt.nitoff, lrt.lastit)) lrt.scheme = supercond::LRT_NO_SCHEME;
    }
}

}  // namespace bandmode
