#include "bandmode/iteration_energy.h"

#include "bandmode/energy_step.h"
#include "bandmode/iteration_forces.h"
#include "bands/band_arrays.h"
#include "density/multipoles.h"
#include "engine/run_stop.h"
#include "potential/completion.h"
#include "potential/hartree.h"
#include "potential/plane_wave_xc.h"
#include "potential/sphere_xc.h"
#include "potential/step_product.h"
#include "runcontrol/step_gate.h"

#include <algorithm>
#include <iostream>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

EnergySort energy_sort(const BandModeRun& d, const IterationArrays& a, int t) {
    const density::Layout& lay = a.layout;
    const zivazo::SortSettings& s = d.ini.sorts[at(t)];
    EnergySort e;
    e.znuc = s.znuc;
    const int n = lay.NRAD[at(t)];
    e.lmax = n < 0 ? -1 : lay.LMAXV[at(t)];
    if (n >= 0) {
        e.h = d.meshes.HRAD[at(t)];
        for (int k = 0; k <= n; ++k) {
            e.r.push_back(d.meshes.r(k, t));
            e.w.push_back(d.meshes.drdx(k, t));
        }
    }
    e.atoms = s.atoms;
    e.axmag = s.axmag;
    e.axext = s.axext;
    // The splitting field as the potential step left it (SORT_SPLIT): an
    // initial splitting ("none" or "kickup") acts in the first FullPOT step
    // only and is cleared there, so the energy of that and every later
    // iteration carries no field term for it; "always" keeps it.  The
    // INIFILE value itself is never cleared: an energy read from it would
    // keep the kick's field energy, Split times the moment, for the whole
    // run after the field had left the potential.
    e.split = at(t) < a.fields.split.size() ? a.fields.split[at(t)] : s.split;
    e.bext = s.bext;
    // The core step has replaced the deep-core energies by the levels it
    // found in this iteration's potential.
    for (const auto& c : s.conf) e.levels.push_back({c.cls, c.occupation, c.energy});
    return e;
}

// The band pass's sums in the layout the fold reads: panels, slots and
// spins from 0.
PairSums pair_sums(const BandModeRun& d, const BandSums& sums) {
    if (!sums.complete || !sums.arrays) engine::TERMINATE("The Energy step found no band sums of a completed band pass.");
    const bands::BandPassArrays& a = *sums.arrays;
    const int npan = d.ini.npanel, nsort = d.ini.nsort, nspin = d.ini.nspin;
    const int L = static_cast<int>(a.TOSMAT.extent[0]);
    const int K = static_cast<int>(a.TOSMAT.extent[2]);
    PairSums p;
    p.panelsum = Table({npan, 2, nspin});
    p.pairmom = Table({L, nsort, K, K, npan, nspin, 2});
    p.pairdos = Table({L, nsort, K, K, npan, nspin});
    for (int P = 0; P < npan; ++P)
        for (int sp = 0; sp < nspin; ++sp) {
            for (int q = 0; q < 2; ++q) p.panelsum.at({P, q, sp}) = a.TOSPAN(P + 1, q, sp + 1);
            for (int l = 0; l < L; ++l)
                for (int s = 0; s < nsort; ++s)
                    for (int J = 0; J < K; ++J)
                        for (int M = 0; M < K; ++M) {
                            for (int k = 0; k < 2; ++k)
                                p.pairmom.at({l, s, J, M, P, sp, k}) = a.TOSMOM(l, s + 1, J + 1, M + 1, P + 1, sp + 1, k);
                            p.pairdos.at({l, s, J, M, P, sp}) = a.TOSMAT(l, s + 1, J + 1, M + 1, P + 1, sp + 1);
                        }
        }
    return p;
}

// With one spin and one block and no forces, the Coulomb and exchange-
// correlation terms need the step function only in their interstitial
// integrals: one product of the density and its auxiliary charge, Θ(ρ + i
// AUX), serves both instead of one product of each potential.  The forces
// read the step-multiplied potentials themselves.
bool one_step_product(const BandModeRun& d, const IterationArrays& a) {
    const potential::CompletionInputs& c = a.full_pot.completion;
    const density::Layout& lay = a.layout;
    return lay.NSPIN == 1 && lay.NORBS == 1 && lay.has_plane_waves() && d.ini.frcpul == 0 && c.step_product &&
           c.plane_waves && c.spheres && c.plane_waves->NPLW == lay.NPLW && c.plane_waves->NG2PLW >= 0;
}

