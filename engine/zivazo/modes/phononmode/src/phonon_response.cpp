/*
 * Runs a phonon or magnon linear-response calculation as a fixed sequence of caller-supplied
 * steps, from the structure constants through the ground state to the self-consistency iterations.
 * The text inputs, a q-point label and an upper frequency, are parsed first; the frequency becomes
 * Rydberg and goes to the weights and to each band pass. Before each of six stages a table of the
 * step callables is checked, so an unbound step stops the run with its name instead of failing in
 * mid-stage. The lift value decides how far the sequence goes, and one flag switches between the
 * two kinds of response.
 */
#include "phononmode/phonon_response.h"

#include "bandmode/lmto_loop.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "runcontrol/print_heading.h"
#include "runcontrol/step_gate.h"

#include <charconv>
#include <utility>

namespace phononmode {

namespace {

// Works for a step type that converts explicitly to bool, as std::function does when it holds a
// target.
template <class F>
bool empty(const F& f) {
    return !static_cast<bool>(f);
}

// Strips blanks only, not tabs. The result is a view into the argument, so the argument must
// outlive it. With the first non-blank at 2 and the last at 5, the length is 5 - 2 + 1 = 4.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The units of the upper frequency, in the order they are looked for, with
// the number of each in one Rydberg.
struct FrequencyUnit {
    std::string_view label;
    double per_rydberg;
};
// The order matters because the search takes the first label found anywhere in the field: "ev "
// also occurs inside "mev " and "ry " inside "mry ", so the longer names must come first. Were "ev
// " tried first, "50 mev" would leave "50 m", which is refused as a number. The search is
// case-sensitive.
constexpr FrequencyUnit kUnits[] = {{"mev", 13605.8},         {"ev ", 13.6058}, {"k  ", 157895.309},
                                    {"rsm", 109741.66164},    {"thz", 3289.9776806}, {"mry", 1000.0},
                                    {"ry ", 1.0}};

}  // namespace

namespace {

struct Entry {
    bool empty;
    const char* name;
    // Set for steps that a magnon run skips; for such a run their absence is not reported.
    bool phonons_only = false;
    const char* magnon_name = nullptr;  // the magnon mode's own piece in its place
};

// The entries in the order the run needs them; the stages end after
// entries 4 (DelStr), 11 (DMFT), 14 (ChiTet), 15 (PolarZ), 17 (the start of
// the response files) and 27 (the iterations).
constexpr std::size_t kStageEnds[] = {4, 11, 14, 15, 17, 27};

// Positions here are tied to kStageEnds: inserting or moving an entry shifts every later stage
// limit. The table is rebuilt at each check, so it shows the bindings as they are at that moment.
std::vector<Entry> entries(const PhononResponseSteps& s) {
    return {
        {empty(s.structure_constants), "StrMsh"},
        {empty(s.screening_constants), "ScrCon"},
        {empty(s.q_mesh), "DelStr (BZMESH, DELMSW)"},
        {empty(s.displacements), "DelStr (SYMNUC, QVECTOR)"},
        {empty(s.ground_density), "the ground-state density"},
        {empty(s.full_potential), "FulPot"},
        {empty(s.release_density), "the release of the ground-state density"},
        {empty(s.bands), "Bands"},
        {empty(s.dmft), "DMFT"},
        {empty(s.full_rho), "FullRHO"},
        {empty(s.ren_cor), "RenCOR"},
        {empty(s.chemical_potential), "the chemical potential of the ground state"},
        {empty(s.band_counts), "the band counts"},
        {empty(s.weights), "ChiTet"},
        {empty(s.polarizability), "PolarZ", true},
        {empty(s.response_start), "the response start (first-order files, LRT_DROINIT, LRT_NEWDRO/LRT_NEWDPS)"},
        {empty(s.starting_gradients), "PHN_INIDRO/PHN_INIDPS/PHN_INIDSV", true},
        {empty(s.mix), "MIXDBRD"},
        {empty(s.iteration_ground_state), "the ground state of each iteration"},
        {empty(s.potential), "DelPot"},
        {empty(s.band_pass), "DelBnd (PHN_DELBND)", false, "DelBnd (MAG_DELBND)"},
        {empty(s.core), "LrtCor"},
        {empty(s.screening), "ScrPot"},
        {empty(s.dynamical_matrix), "DynMat (BNDMAT, PHN_DYNEIG)", true},
        {empty(s.result_files), "WRIPHN/WRIEPI", false, "MAG_PRTDRO/MAG_PRTDSV"},
        {empty(s.update), "LRT_NEWDRO/LRT_NEWDPS"},
        {empty(s.qpoint), "the current q-point"},
    };
}

// Before stage `stage` (0..5) starts: when one of its entries is empty, the
// run stops naming every empty entry from the stage on.  Both drivers bind
// every entry the pass calls, so an empty one is a fault of their wiring.
void require_stage(const PhononResponseSteps& s, int stage, bool magnons) {
    // Stage ends are exclusive zero-based indices, so each stage starts where the one before it
    // ended: stage 1 covers indices 4 to 10.
    const std::size_t first = stage == 0 ? 0 : kStageEnds[stage - 1];
    const std::vector<Entry> all = entries(s);
    bool complete = true;
    // Only this stage's entries decide whether to stop; a gap in a later stage goes unreported
    // until that stage is reached or an earlier one fails.
    for (std::size_t k = first; k < kStageEnds[stage]; ++k)
        complete = complete && (!all[k].empty || (magnons && all[k].phonons_only));
    if (complete) return;
    const std::vector<std::string> missing = missing_phonon_steps(s, first, magnons);
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    engine::TERMINATE(std::string("internal error: <PHN_RESPONSE>: the ") + (magnons ? "magnon" : "phonon") +
                      " response pass was bound without: " + list + ".");
}

}  // namespace

// Here from is a zero-based index into the entries table, not a stage number; the list runs from
// there to the table's end, in table order.
std::vector<std::string> missing_phonon_steps(const PhononResponseSteps& s, std::size_t from, bool magnons) {
    std::vector<std::string> missing;
    const std::vector<Entry> all = entries(s);
    for (std::size_t k = from; k < all.size(); ++k)
        if (all[k].empty && !(magnons && all[k].phonons_only))
            missing.emplace_back(magnons && all[k].magnon_name ? all[k].magnon_name : all[k].name);
    return missing;
}

// Trailing blanks are accepted, a leading blank is not. The whole text must be an integer, so
// "100" gives 100 / 1000 / 13.6058 = 0.00735 Ry, while "100 mev" or "0.1" stops the run.
double magnon_omega_hi(std::string_view field) {
    const std::string_view t = trim(field);
    int mev = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), mev);
    if (field.empty() || field[0] == ' ' || t.empty() || ec != std::errc() || end != t.data() + t.size())
        engine::TERMINATE("<MAGNONS>:: OmegaHi \"" + std::string(field) + "\" is not an integer in meV!");
    return mev / 1000.0 / 13.6058;
}

