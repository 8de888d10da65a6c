/*
 * Prepares the ground state and the first-order response for the pieces of the dynamical matrix
 * and supplies those pieces to BNDMAT. The constructor repacks densities, moments, meshes and
 * potentials into the pieces' layouts and fills the input blocks step_, sphere_ and terms_, whose
 * callbacks lead back into this object. While the pieces run, load brings in one perturbation at a
 * time, and pot_ serves as a working potential that the Hartree and exchange-correlation callbacks
 * overwrite. The flag full_ records whether pot_ holds the whole ground-state potential, and
 * restore_potential puts it back when needed.
 */
#include "phonon_ptb/dynmat_step.h"

#include "engine/run_stop.h"
#include "lrt_scf/coulomb.h"
#include "lrt_scf/spherical_potential.h"
#include "lrt_scf/xc_response.h"
#include "potential/hartree.h"
#include "potential/plane_wave_xc.h"
#include "potential/sphere_xc.h"

#include <algorithm>
#include <cstddef>

namespace phonon_ptb {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void clear(density::SphereField& f) { std::fill(f.data().begin(), f.data().end(), cplx{}); }
void clear(density::PlaneWaveField& f) { std::fill(f.data().begin(), f.data().end(), cplx{}); }

// The stored channels of one atom's sphere field in the pieces' layout,
// (0:nrad, p, spin, component).
void repack_sphere(const density::SphereField& f, int a, int nrad, int nstored, int nspin, int norbs,
                   std::vector<cplx>& out) {
    const std::size_t np = at(nrad + 1);
    // No clearing is needed, since the loops below write every element.
    out.resize(np * at(nstored * nspin * norbs));
    for (int v = 0; v < norbs; ++v)
        for (int s = 0; s < nspin; ++s)
            for (int p = 1; p <= nstored; ++p) {
                const std::span<const cplx> src = f.radial(p - 1, a, s, v);
                // With 3 stored channels and 2 spins, channel 2 of the second spin in component 0
                // becomes block 1 + 3*1 = 4, starting at 4*np.
                std::copy_n(src.begin(), np, out.begin() + static_cast<std::ptrdiff_t>(np * at((p - 1) + nstored * (s + nspin * v))));
            }
}

}  // namespace

