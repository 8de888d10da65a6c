#include "bandmode/iteration_forces.h"

#include "bandmode/band_pass_work.h"
#include "bandmode/dmft_step.h"
#include "bandmode/iteration_arrays.h"
#include "bandmode/multipole_force.h"
#include "bandmode/surface_forces.h"
#include "bandmode/zivazo_mode.h"
#include "density/multipoles.h"
#include "engine/run_stop.h"
#include "hubfile/read_hub.h"

#include <ostream>

namespace bandmode {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::vector<SphereSort> sphere_sorts(const BandModeRun& d, const IterationArrays& a) {
    std::vector<SphereSort> out;
    for (int t = 0; t < a.layout.NSORT; ++t) {
        SphereSort s;
        s.znuc = d.ini.sorts[at(t)].znuc;
        s.lmaxv = a.layout.LMAXV[at(t)];
        s.h = d.meshes.HRAD[at(t)];
        for (int k = 0; k <= a.layout.NRAD[at(t)]; ++k) s.r.push_back(d.meshes.r(k, t));
        out.push_back(std::move(s));
    }
    return out;
}

// The density and potential arrays as they are when the call is made: the
// Energy step refills the potential arrays between the terms.
SurfaceForceInputs surface_inputs(const BandModeRun& d, IterationArrays& a) {
    SurfaceForceInputs in;
    in.frcpul = d.ini.frcpul;
    in.nspin = a.layout.NSPIN;
    in.par = d.ini.par;
    in.plw = &d.plw;
    in.spheres = &a.spheres;
    in.sort_of_atom = a.layout.IS;
    in.sorts = sphere_sorts(d, a);
    const density::SiteComponents* comps = &a.comps;
    density::DensityArrays* rho = &a.rho;
    density::PotentialArrays* pot = &a.potential;
    in.component = [comps](int L, int atom) { return comps->component(L, atom) + 1; };
    in.rhoplw = [rho](int g, int s) { return rho->RHO_PW(g, s, 0); };
    in.rhoaux = [rho](int g, int s) { return rho->AUX_PW(g, s, 0); };
    in.potplw = [pot](int g, int s) { return pot->V_PW(g, s, 0); };
    in.rhomt = [rho](int i, int c, int t, int s) { return rho->RHO_MT(i, c - 1, t, s, 0); };
    in.potmt = [pot](int i, int c, int t, int s) { return pot->V_MT(i, c - 1, t, s, 0); };
    in.core = [rho](int i, int t, int s) { return rho->RHO_COR(i, t, s); };
    // The potential step shifted the potential by its average on the sphere
    // boundaries; the muffin-tin-zero term puts that constant back into the
    // formulations built from the unshifted Coulomb and exchange-correlation
    // terms.
    in.v0 = a.zero.VAVSPH;
    in.gaunt = &d.gaunt.GAUNT;
    return in;
}

SphereForceInputs sphere_inputs(const BandModeRun& d, IterationArrays& a) {
    SphereForceInputs in;
    in.nspin = a.layout.NSPIN;
    in.sort_of_atom = a.layout.IS;
    in.sorts = sphere_sorts(d, a);
    const density::SiteComponents* comps = &a.comps;
    density::DensityArrays* rho = &a.rho;
    density::PotentialArrays* pot = &a.potential;
    density::Moments* mom = &a.moments;
    in.component = [comps](int L, int atom) { return comps->component(L, atom) + 1; };
    in.rho = [rho](int i, int c, int t, int s) { return rho->RHO_MT(i, c - 1, t, s, 0); };
    in.pot = [pot](int i, int c, int t, int s) { return pot->V_MT(i, c - 1, t, s, 0); };
    in.core = [rho](int i, int t, int s) { return rho->RHO_COR(i, t, s); };
    in.multipole = [mom](int which, int c, int t, int s) { return mom->qlm(which - 1, c - 1, t, s); };
    in.gaunt = &d.gaunt.GAUNT;
    return in;
}

}  // namespace

