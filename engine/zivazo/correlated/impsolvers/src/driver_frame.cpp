/*
 * Carries one correlated shell through its solver runs and holds the stops that name that shell.
 * atomic_frame gathers the shell's matrices into a fresh RunData for each run, calls the form, and
 * scatters the results back if the form returns true. The runs share one buffer of new record
 * blocks and one RecordReader over the old records. The old records are therefore replaced only
 * after the last run. shell_choices supplies the pole count and the save switch that the frame
 * needs.
 */
#include "driver_frame.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "hubfile/hub_state.h"
#include "numlib/helpers.h"

#include <algorithm>

namespace impsolvers::detail {

ShellChoices shell_choices(int l, int atom, const CorrTables& corr) {
    ShellChoices c;
    c.l = l;
    c.atom = atom;
    c.solver = corr.solver(l, atom);
    c.npol = corr.npol(l, atom);
    c.sigmai = corr.sigmai(l, atom);
    c.implev = corr.implev(l, atom);
    c.dcount = corr.dcount(l, atom);
    c.impinf = corr.impinf(l, atom);
    c.aconst = corr.aconst(l, atom);
    return c;
}

void stop_for_shell(std::string_view routine, int l, int atom, const std::string& what, std::string_view message) {
    engine::stop_in(routine, {"Correlated shell l = " + std::to_string(l) + " of atom " + std::to_string(atom) + ":", what},
                    message);
}

void require_slave_boson_converged(std::string_view routine, int status, int converged, int l, int atom,
                                   const DriverSettings& s) {
    if (status == converged) return;
    std::string mesh;
    // Only when nmsc is a valid index into s.z can the two end points be read below; otherwise
    // mesh stays empty and the stop carries no advice.
    if (s.grid == 2 && s.nmsc >= 0 && static_cast<std::size_t>(s.nmsc) < s.z.size()) {
        const auto f = [](double x) {
            std::string t = kernels::format_E(x, 12, 4);
            // Drops the padding of the fixed-width number so that it reads well inside a sentence.
            return t.substr(t.find_first_not_of(' '));
        };
        mesh = "Its frequency sums run over the Matsubara mesh of nmsb = " + std::to_string(s.nmsc) + " (HUBFILE), from " +
               f(s.z.front().imag()) + " to " + f(s.z[static_cast<std::size_t>(s.nmsc)].imag()) + " Ry at T = " + f(s.temp) +
               " Ry.  A mesh too short or too coarse for the temperature is the likely cause (the hybridisation's tail "
               "is cut at the last point, the lowest frequencies are few): raise nmsb, or nmsl, in HUBFILE's mesh section.";
    }
    engine::stop_in(routine, {"Correlated shell l = " + std::to_string(l) + " of atom " + std::to_string(atom) + ":",
                              "the slave-boson solution did not converge.", mesh},
                    std::string("<") + std::string(routine) + ">:: Slave-boson solution failed");
}

void atomic_frame(int l, int atom, impurity::ShellProblem& p, const DriverSettings& s, CorrTables& corr,
                  const std::function<bool(RunData&)>& form, impurity::ImpurityEnergies* energies) {
    if (s.check_abort) s.check_abort();
    const ShellChoices c = shell_choices(l, atom, corr);
    std::vector<std::string> buffer;
    RecordReader records(corr.impinfo(l, atom), corr.ninfo(l, atom));
    const auto& runs = corr.kstates(l, atom);
    // At least one pole, so that a form can store its pole even when the shell holds none.
    const int npolmax = std::max(p.sigma_poles.right.count(), 1);
    for (int irun = 1; irun <= corr.imprun(l, atom) && irun <= static_cast<int>(runs.size()); ++irun) {
        RunData r;
        r.irun = irun;
        r.kstates = runs[static_cast<std::size_t>(irun - 1)];
        r.orbitals = impurity::RunOrbitals(r.kstates);
        // A run without orbitals leaves the shell untouched and never reaches the form.
        if (r.orbitals.empty()) continue;
        const auto& o = r.orbitals;
        r.ndeg = o.size();
        // From here on the form works on the run's own matrices; a change reaches p only through
        // the scatter calls below.
        r.occupation = o.gather(p.occupation);
        r.double_counting = o.gather(p.double_counting);
        r.local_levels = o.gather(p.local_levels);
        r.impurity_levels = o.gather(p.impurity_levels);
        r.aux = o.gather(p.inverse_overlap);
        r.sigma_inf = o.gather(p.sigma_inf);
        r.sigma_zero = o.gather(p.sigma_zero);
        r.delta_inf = o.gather(p.delta_inf);
        r.zroot = o.gather(p.zroot);
        r.bath = o.gather(p.bath_green);
        r.sigma = o.gather(p.sigma);
        r.delta = o.gather(p.delta);
        if (energies) r.local_green = o.gather(p.local_green);
        r.energies = energies;
        r.poles = PoleSet(r.ndeg, npolmax);
        // A square table with rows and columns 0 to ndeg: two orbitals need 9 entries.
        r.binom.assign(static_cast<std::size_t>((r.ndeg + 1) * (r.ndeg + 1)), 0.0);
        numlib::LIB_BINOMTAB(r.binom, r.ndeg);
        r.w4 = s.obnd * 0.25;
        r.buffer = &buffer;
        r.records = &records;
        // A form that solved nothing leaves p as it was, but blocks it has already put into the
        // buffer stay there.
        if (!form(r)) continue;
        o.scatter(r.sigma, p.sigma);
        o.scatter(r.sigma_inf, p.sigma_inf);
        o.scatter(r.sigma_zero, p.sigma_zero);
        o.scatter(r.zroot, p.zroot);
        for (int k = 0; k < 4; ++k) o.scatter(r.poles[k], p.sigma_poles[k], c.npol);
        o.scatter(r.double_counting, p.double_counting);
        o.scatter(r.impurity_levels, p.impurity_levels);
        // A negative count means the form gave none. The first run that counts lifts a negative
        // shell value to zero: from -1, runs with 2.5 and 3.0 electrons give 2.5, then 5.5. The
        // lattice electrons are added for the same runs only, so both sums cover the same
        // orbitals.
        if (r.impurity_electrons >= 0.0) {
            p.impurity_electrons = std::max(p.impurity_electrons, 0.0) + r.impurity_electrons;
            for (int i = 1; i <= r.ndeg; ++i) p.lattice_electrons += r.occupation(i, i).real();
        }
    }
    // The whole list is replaced, not merged: a run that wrote no block loses its old one, and an
    // empty buffer leaves a count of zero.
    if (c.impinf == 2) {
        corr.impinfo(l, atom) = buffer;
        corr.ninfo(l, atom) = static_cast<int>(buffer.size());
    }
}

}  // namespace impsolvers::detail
