/*
 * Compares the stored input and output response of the active (my, iptb) pairs, mixes them into
 * the next input and decides which pairs leave the iteration. LRT_NEWDRO measures the sphere
 * deviations, sets the mixing weights and mixes the sphere part. LRT_NEWDPS follows with the
 * interstitial part, the printed report and the convergence test, and relies on the deviations and
 * weights LRT_NEWDRO left in the tables and mixing settings. LRT_RESIDUALS adds a second
 * convergence measure and has to run before LRT_NEWDRO rewrites the input. The activity counters
 * steer everything: a pair takes part while its counter is above zero.
 */
#include "lrt_loop/response_update.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "lrt_scf/variation_report.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;

// A pair without an entry counts as 0, so it is inactive just like a converged one, which holds
// -1. The lookup uses find so that asking does not insert an entry.
int counter(const UpdateInputs& in, int my, int iptb) {
    const auto it = in.activity->find({my, iptb});
    return it == in.activity->end() ? 0 : it->second;
}

template <class F>
void each_pair(const UpdateInputs& in, F&& f) {
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) f(my, iptb);
}

template <class F>
void each_active(const UpdateInputs& in, F&& f) {
    // The counter is read when the pair is reached, not beforehand, so a callback that changes the
    // activity affects the pairs still to come.
    each_pair(in, [&](int my, int iptb) {
        if (counter(in, my, iptb) > 0) f(my, iptb);
    });
}

// The reference is writable although the inputs are const, because mixing is a pointer: weights
// set through it in LRT_NEWDRO are what the later passes read. The code relies on stop_in not
// returning, since the iterator would be end() on the last line.
MixingSettings& settings_of(const UpdateInputs& in, int my, int iptb, const char* routine) {
    const auto it = in.mixing->find({my, iptb});
    if (it == in.mixing->end())
        engine::stop_in(routine, {"No mixing settings for polarisation " + std::to_string(my) + ", perturbation " +
                                  std::to_string(iptb) + "."});
    return it->second;
}

void start_pass(int iter, int mode, const UpdateInputs& in, ResponseRecords& files) {
    const StartHandling h = start_handling(in.geo->scheme, iter, mode);
    if (h == StartHandling::none) return;
    each_active(in, [&](int my, int iptb) { files.start(my, iptb, h); });
}

std::string tail(int my, int iptb) { return kernels::format_I(my, 2) + " " + kernels::format_I(iptb, 2); }

// The labels end in an open parenthesis, which is closed here after the imaginary part.
void value_line(const char* label, const char* tag, cplx z, int my, int iptb) {
    z = kernels::CMP_CUT(z, 1e-10);
    engine::write_line(std::string(" ") + label + kernels::format_G(z.real(), 14, 7) + "," +
                       kernels::format_G(z.imag(), 14, 7) + ")" + tag + tail(my, iptb));
}

// One group of the report: component 0, then 3 alone (collinear) or 1-3.
struct Labels {
    // Slot 0 is the charge-like line, slot 1 the single collinear magnetic line, and slots 2 to 4
    // the x, y and z lines.
    const char* text[5];
    const char* tag[5];
};
void group(const Labels& L, const Deviation& d, int nspin, int norbs, int my, int iptb) {
    value_line(L.text[0], L.tag[0], d[0], my, iptb);
    if (nspin != 2) return;
    if (norbs == 1) {
        value_line(L.text[1], L.tag[1], d[3], my, iptb);
    } else {
        // Component k uses slot k + 1 because slot 1 belongs to the collinear case: k = 3 prints
        // slot 4, the z line.
        for (int k = 1; k <= 3; ++k) value_line(L.text[k + 1], L.tag[k + 1], d[static_cast<std::size_t>(k)], my, iptb);
    }
}

const Labels kCharge{{"Charge  Convergence = (", "MagMom  Convergence = (", "MagMomX Convergence = (",
                      "MagMomY Convergence = (", "MagMomZ Convergence = ("},
                     {"|ChC", "|MmZ", "|MmX", "|MmY", "|MmZ"}};
const Labels kDipole{{"Dipole  Convergence = (", "MagDip  Convergence = (", "MagDipX Convergence = (",
                      "MagDipY Convergence = (", "MagDipZ Convergence = ("},
                     {"|DiC", "|DmZ", "|DmX", "|DmY", "|DmZ"}};
const Labels kDensity{{"Density Convergence = (", "Magnet  Convergence = (", "MagnetX Convergence = (",
                       "MagnetY Convergence = (", "MagnetZ Convergence = ("},
                      {"|DeC", "|DiM", "|DiX", "|DiY", "|DiZ"}};
const Labels kInterstitial{{"Int-Rho Convergence = (", "Int-Mag Convergence = (", "Int-M_x Convergence = (",
                            "Int-M_y Convergence = (", "Int_M_z Convergence = ("},
                           {"|DcC", "|DcM", "|DcX", "|DcY", "|DcZ"}};

}  // namespace