// Stops if a needed pointer is null or the atom, sort or spin counts disagree, since the loops
// below index by them unchecked. The callbacks set here hold this object's address, so it must
// stay in place while they are in use.
DynMatStep::DynMatStep(const GroundStateView& ground, const DynMatResponse& response) : g_(ground), r_(response) {
    if (!g_.layout || !g_.comps || !g_.meshes || !g_.rho || !g_.moments || !g_.potential || !g_.hartree ||
        !g_.sphere_xc || !g_.plane_wave_xc || !r_.plw || !r_.spheres || !r_.gnt || !r_.geo || !r_.coulomb ||
        !r_.sphere_xc || !r_.plane_xc || !r_.load)
        engine::stop_in("BNDMAT", {"The dynamical-matrix step was set up without its ground state or response arrays."});
    const density::Layout& lay = *g_.layout;
    const density::SiteComponents& comps = *g_.comps;
    const scfsetup::RadialMeshes& mesh = *g_.meshes;
    const int natom = lay.NATOM, nspin = lay.NSPIN, norbs = lay.NORBS;
    if (static_cast<int>(r_.TASK.size()) < 3 * natom || r_.geo->natom != natom || r_.geo->nspin != nspin ||
        !g_.moments->allocated() || g_.moments->natom != natom || g_.moments->nspin != nspin ||
        static_cast<int>(g_.ZNUC.size()) < lay.NSORT || static_cast<int>(g_.SMT.size()) < lay.NSORT)
        engine::stop_in("BNDMAT", {"The ground state and the response run count different atoms, sorts or spins."});

    for (int a = 0; a < natom; ++a) isort_.push_back(lay.sort_of(a) + 1);
    // The outer vector gets its size first, so the core tables of earlier sorts stay where they
    // are while later ones are filled.
    core_.resize(at(lay.NSORT));
    for (int t = 0; t < lay.NSORT; ++t) {
        const int n = lay.NRAD[at(t)];
        const std::size_t np = at(n + 1);
        std::vector<double>& core = core_[at(t)];
        core.assign(np * at(nspin), 0.0);
        for (int s = 0; s < nspin; ++s)
            for (int i = 0; i <= n; ++i) core[at(i) + np * at(s)] = g_.rho->RHO_COR(i, t, s);
        SphereSort sort;
        sort.ZNUC = g_.ZNUC[at(t)];
        sort.SMT = g_.SMT[at(t)];
        sort.HMESH = mesh.HRAD[at(t)];
        sort.LMAXV = lay.LMAXV[at(t)];
        sort.NRAD = n;
        sort.RMESH = std::span<const double>(mesh.R).subspan(mesh.at(0, t), np);
        sort.DRDX = std::span<const double>(mesh.DRDX).subspan(mesh.at(0, t), np);
        sort.RHOCOR0 = core;
        sorts_.push_back(sort);
    }

    // Every atom's stored channels, their positions, and the sphere-side
    // expansions of the plane-wave density (its moments) and of the
    // interstitial charge's potential (the boundary sums of the plane-wave
    // density and of the auxiliary charge), the ground-state twins of the
    // first-order moments and Poisson terms the pieces pair them with.
    ilmsym_.resize(at(natom));
    rhosph_.resize(at(natom));
    vsph_.resize(at(natom));
    rhobes_.resize(at(natom));
    psebes_.resize(at(natom));
    // A private copy, because the callbacks below overwrite it while the ground state has to stay
    // intact.
    pot_ = *g_.potential;
    for (int a = 0; a < natom; ++a) {
        const int L = lay.lmaxv_of_atom(a), nlm = (L + 1) * (L + 1);
        std::vector<int>& ilm = ilmsym_[at(a)];
        // Maps each lm to its stored position counted from 1, with 0 for a channel whose component
        // number is -1. Component numbers 0, -1 and 1 give the map 1, 0, 2 and nstored = 2.
        ilm.assign(at(std::max(nlm, 1)), 0);
        int nstored = 0;
        for (int lm = 1; lm <= nlm; ++lm) {
            ilm[at(lm - 1)] = comps.component(lm, a) + 1;
            nstored = std::max(nstored, ilm[at(lm - 1)]);
        }
        repack_sphere(g_.rho->RHO_MT, a, lay.nrad_of_atom(a), nstored, nspin, norbs, rhosph_[at(a)]);
        std::vector<cplx>& rb = rhobes_[at(a)];
        std::vector<cplx>& pb = psebes_[at(a)];
        rb.assign(at(nstored * nspin), cplx{});
        // Two values per channel and spin, side by side: channel 1 of the first spin uses entries
        // 0 and 1, channel 2 entries 2 and 3.
        pb.assign(2 * rb.size(), cplx{});
        for (int s = 0; s < nspin; ++s)
            for (int p = 1; p <= nstored; ++p) {
                const std::size_t e = at((p - 1) + nstored * s);
                rb[e] = g_.moments->qmom_pw(p - 1, a, s, 0);
                pb[2 * e] = g_.moments->qlm(0, p - 1, a, s);
                pb[2 * e + 1] = g_.moments->qlm(1, p - 1, a, s);
            }
        SphereGround sg;
        sg.RHOSPH0 = rhosph_[at(a)];
        sg.ILMSYM = ilm;
        sg.nstored = nstored;
        sg.RHOBES0 = rb;
        sg.PSEBES0 = pb;
        atoms_.push_back(sg);
    }
    // Needs atoms_ complete, as it reads nstored and sets VSPH0 for each atom.
    repack_potential();

    dvzero_.assign(at(3 * natom), cplx{});
    read_level_changes();

    fields_.allocate(*r_.geo);
    loaded_.allocate(*r_.geo);
    std::size_t bytes = sizeof(cplx) * (pot_.V_MT.size() + pot_.V_PW.size() + pot_.VTH_PW.size() + dvzero_.size()) +
                        sizeof(double) * pot_.VSPH_POT.size();
    bytes += fields_.bytes() + loaded_.bytes();
    for (const auto* set : {&rhosph_, &vsph_, &rhobes_, &psebes_})
        for (const std::vector<cplx>& v : *set) bytes += sizeof(cplx) * v.size();
    for (const std::vector<double>& v : core_) bytes += sizeof(double) * v.size();
    held_.set_book(g_.book);
    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes)), "BNDMAT");
    charge_ = {&g_.rho->RHO_PW, &g_.rho->AUX_PW, g_.moments, g_.comps};

    step_.FRCPUL = r_.FRCPUL;
    step_.natom = natom;
    step_.NSPIN = nspin;
    step_.NORBS = norbs;
    step_.ALAT = r_.spheres->par;
    step_.q = r_.q;
    step_.TASK = r_.TASK;
    step_.ISORT = isort_;
    step_.sorts = sorts_;
    step_.atoms = atoms_;
    step_.plw = r_.plw;
    step_.spheres = r_.spheres;
    step_.RHOPLW0 = g_.rho->RHO_PW.data();
    step_.VPLW0 = pot_.V_PW.data();
    step_.gnt = r_.gnt;
    step_.VZERO = g_.zero.VAVSPH;
    step_.DVZERO = dvzero_;
    step_.book = g_.book;
    // This form delivers the plane-wave part as well as the spheres; the one for sphere_ below
    // passes a null pointer and leaves it out.
    step_.load = [this](int mu, int inuc, SpherePerturbation& sph, InterstitialPerturbation& pw) {
        load(mu, inuc, sph, &pw);
    };

    sphere_.natom = natom;
    sphere_.NSPIN = nspin;
    sphere_.NORBS = norbs;
    sphere_.TASK = r_.TASK;
    sphere_.ISORT = isort_;
    sphere_.sorts = sorts_;
    sphere_.atoms = atoms_;
    sphere_.gnt = r_.gnt;
    // The sphere gradients integrate the first-order potential over the
    // sphere, against the core density too: they take its exchange-correlation
    // part near the nucleus in every channel, as the ground state's potential
    // has it (the other pieces read the sphere boundary alone).
    sphere_.load = [this](int mu, int inuc, SpherePerturbation& sph) { load(mu, inuc, sph, nullptr, true); };

    terms_.geo = r_.geo;
    terms_.ground = &charge_;
    terms_.fields = &fields_;
    terms_.coulomb = r_.coulomb;
    terms_.RHOPSE0 = g_.rho->AUX_PW.data();
    terms_.sphere_xc = r_.sphere_xc;
    terms_.plane_xc = r_.plane_xc;
    terms_.load = r_.load;
    // Leaves only the Hartree part in pot_. Setting full_ to false is what makes restore_potential
    // bring the whole potential back later, and the repack carries the change into the spheres'
    // tables.
    terms_.ground_hartree = [this] {
        clear(pot_.V_MT);
        clear(pot_.V_PW);
        potential::POT_HARTREEMT(*g_.hartree, *g_.rho, *g_.moments, pot_);
        potential::POT_HARTREEG(*g_.hartree, *g_.rho, pot_);
        full_ = false;
        repack_potential();
    };
    // As above with the exchange-correlation part alone; the last of the two callbacks to run
    // decides what pot_ holds.
    terms_.ground_xc = [this] {
        clear(pot_.V_MT);
        clear(pot_.V_PW);
        potential::VEXCH(*g_.sphere_xc, *g_.rho, pot_, 2);
        potential::MULTFTR_POT(*g_.plane_wave_xc, *g_.rho, pot_, 2);
        full_ = false;
        repack_potential();
    };
}