std::vector<cplx> step_density(const potential::CompletionInputs& in, const density::DensityArrays& rho) {
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    const potential::StepProduct& table = in.step_product->table_for(pw, *in.spheres);
    const std::size_t np = static_cast<std::size_t>(pw.NPLW + 1);
    std::vector<cplx> v(np), out(np);
    constexpr cplx I{0.0, 1.0};
    for (std::size_t g = 0; g < np; ++g) {
        const int G = static_cast<int>(g);
        v[g] = rho.RHO_PW(G, 0, 0) + I * rho.AUX_PW(G, 0, 0);
    }
    const potential::WaveImages* images = in.wave_images ? in.wave_images() : nullptr;
    table.multiply(v, 1, out, images && images->made_for(pw) ? images : nullptr);
    in.step_product->account();
    return out;
}

}  // namespace

EnergyArrays energy_arrays(const BandModeRun& d, IterationArrays& a) {
    const density::Layout& lay = a.layout;
    EnergyArrays e;
    e.nspin = lay.NSPIN;
    e.norbs = lay.NORBS;
    e.nplw = lay.NPLW;
    e.sort_of_atom = lay.IS;
    for (int t = 0; t < lay.NSORT; ++t) e.sorts.push_back(energy_sort(d, a, t));
    const density::SiteComponents* comps = &a.comps;
    density::DensityArrays* rho = &a.rho;
    density::PotentialArrays* pot = &a.potential;
    e.packed = [comps](int L, int atom) { return comps->component(L, atom) + 1; };
    e.rhomt = [rho](int k, int j, int at, int s, int c) { return rho->RHO_MT(k, j - 1, at, s - 1, c - 1); };
    e.potmt = [pot](int k, int j, int at, int s, int c) { return pot->V_MT(k, j - 1, at, s - 1, c - 1); };
    e.add_potmt = [pot](int k, int j, int at, int s, int c, cplx add) { pot->V_MT(k, j - 1, at, s - 1, c - 1) += add; };
    e.rhoplw = [rho](int p, int s, int c) { return rho->RHO_PW(p, s - 1, c - 1); };
    e.rhoaux = [rho](int p, int s, int c) { return rho->AUX_PW(p, s - 1, c - 1); };
    e.potint = [pot](int p, int s, int c) { return pot->VTH_PW(p, s - 1, c - 1); };
    e.potplw = [pot](int p, int s, int c) { return pot->V_PW(p, s - 1, c - 1); };
    e.add_potplw = [pot](int p, int s, int c, cplx add) { pot->V_PW(p, s - 1, c - 1) += add; };
    return e;
}

BasisDescription energy_basis(const BandModeRun& d, const potpar::ParameterArrays& par) {
    const zivazo::IniSettings& ini = d.ini;
    BasisDescription b;
    b.nsort = ini.nsort;
    b.nspin = ini.nspin;
    b.npanel = ini.npanel;
    for (int P = 0; P < ini.npanel; ++P) b.slots.push_back(at(P) < ini.nkap.size() ? ini.nkap[at(P)] : 1);
    b.nslot = b.slots.empty() ? 1 : *std::max_element(b.slots.begin(), b.slots.end());
    for (const auto& s : ini.sorts) {
        b.lmaxt.push_back(s.lmaxt);
        b.lmaxb.push_back(s.lmaxb);
        b.sort_names.push_back(s.name);
        b.lmax = std::max(b.lmax, s.lmaxt);
    }
    const auto& o = ini.orbitals;
    b.nfun.assign(at(b.npanel), {});
    b.fun.assign(at(b.npanel), {});
    for (int P = 0; P < b.npanel; ++P)
        for (int s = 0; s < b.nsort; ++s) {
            std::vector<int> nf;
            std::vector<std::vector<int>> fn;
            for (int l = 0; l <= b.lmaxt[at(s)]; ++l) {
                const bool kept = l < o.nlinclass.extent(0);
                nf.push_back(kept ? o.nlinclass(l, s, P) : 0);
                std::vector<int> slots;
                for (int J = 0; J < b.slots[at(P)]; ++J) slots.push_back(kept ? o.linclass(l, s, J, P) : 0);
                fn.push_back(slots);
            }
            b.nfun[at(P)].push_back(nf);
            b.fun[at(P)].push_back(fn);
        }
    // The first panel's state lines: the choice code of the input, the
    // energy and phase the parameter stage keeps for each basis channel.
    const int K0 = b.slots.empty() ? 0 : b.slots[0];
    for (int s = 0; s < b.nsort; ++s) {
        std::vector<std::vector<int>> code;
        std::vector<std::vector<std::vector<double>>> enu;
        std::vector<std::vector<double>> principal;
        for (int l = 0; l <= b.lmaxt[at(s)]; ++l) {
            std::vector<int> c;
            std::vector<std::vector<double>> e;
            std::vector<double> x;
            const bool basis = l <= b.lmaxb[at(s)] && l < par.ENU.extent(0);
            for (int J = 0; J < K0; ++J) {
                c.push_back(basis ? ini.valence.mnu(l, s, J, 0) : 0);
                std::vector<double> per_spin;
                for (int sp = 0; sp < b.nspin; ++sp) per_spin.push_back(basis ? par.ENU(l, s, J, 0, sp) : 0.0);
                e.push_back(per_spin);
                x.push_back(basis ? par.PNU(l, s, J, 0, 0) : 0.0);
            }
            code.push_back(c);
            enu.push_back(e);
            principal.push_back(x);
        }
        b.enu_code.push_back(code);
        b.enu.push_back(enu);
        b.principal.push_back(principal);
    }
    return b;
}