// The comparison with the end pointer rejects trailing text such as "3a", which from_chars alone
// would accept as 3. A number too large for int is refused through ec.
int phonon_qpoint_number(std::string_view qvec) {
    const std::string_view t = trim(qvec);
    int iq = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), iq);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || iq < 1)
        engine::TERMINATE("<PHONONS>:: the q-point label \"" + std::string(t) + "\" is not a positive integer!");
    return iq;
}

double phonon_omega_hi(std::string_view field) {
    std::string f(field);
    // Three labels end in blanks, so a short field such as "5 ev" needs padding before "ev " can
    // match at its end.
    if (f.size() < 10) f.resize(10, ' ');
    for (const FrequencyUnit& u : kUnits) {
        const auto at = f.find(u.label);
        if (at == std::string::npos) continue;
        // Blanking the label leaves only the number for the parse. The error text below uses the
        // untouched field, so the user still sees the unit.
        f.replace(at, u.label.size(), std::string(u.label.size(), ' '));
        const std::string_view t = trim(f);
        double value = 0.0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size())
            engine::TERMINATE("<PHONONS>:: OmegaHi \"" + std::string(trim(field)) + "\" holds no number before its unit!");
        // For example, "50 mev" gives 50 / 13605.8 = 0.003675 Ry.
        return value / u.per_rydberg;
    }
    engine::TERMINATE("<PHONONS>:: OmegaHi \"" + std::string(trim(field)) +
                      "\" names no frequency unit (mev, ev, k, rsm, thz, mry, ry)!");
}

std::string phonon_iteration_line(int i, const std::array<double, 3>& q) {
    return " ITERATION " + kernels::format_I(i, 3) + "  FOR Q-VECTOR (" + kernels::format_F(q[0], 11, 4) + "," +
           kernels::format_F(q[1], 11, 4) + "," + kernels::format_F(q[2], 11, 4) + ")";
}