void bind_force_terms(const BandModeRun& d, IterationArrays& a, EnergyStepWork& w, IterationForceTerms& terms) {
    if (d.ini.frcpul == 0) return;
    const int natom = a.layout.NATOM;
    terms = {DerivativeArray(natom), DerivativeArray(natom), DerivativeArray(natom), DerivativeArray(natom)};
    w.potential_forces = [&d, &a, &terms] {
        FRC_SURFPTN(surface_inputs(d, a), terms.ptn);
        // The field at the nuclei is that of the density of this step: its
        // multipoles are taken anew before the Hellmann-Feynman term reads
        // them (the Coulomb term takes the same ones again).
        iteration_moments(a);
        FRC_HFCORE(sphere_inputs(d, a), terms.hf);
    };
    w.coulomb_forces = [&d, &a, &terms] { FRC_SURFCOU(surface_inputs(d, a), terms.cou); };
    w.xc_forces = [&d, &a, &terms] { FRC_SURFEXC(surface_inputs(d, a), terms.exc); };
}

void iteration_forces(const BandModeRun& d, IterationArrays& a, const BandSums& sums, IterationForceTerms& terms,
                      std::ostream& log) {
    if (d.ini.frcpul == 0) return;
    if (!sums.arrays) engine::TERMINATE("The forces found no Pulay sums of a completed band pass.");
    const bands::BandPassArrays& b = *sums.arrays;
    const int natom = a.layout.NATOM, nspin = a.layout.NSPIN, npan = d.ini.npanel;
    ForceInputs f;
    f.method = d.ini.method;
    f.frcpul = d.ini.frcpul;
    f.ptn = terms.ptn;
    f.cou = terms.cou;
    f.exc = terms.exc;
    f.hf = terms.hf;
    f.pulay.assign(at(npan), std::vector<std::array<std::array<cplx, 3>, 2>>(at(natom)));
    for (int p = 0; p < npan; ++p)
        for (int t = 0; t < natom; ++t)
            for (int part = 0; part < 2; ++part)
                for (int m = -1; m <= 1; ++m) {
                    cplx s{};
                    for (int sp = 1; sp <= nspin; ++sp) s += b.FRCPUL(m, t + 1, p + 1, sp, part + 1);
                    f.pulay[at(p)][at(t)][at(part)][at(m + 1)] = s;
                }
    // The rho-dot error of each panel and atom as its spin total: the
    // entries of the first and the last spin added, times NSPIN/2.
    const density::PulayTable& rd = a.srodot;
    if (!rd.values.empty()) {
        f.rhodot.assign(at(npan), std::vector<double>(at(natom)));
        for (int p = 0; p < npan; ++p)
            for (int t = 0; t < natom; ++t)
                f.rhodot[at(p)][at(t)] = (rd(t, p, 0) + rd(t, p, nspin - 1)).real() * nspin / 2.0;
    }
    MultipoleForceInputs m;
    m.frcpul = d.ini.frcpul;
    m.nspin = nspin;
    m.par = d.ini.par;
    m.plw = &d.plw;
    for (int t = 0; t < natom; ++t) {
        const int sort = a.layout.IS[at(t)];
        m.radius.push_back(a.spheres.smt[at(t)]);
        const auto& tau = a.spheres.tau[at(t)];
        m.tau.push_back({tau[0], tau[1], tau[2]});
        m.lmaxv.push_back(a.layout.LMAXV[at(sort)]);
    }
    const density::SiteComponents* comps = &a.comps;
    density::DensityArrays* rho = &a.rho;
    m.kept = [comps](int L, int t) { return comps->allowed(L, t); };
    m.rhoplw = [rho](int g, int s) { return rho->RHO_PW(g, s, 0); };
    m.rhoaux = [rho](int g, int s) { return rho->AUX_PW(g, s, 0); };
    f.mlt = DerivativeArray(natom);
    FRC_MLTPLW(m, f.mlt);
    // The muffin-tin-zero term needs only the density: the potential arrays
    // are gone by now.
    f.mtz = DerivativeArray(natom);
    SurfaceForceInputs z = surface_inputs(d, a);
    z.potplw = [](int, int) { return cplx{}; };
    z.potmt = [](int, int, int, int) { return cplx{}; };
    FRC_SURFMT0(z, f.mtz);
    for (int t = 0; t < natom; ++t) {
        const auto& p = d.str.atpos[at(t)];
        f.positions.push_back({p[0], p[1], p[2]});
        f.labels.push_back(d.ini.sorts[at(a.layout.IS[at(t)])].name);
    }
    if (dmft_scheme_built(d.hub.ctrl.scheme)) f.dmft_scheme = zivazo::hub::scheme_word(d.hub.ctrl.scheme);
    BND_FORCES(f, log);
    a.srodot = {};
}

}  // namespace bandmode