// The first-order change of the constant level per perturbation, as the
// last DelPot step left it.
void DynMatStep::read_level_changes() {
    const int natom = g_.layout->NATOM;
    for (int a = 1; a <= natom; ++a)
        for (int mu = -1; mu <= 1; ++mu) {
            const std::size_t e = at((mu + 1) + 3 * (a - 1));
            // The table is optional: without it, without an entry for the displacement, or with a
            // task number of 0 or less, the change is zero. Component mu = 0 of atom 2 sits at 1 +
            // 3*1 = 4.
            const lrt_scf::PairSpherical* p = r_.spherical ? r_.spherical->find(mu, a) : nullptr;
            dvzero_[e] = p && r_.TASK[e] > 0 ? p->constants[0] : cplx{};
        }
}

// Has to follow every change of pot_.V_MT, as the pieces' sphere tables are separate copies of it.
void DynMatStep::repack_potential() {
    const density::Layout& lay = *g_.layout;
    for (int a = 0; a < lay.NATOM; ++a) {
        SphereGround& sg = atoms_[at(a)];
        repack_sphere(pot_.V_MT, a, lay.nrad_of_atom(a), sg.nstored, lay.NSPIN, lay.NORBS, vsph_[at(a)]);
        sg.VSPH0 = vsph_[at(a)];
    }
}

