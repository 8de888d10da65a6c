#include "bandmode/band_pass.h"
#include "bandmode/run_output.h"

#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "kernels/fortran_format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bandmode {

namespace {

using kernels::format_F;
using kernels::format_I;

void call(const std::function<void()>& f) {
    if (f) f();
}
template <class F, class... A>
void call(const F& f, A... a) {
    if (f) f(a...);
}

[[noreturn]] void not_finite(std::string_view what) {
    engine::TERMINATE("The step Bands produced a non-finite " + std::string(what) + ".");
}

void check_finite(const bands::BandTable& t) {
    const int states = t.nband * t.nspin;
    for (int ik = 1; ik <= t.nk; ++ik)
        for (int j = 1; j <= states; ++j)
            if (!std::isfinite(t(j, ik))) not_finite("band energy");
}

// One scan of the crossing bands over bands `index(1..n)`: the first band
// above the fully filled ones and the last band below the empty ones.
template <class Energy>
CrossingBands scan(const bands::BandTable& t, int n, double ef, Energy energy) {
    CrossingBands c;
    for (int j = 1; j <= n; ++j) {
        bool below = false, above = false;
        for (int ik = 1; ik <= t.nk; ++ik) {
            if (energy(j, ik) < ef) below = true;
            else above = true;  // E = EF counts as not fully filled
        }
        if (below && !above) c.first = j + 1;
        if (!below && above) {
            c.last = j - 1;
            return c;
        }
    }
    c.last = 0;  // the scan ran past the last band
    return c;
}

void gamma_energies(zivazo::RunState& run, const std::vector<double>& e) {
    std::string line = " ";
    int on_line = 0;
    for (double v : e) {
        line += format_F(v, 12, 5) + " ";
        if (++on_line == 5) {
            zivazo::print_line(run, line);
            line.clear();
            on_line = 0;
        }
    }
    if (on_line > 0) zivazo::print_line(run, line);
}

void gamma_print(zivazo::RunState& run, const bands::BandTable& t, const std::vector<std::array<double, 3>>& kpoints) {
    int gamma = 0;
    const int nk = std::min(t.nk, static_cast<int>(kpoints.size()));
    for (int ik = 1; ik <= nk; ++ik) {
        const auto& k = kpoints[static_cast<std::size_t>(ik - 1)];
        if (std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]) <= 1e-4) gamma = ik;
    }
    if (gamma == 0) return;
    if (t.norbs == 1) {
        for (int s = 1; s <= t.nspin; ++s) {
            zivazo::print_line(run, t.nspin == 1 ? std::string(" Energy bands at the Gamma-point are")
                                                 : std::string(" Energy bands at the Gamma-point for spin-") +
                                                       (s == 1 ? "up" : "dn") + " states are");
            std::vector<double> e;
            for (int b = 1; b <= t.nband; ++b) e.push_back(t.band(b, s, gamma));
            gamma_energies(run, e);
        }
    } else if (t.norbs == 2) {
        zivazo::print_line(run, " Energy bands at the Gamma-point are");
        std::vector<double> e;
        for (int j = 1; j <= t.nband * t.nspin; ++j) e.push_back(t(j, gamma));
        // States laid out spin by spin are listed by energy all the same.
        std::sort(e.begin(), e.end());
        gamma_energies(run, e);
    }
}

void chemical_potential(zivazo::RunState& run, const BandPassInput& in, const BandPassSteps& steps,
                        const bands::BandTable& t, double& ef) {
    zivazo::print_line(run, " Start finding chemical potential -->");
    if (!steps.count)
        engine::TERMINATE("internal error: chemical_potential: the band pass was given no tetrahedron count "
                          "(BandPassSteps::count).");
    // The band limits and every evaluation of the search (quiet 0: one
    // " EF,TOS,DOS==" line each) belong to the run output.
    RunOutputRedirect to_run(run);
    int maxit = 1;
    if (in.kfrm == KFRM_FIND || in.kfrm == KFRM_BAND) {
        bands::GET_BAND_LIMITS(t, ef, in.nelec);
        maxit = 100;
    }
    const auto found = tetrahedra::TTR_EFERMI(ef, in.nelec, maxit, 1e-9, 0.8, steps.count);
    if (!std::isfinite(found.ef)) not_finite("chemical potential");
    ef = found.ef;
}

}  // namespace

std::function<tetrahedra::TrialCount(double ef)> tetrahedron_count(const tetrahedra::BandPassMeshes& meshes,
                                                                   const tetrahedra::BandPassSettings& settings,
                                                                   const tetrahedra::BandPassBands& bands,
                                                                   tetrahedra::BandWeights& weights,
                                                                   tetrahedra::WeightCheckTally& tally) {
    return [&meshes, &settings, &bands, &weights, &tally](double ef) {
        const tetrahedra::LevelCount c = tetrahedra::BND_TTRINT(ef, 0, meshes, settings, bands, weights);
        tally.record(c);
        return tetrahedra::TrialCount{c.tos, c.dos};
    };
}

CrossingBands crossing_bands(const bands::BandTable& t, double ef) {
    CrossingBands c;
    if (t.norbs == 1 || !t.spinor_sequence()) {
        CrossingBands per_spin[2];
        for (int s = 1; s <= t.nspin; ++s)
            per_spin[s - 1] = scan(t, t.nband, ef, [&](int b, int ik) { return t.band(b, s, ik); });
        c.first = std::min(per_spin[0].first, per_spin[t.nspin - 1].first);
        if (c.first == 0) c.first = 1;
        c.last = std::max(per_spin[0].last, per_spin[t.nspin - 1].last);
    } else if (t.norbs == 2) {
        const CrossingBands all = scan(t, t.nband * t.nspin, ef, [&](int j, int ik) { return t(j, ik); });
        c.last = std::max(0, (all.last - all.last % 2) / 2);
        c.first = (all.first + all.first % 2) / 2;
    }
    return c;
}