// Preparation happens at iter <= 0, except in the phonon scheme, which also acts at iter 1 for
// modes 1 and 3. For example, phonons with mode 3 give clear_working at iter 0, update_difference
// at iter 1 and none from iter 2 on.
StartHandling start_handling(int scheme, int iter, int mode) {
    if (scheme == lrt_scf::kBandResponse) return iter <= 0 && mode == 1 ? StartHandling::copy_working_to_main : StartHandling::none;
    if (scheme == lrt_scf::kPhonons) {
        if (iter <= 0) {
            switch (mode) {
            case 1: return StartHandling::clear_both;
            case 2:
            case 4: return StartHandling::clear_working_copy_main;
            case 5: return StartHandling::interpolate;
            case 3: return StartHandling::clear_working;
            default: return StartHandling::none;
            }
        }
        if (iter == 1 && mode == 1) return StartHandling::move_to_t;
        if (iter == 1 && mode == 3) return StartHandling::update_difference;
        return StartHandling::none;
    }
    if (scheme == lrt_scf::kMagnons && iter <= 0) {
        if (mode == 1) return StartHandling::clear_both;
        if (mode >= 2 && mode <= 5) return StartHandling::clear_working_copy_main;
    }
    return StartHandling::none;
}

void LRT_NEWDRO(int iter, int mode, const UpdateInputs& in, ResponseRecords& files, MixingWeights& weights,
                UpdateTables& tables, bool& iconv) {
    iconv = false;
    if ((mode == 4 || mode == 5) && iter >= 1) return;
    start_pass(iter, mode, in, files);
    // Up to iteration 0 there is no output to compare yet, so only the start handling applies.
    if (iter <= 0) return;
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    ResponsePair old, fresh;
    old.f.allocate(geo);
    fresh.f.allocate(geo);

    // The weights of all active pairs must exist before couple relates them to one another, so
    // mixing waits for a second pass. That pass reads the records again because old and fresh are
    // shared buffers overwritten by every pair.
    each_active(in, [&](int my, int iptb) {
        files.read_input(my, iptb, old);
        files.read_output(my, iptb, fresh);
        const SphereDeviations d = sphere_deviations(geo, old.f, fresh.f);
        tables.sphere[{my, iptb}] = d;
        auto screened = [&](int j, int atom, int spin) { return in.screened ? in.screened(my, iptb, j, atom, spin) : cplx{}; };
        weights.weigh(my, iptb, iter, mode, geo.natom, geo.nspin, geo.norbs, d.density, screened,
                      settings_of(in, my, iptb, "LRT_NEWDRO"));
    });
    MixingWeights::couple(in.my_lowest, in.my_highest, in.nptb, [&](int my, int iptb) { return counter(in, my, iptb); },
                          in.coupling ? in.coupling : [](int, int, int, int) { return 0.0; }, *in.mixing);

    each_active(in, [&](int my, int iptb) {
        files.read_input(my, iptb, old);
        files.read_output(my, iptb, fresh);
        const MixingSettings& s = settings_of(in, my, iptb, "LRT_NEWDRO");
        mix_sphere(geo, s.charge.weight, s.spin.weight, s.lbroy, old.f, fresh.f, old.dd, fresh.dd);
        // The mixed result stands in fresh, which becomes the input of the next iteration.
        files.write_input(my, iptb, fresh);
    });
}

void LRT_RESIDUALS(const UpdateInputs& in, ResponseRecords& files, UpdateTables& tables) {
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    ResponsePair input, output;
    input.f.allocate(geo);
    output.f.allocate(geo);
    // Old entries must go: LRT_NEWDPS takes a missing entry to mean that only the step is tested,
    // and a leftover one would hold a pair to an outdated residual.
    tables.residual.clear();
    each_active(in, [&](int my, int iptb) {
        // Linearly mixed pairs keep the change as their measure: it is the
        // residual times the weight.
        if (!in.mixing) return;
        const auto s = in.mixing->find({my, iptb});
        if (s == in.mixing->end() || s->second.lbroy < 0) return;
        files.read_input(my, iptb, input);
        files.read_output(my, iptb, output);
        tables.residual[{my, iptb}] = sphere_deviations(geo, input.f, output.f).density;
    });
}