void DynMatStep::restore_potential() {
    if (full_) return;
    // Copying the elements keeps the buffers of pot_ in place, so what step_.VPLW0 took from them
    // stays valid.
    std::copy(g_.potential->V_MT.data().begin(), g_.potential->V_MT.data().end(), pot_.V_MT.data().begin());
    std::copy(g_.potential->V_PW.data().begin(), g_.potential->V_PW.data().end(), pot_.V_PW.data().begin());
    full_ = true;
    repack_potential();
}

// Fetches the response to displacement mu of atom inuc and unpacks it for every atom b. Unlike the
// ground-state tables, these hold all lm channels up to the atom's limit, in the order (0:n, lm,
// spin, component). pw may be null, and the plane-wave part is then skipped.
void DynMatStep::load(int mu, int inuc, SpherePerturbation& sph, InterstitialPerturbation* pw, bool near_nucleus) {
    r_.load(mu, inuc, loaded_);
    // Works on the fields just loaded, so it cannot come before the load.
    if (near_nucleus) lrt_scf::LRT_VEXCH_NEAR_NUCLEUS(1, *r_.sphere_xc, loaded_);
    const density::Layout& lay = *g_.layout;
    const int natom = lay.NATOM, nspin = lay.NSPIN, norbs = lay.NORBS;
    // Null when no Coulomb data are held for this displacement; POISSON then stays at zero.
    const lrt_scf::PairCoulomb* pc = r_.coulomb->holds(mu, inuc) ? &r_.coulomb->pair(mu, inuc) : nullptr;
    sph.DRSPH.resize(at(natom));
    sph.DVSPH.resize(at(natom));
    sph.POISSON.resize(at(natom));
    for (int b = 0; b < natom; ++b) {
        const int n = lay.nrad_of_atom(b), L = lay.lmaxv_of_atom(b), nlm = (L + 1) * (L + 1);
        const std::size_t np = at(n + 1);
        std::vector<cplx>& dr = sph.DRSPH[at(b)];
        std::vector<cplx>& dv = sph.DVSPH[at(b)];
        std::vector<cplx>& ps = sph.POISSON[at(b)];
        dr.assign(np * at(nlm * nspin * norbs), cplx{});
        dv.assign(dr.size(), cplx{});
        // The five boundary values of a channel and spin run fastest: k = 3 of lm = 2 in the first
        // spin is entry 3 + 5*1 = 8.
        ps.assign(5 * at(nlm * nspin), cplx{});
        for (int v = 0; v < norbs; ++v)
            for (int s = 0; s < nspin; ++s)
                for (int lm = 1; lm <= nlm; ++lm) {
                    const std::size_t o = np * at((lm - 1) + nlm * (s + nspin * v));
                    for (int i = 0; i <= n; ++i) {
                        dr[o + at(i)] = loaded_.rho_mt(i, lm - 1, b, s, v);
                        dv[o + at(i)] = loaded_.v_mt(i, lm - 1, b, s, v);
                    }
                }
        if (pc)
            for (int s = 0; s < nspin; ++s)
                for (int lm = 1; lm <= nlm; ++lm)
                    for (int k = 0; k < 5; ++k)
                        ps[at(k + 5 * ((lm - 1) + nlm * s))] = pc->boundary[at(k)][r_.coulomb->at(lm, b, s)];
    }
    if (pw) {
        pw->DRPLW = loaded_.rho_pw.data();
        pw->DVPLW = loaded_.v_pw.data();
    }
}

// The pieces hold this object's address and must not outlive it. The two gradient pieces restore
// the whole potential first, so a Hartree or exchange-correlation step run earlier, as in a
// previous matrix, does not affect them. BNDMAT calls sphgrad first, so the level changes are
// reread at the start of each matrix.
DynMatPieces DynMatStep::pieces() {
    DynMatPieces p;
    p.sphgrad = [this](std::vector<cplx>& t) {
        restore_potential();
        read_level_changes();
        DYN_SPHGRAD(sphere_, t);
    };
    p.vzero = [this](std::vector<cplx>& t) { DYN_VZERO(step_, t); };
    p.intgrad = [this](std::vector<cplx>& t) {
        restore_potential();
        DYN_INTGRAD(step_, t);
    };
    p.hartree = [this](std::vector<cplx>& t) { DYN_HARTREE(step_, terms_, t); };
    p.plwsph = [this](std::vector<cplx>& t) { DYN_PLWSPH(step_, terms_, t); };
    p.xcstep = [this](std::vector<cplx>& t) { DYN_XCSTEP(step_, terms_, t); };
    return p;
}

}  // namespace phonon_ptb