void PHN_RESPONSE(zivazo::RunState& run, const PhononResponseValues& v, const PhononResponseSteps& s) {
    // Both text inputs are converted before any step runs, so a malformed one stops the run before
    // the expensive work.
    const int iq = phonon_qpoint_number(v.QVEC);
    const double omega_hi = v.magnons ? magnon_omega_hi(v.OMEGAHI) : phonon_omega_hi(v.OMEGAHI);
    const bool m = v.magnons;

    require_stage(s, 0, m);
    zivazo::timed_step(run, "StrMsh", s.structure_constants);
    zivazo::timed_step(run, "ScrCon", s.screening_constants);
    zivazo::timed_step(run, "DelStr", [&] {
        s.q_mesh(iq);
        s.displacements(iq);
    });
    // The lift tests at 1, 2 and 3 are cumulative: a value of 3 passes this one and the next and
    // is caught after ChiTet.
    if (run.lift <= 1) zivazo::PRINT_HEADING(run, "No band structure calculation");

    // This stage's range reaches RenCOR, so FullRHO and RenCOR must be bound even when lift is 2
    // and neither will be called.
    require_stage(s, 1, m);

    // The ground-state density is provided just before FulPot and released right after it; later
    // steps must not count on it.
    s.ground_density();
    zivazo::timed_step(run, "FulPot", s.full_potential);
    s.release_density();
    zivazo::timed_step(run, "Bands", s.bands);
    zivazo::timed_step(run, "DMFT", s.dmft);
    if (run.lift <= 2) zivazo::PRINT_HEADING(run, "No Phonon Spectrum Calculation");

    require_stage(s, 2, m);

    zivazo::timed_step(run, "FullRHO", s.full_rho);
    zivazo::timed_step(run, "RenCOR", s.ren_cor);
    s.chemical_potential();
    s.band_counts();
    zivazo::timed_step(run, "ChiTet", [&] { s.weights(omega_hi); });
    if (run.lift <= 3) zivazo::PRINT_HEADING(run, "No SCF-loop");

    // PolarZ is this stage's only entry and is phonon-only, so the check passes for every magnon
    // run.
    require_stage(s, 3, m);
    if (!m) zivazo::timed_step(run, "PolarZ", s.polarizability);

    require_stage(s, 4, m);
    s.response_start();
    if (!m) s.starting_gradients();

    // Checked even when niter is 0, so the iteration steps must be bound although the loop then
    // does not run.
    require_stage(s, 5, m);

    const std::string rule(63, '=');
    for (int i = 1; i <= v.niter; ++i) {
        zivazo::print_line(run, "");
        zivazo::print_line(run, rule);
        zivazo::print_line(run, phonon_iteration_line(i, s.qpoint()));
        zivazo::print_line(run, rule);
        zivazo::print_line(run, "");
        // The mixing step brackets the iteration: phase 1 comes before the potential is built,
        // phase 2 after the results are written and before the update tests convergence.
        s.mix(i, 1);
        s.iteration_ground_state();
        zivazo::timed_step(run, "DelPot", [&] { s.potential(i); });
        zivazo::timed_step(run, "DelBnd", [&] { s.band_pass(omega_hi); });
        zivazo::timed_step(run, "LrtCor", s.core);
        zivazo::timed_step(run, "ScrPot", s.screening);
        if (!m) zivazo::timed_step(run, "DynMat", s.dynamical_matrix);
        s.result_files();
        s.mix(i, 2);
        // The loop has no break, so ending at convergence relies on PRINT_HEADING not returning.
        if (s.update(i)) zivazo::PRINT_HEADING(run, "Density convergence reached");
        bandmode::memory_lines(run);
    }
    // Runs on stored converged densities (dynmat, epimat) are done when the
    // count is reached, and a count of 0 asked for the response start only;
    // a density run that reaches a count of one or more has not converged.
    const bool stored = (!m && v.MODE == 4) || v.MODE == 5;
    // Reached once the iteration count is used up. A phonon run with MODE 4 and niter 1 ends as
    // normal, while a magnon run with the same values ends as not_converged.
    zivazo::PRINT_HEADING(run, "Number of iterations exceeded",
                          stored || v.niter == 0 ? engine::StopKind::normal : engine::StopKind::not_converged);
}

}  // namespace phononmode