FermiWindow BND_BANDCHECK(zivazo::RunState& run, const bands::BandTable& t, double ef, int input_first,
                          int input_last, const std::vector<std::array<double, 3>>& kpoints) {
    const CrossingBands c = crossing_bands(t, ef);
    if (input_last < c.last) engine::write_line("# of filled bands mismatches");
    if (input_first > c.first) engine::write_line("# of empty  bands mismatches");
    zivazo::print_line(run, " # of fully filled bands =" + format_I(c.first - 1, 4) + "; input # =" +
                                format_I(input_first - 1, 4));
    zivazo::print_line(run, " # of bands crossing Ef  =" + format_I(c.last - c.first + 1, 4) + "; input # =" +
                                format_I(input_last - input_first + 1, 4));
    FermiWindow w;
    w.nblast = std::max(input_last, c.last);
    w.nbfirst = std::min(input_first, c.first);
    w.nbcross = w.nblast - w.nbfirst + 1;
    w.nband = t.nband;
    gamma_print(run, t, kpoints);
    return w;
}

void BND_BANDS(zivazo::RunState& run, const BandPassInput& in, const BandPassSteps& steps, double& ef,
               FermiWindow& window) {
    auto points_of = [&](int p) { return p <= static_cast<int>(in.nk.size()) ? in.nk[static_cast<std::size_t>(p - 1)] : 0; };
    // The points of one list of panel p; the band sums (mode 0) follow each
    // point in k-point order, whether the points are solved one by one or
    // in batches side by side.
    const bool batched = steps.k_stage && steps.k_solve;
    const int batch = batched ? std::max(steps.batch, 1) : 1;
    auto points = [&](int count, int p, int mode) {
        // As many batches as the bound asks for, of equal sizes: 20 points on
        // 16 threads go as two batches of 10, not 16 and 4, whose second
        // keeps 12 threads idle while it takes about as long as the first.
        const int batches = (count + batch - 1) / batch;
        const int size = batches > 1 ? (count + batches - 1) / batches : batch;
        for (int first = 1; first <= count; first += size) {
            const int last = std::min(count, first + size - 1);
            if (batched) {
                for (int k = first; k <= last; ++k) call(steps.k_prepare, k, p, mode);
                call(steps.k_build);
                for (int k = first; k <= last; ++k) {
                    call(steps.k_matrices, k, p, mode);
                    steps.k_stage(k, p, mode);
                }
                steps.k_solve();
            }
            for (int k = first; k <= last; ++k) {
                if (!batched) call(steps.k_matrices, k, p, mode);
                call(steps.k_bands, k, p, mode);
                if (mode == 0) {
                    call(steps.k_sums, k, p);
                    call(steps.check_abort);
                }
            }
        }
    };
    for (int p = 1; p <= in.npan; ++p) {
        call(steps.open_panel, p);
        call(steps.panel_parameters, p);
        if (p == 1) {
            if (in.nk_tetra > points_of(1) && in.stored_band_source != BANDS_FROM_ENRFILE) {
                points(in.nk_tetra, 1, 1);
                call(steps.close_confile, false);
            }
            if (in.stored_band_source == BANDS_FROM_ENRFILE) call(steps.read_stored_bands);
        }
        points(points_of(p), p, 0);
        call(steps.close_panel, p);
    }
    call(steps.close_confile, in.confile_flag != 0);
    if (in.hub_scheme > 2) return;
    call(steps.task_outputs);
    if (in.lift <= 2) return;

    if (!in.panel1_bands)
        engine::TERMINATE("internal error: BND_BANDS: the band pass was given no band energies of panel 1 "
                          "(BandPassInput::panel1_bands).");
    const bands::BandTable t = in.panel1_bands();
    check_finite(t);
    chemical_potential(run, in, steps, t, ef);
    {
        // BND_TTRVEL at the Fermi level prints its summary (IQUIET 0).
        RunOutputRedirect to_run(run);
        call(steps.velocities, ef);
    }
    window = BND_BANDCHECK(run, t, ef, in.input_first, in.input_last, in.panel1_kpoints);
    // A band crossing EF nowhere among the points can still hold a weight
    // below its filled one, or above zero: the tetrahedra's correction, the
    // temperature, a degenerate partner sharing its weights.  The sums drop
    // what lies outside the window, so it reaches these bands too.
    if (steps.weighted_bands) {
        const CrossingBands w = steps.weighted_bands();
        if (w.first >= 1) window.nbfirst = std::min(window.nbfirst, w.first);
        window.nblast = std::max(window.nblast, w.last);
        window.nbcross = window.nblast - window.nbfirst + 1;
    }
    {
        RunOutputRedirect to_run(run);
        bands::GET_BAND_WINDOW(t, ef, -in.window, in.window);
    }
    if (in.input_first <= in.input_last) {
        call(steps.open_reaccumulation);
        for (int k = 1; k <= points_of(1); ++k) call(steps.reaccumulate_point, k);
        call(steps.close_reaccumulation);
    }
    call(steps.close_pass);
}

}  // namespace bandmode