bool iteration_energy(zivazo::RunState& run, const BandModeRun& d, const potpar::ParameterArrays& parameters,
                      const BandSums& sums, IterationArrays& a, IterationEnergyState& st, EnergyTerms* terms,
                      std::function<double()> hubbard, const std::function<double()>& dmft) {
    std::ostream& log = engine::output();
    EnergyArrays e = energy_arrays(d, a);
    const PairSums pairs = pair_sums(d, sums);
    BasisDescription basis = energy_basis(d, parameters);
    basis.iteration = st.iteration;
    const FullPotInputs& fp = a.full_pot;
    auto reallocate = [&a] {
        density::POTFILES(a.potential_file, '!', 'D', a.potential);
        density::POTFILES(a.potential_file, '!', 'A', a.potential);
    };
    EnergyStepWork w;
    w.check_abort = [&run] { zivazo::CHECK_ABORT(run); };
    w.band = [&] { return BANDENER(pairs, basis, st.classes, log); };
    w.core = [&e] { return BND_ECORSUM(e); };
    w.read_potential = [&a] { density::POTFILES(a.potential_file, 'R', 'A', a.potential); };
    w.potential = [&] { return BND_EPTN(e, log); };
    w.clear_potential = reallocate;
    // The Hartree potential of the new density: its moments first, then the
    // sphere and interstitial solutions, then the interstitial potential
    // times the step function.
    const bool one_product = one_step_product(d, a);
    w.coulomb = [&] {
        return BND_ECOU(e, [&] {
            iteration_moments(a);
            // The second record of the iteration: the new density, after the
            // read-back's record of the input one.  The mixer takes the same
            // pair (MIXROB 1 at the read-back, 2 on these unchanged arrays
            // after this step); it keeps its own history and reads none here.
            a.history.RHO_HISTORY(a.rho);
            potential::POT_HARTREEMT(fp.hartree, a.rho, a.moments, a.potential);
            potential::POT_HARTREEG(fp.hartree, a.rho, a.potential);
            if (one_product)
                e.step_density = step_density(fp.completion, a.rho);
            else
                potential::FULLPOT_AUX2(fp.completion, a.potential);
        }, log);
    };
    // Mode 2: the exchange-correlation energy per electron, not its potential.
    w.xc = [&] {
        return BND_EXC(e, [&] {
            potential::VEXCH(fp.sphere_xc, a.rho, a.potential, 2);
            potential::MULTFTR_POT(fp.plane_wave_xc, a.rho, a.potential, 2);
            if (!one_product) potential::FULLPOT_AUX2(fp.completion, a.potential);
        }, log);
    };
    w.release_potential = [&a] { density::POTFILES(a.potential_file, '!', 'D', a.potential); };
    w.hubbard = std::move(hubbard);
    if (dmft) w.dmft = dmft;
    IterationForceTerms forces;
    bind_force_terms(d, a, w, forces);
    const bool converged = BND_ENERGY(w, st.test, log, &log == &std::cout, terms);
    iteration_forces(d, a, sums, forces, log);
    return converged;
}

}  // namespace bandmode