void LRT_NEWDPS(int iter, int& mode, const UpdateInputs& in, ResponseRecords& files, const UpdateTables& tables,
                bool& iconv) {
    if ((mode == 4 || mode == 5) && iter > 0) return;
    start_pass(iter, mode, in, files);
    if (iter <= 0) return;
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    ResponsePair old, fresh;
    old.f.allocate(geo);
    fresh.f.allocate(geo);
    std::map<PairKey, Deviation> W;

    // The deviations are taken before the next pass overwrites the input records they compare.
    each_active(in, [&](int my, int iptb) {
        files.read_input(my, iptb, old);
        files.read_output(my, iptb, fresh);
        W[{my, iptb}] = interstitial_deviation(geo, *in.mesh, *in.pw, in.point_class, in.q, fresh.f.rho_pw, old.f.rho_pw);
    });
    each_active(in, [&](int my, int iptb) {
        files.read_input(my, iptb, old);
        files.read_output(my, iptb, fresh);
        const MixingSettings& s = settings_of(in, my, iptb, "LRT_NEWDPS");
        // A negative lbroy selects linear mixing. Otherwise the output record is written as the
        // next input without further mixing here.
        if (s.lbroy < 0) mix_interstitial(geo, s.charge.weight, s.spin.weight, old.f.rho_pw, fresh.f.rho_pw);
        files.write_input(my, iptb, fresh);
    });

    // The report of every pair.
    engine::write_line(" **** Results from the linear-mixing subroutines  -->");
    const SphereDeviations none{};
    each_pair(in, [&](int my, int iptb) {
        const char letter = in.letter ? in.letter(my) : 'v';
        engine::write_line(" " + lrt_scf::pair_header(iptb, geo, in.sort_name, letter));
        // Pairs that converge in this call still print their figures, because their counters drop
        // to -1 only after the report.
        if (counter(in, my, iptb) < 1) {
            engine::write_line(" Self-Consistency either done or not performed.");
            return;
        }
        const MixingSettings& s = settings_of(in, my, iptb, "LRT_NEWDPS");
        auto G = [](double v) { return kernels::format_G(v, 12, 5) + " "; };
        if (s.lbroy < 0)
            engine::write_line(" Opt,min,max,spn mix =" + G(s.charge.weight) + G(s.charge.lower) + G(s.charge.upper) +
                               G(s.spin.weight) + "|MiX" + tail(my, iptb));
        else
            engine::write_line(" Broyden is on! bmix =" + G(in.admixb ? in.admixb(my, iptb) : 0.0) + G(s.charge.weight) +
                               "      |MiX" + tail(my, iptb));
        const auto t = tables.sphere.find({my, iptb});
        const SphereDeviations& sd = t == tables.sphere.end() ? none : t->second;
        group(kCharge, sd.monopole, geo.nspin, geo.norbs, my, iptb);
        group(kDipole, sd.dipole, geo.nspin, geo.norbs, my, iptb);
        group(kDensity, sd.density, geo.nspin, geo.norbs, my, iptb);
        // The entry exists for any pair that gets this far, since the first pass filled W for the
        // same active pairs.
        group(kInterstitial, W[{my, iptb}], geo.nspin, geo.norbs, my, iptb);
    });

    // Converged pairs leave the loop; the interstitial measure takes no part.
    // Where the Broyden stage replaced the output, its step alone does not
    // bound the distance from the fixed point: the output must also agree
    // with the input.
    each_active(in, [&](int my, int iptb) {
        const auto t = tables.sphere.find({my, iptb});
        const Deviation dens = t == tables.sphere.end() ? Deviation{} : t->second.density;
        const double eps = in.eps ? in.eps(my, iptb) : 0.0;
        const auto r = tables.residual.find({my, iptb});
        // Without a residual entry the pair is judged by its density deviation alone; with one,
        // both measures have to pass.
        const bool settled = r == tables.residual.end() || pair_converged(eps, r->second, geo.nspin, geo.norbs, mode);
        if (settled && pair_converged(eps, dens, geo.nspin, geo.norbs, mode)) (*in.activity)[{my, iptb}] = -1;
    });

    // Pairs coupled by symmetry must agree; the larger counter wins.
    long long sum = 0;
    each_pair(in, [&](int my, int iptb) {
        if (counter(in, my, iptb) <= 0) return;
        each_pair(in, [&](int my1, int iptb1) {
            if (!in.coupling || !(in.coupling(my, iptb, my1, iptb1) > 1e-6)) return;
            // Both counters are read afresh because an earlier partner may have raised them. With
            // 3 and -1 both become 3, which brings a converged partner back into the loop. A pair
            // compared with itself is equal and passes.
            const int ca = counter(in, my, iptb), cb = counter(in, my1, iptb1);
            if (ca == cb) return;
            engine::write_line(" CONVERGENCY IS WRONG FOR MY1,IPTB1,MY,IPTB: " + std::to_string(my1) + " " +
                               std::to_string(iptb1) + " " + std::to_string(my) + " " + std::to_string(iptb));
            (*in.activity)[{my, iptb}] = (*in.activity)[{my1, iptb1}] = std::max(ca, cb);
        });
        // Only positive counters are added. A partner raised after its own turn is missed, but the
        // pair that raised it is counted, so the sum is zero exactly when no pair is active.
        sum += counter(in, my, iptb);
    });
    iconv = sum == 0;
    // This comes last because the start handling and the convergence tests above need the mode the
    // caller passed in.
    if (iter == 1) mode = 2;
}

}  // namespace lrt_chi
