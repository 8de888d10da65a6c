#include "gutzwiller/impurity_step.h"

#include "gutzwiller/guzfile.h"
#include "gutzwiller/kernels.h"

#include "engine/run_stop.h"
#include "harmonics/coulomb.h"
#include "harmonics/gaunt.h"
#include "impurity/dmft_energy.h"
#include "impurity/shell_frames.h"

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gutzwiller {

namespace {

using zivazo::hub::LocalSet;
using impurity::AtomSlice;
using impurity::ShellMatrix;

// The nine matrices in the order they travel.
enum Travel { kSIGC = 0, kSIG0, kEIMP, kOINV, kBMAS, kEKIN, kDHUB, kVHUB, kVDBC, kTravel };

std::string shell_name(int atom, int l) { return "atom " + std::to_string(atom) + ", l = " + std::to_string(l); }

// The Sigma0-Vdbc correction: Re(SIGD . DHUB) element by element over every
// atom, spin-block kind, spin and l-block.
double sigma_correction(const zivazo::hub::HubState& hub, const zivazo::hub::HubRunInputs& in) {
    const LocalSet& sigd = hub.mats.sigma_d;
    const LocalSet& dhub = hub.mats.local[zivazo::hub::DHUB];
    if (sigd.nlm() == 0 || dhub.nlm() == 0) return 0.0;
    double e = 0.0;
    for (int atom = 1; atom <= in.natom; ++atom) {
        int count = 0;
        for (int l = 0; l <= in.lmaxb_of_atom(atom); ++l) count += (2 * l + 1) * (2 * l + 1);
        for (int t = 1; t <= in.norbs; ++t)
            for (int s = 1; s <= in.nspin; ++s)
                for (int k = 0; k < count && k < sigd.nlm(); ++k) e += (sigd(k, atom, s, t) * dhub(k, atom, s, t)).real();
    }
    return e;
}

// Beyond the Brinkman-Rice point U_c the Gutzwiller solution has no
// quasiparticle weight left: R = 0, the Mott insulator.  The lattice side
// cannot follow it there (a band R^2 e(k) narrower than any temperature and
// mesh resolve, the chemical potential and the charge run off and the loop
// ends on an unrelated complaint), so a solver R below R_MOTT on any orbital
// ends the run naming U and R.  Converged metals near U_c keep R an order
// above it (0.14 at U = 0.99 U_c, where Z = 1 - (U/U_c)^2 = 0.02).  At a
// temperature T the band R^2 e(k) loses kinetic energy to the smearing
// once its width is no longer large against T: below U_c too the loop may
// then fall to R = 0, the insulator of the smeared band.
constexpr double R_MOTT = 1.0e-2;

// Where the Gutzwiller approximation of the shell has a Mott point and
// where: M degenerate spin-orbitals (one kstates label) holding an integer
// number N of electrons, 0 < N < M, with U on every pair and the bare
// hopping energy eps per spin-orbital, lose their weight at
//   U_c = M |eps| [sqrt(N (M - N + 1)) + sqrt((N + 1) (M - N))]^2 / (N (M - N)),
// 16 |eps| for one half-filled band (Brinkman-Rice), 24 |eps| for a
// half-filled pair, 26.40 |eps| for a pair holding one electron, 32 |eps|
// for a half-filled triplet (tests/reference/gutzwiller_filling_oracle.py).
// At any other filling it has none (Z stays finite as U grows).  eps is
// The band's eps per spin-orbital: the kinetic term over 2 R, averaged
// over the shell's orbitals (taken at the loop's first iteration, before
// a vanishing band loses its kinetic energy to the smearing).
double kinetic_per_orbital(const std::vector<double>& e, const std::vector<double>& R_in) {
    double eps = 0.0;
    for (std::size_t k = 0; k < e.size(); ++k) eps += std::abs(R_in[k]) > 0.0 ? e[k] / (2.0 * R_in[k]) : 0.0;
    return e.empty() ? 0.0 : eps / static_cast<double>(e.size());
}

std::string mott_point_text(const std::vector<int>& lab, const std::vector<double>& n, double eps) {
    for (int x : lab)
        if (x != lab.front())
            return "The shell's orbitals form several degenerate groups (kstates), for which no single U_c is given.";
    const int M = static_cast<int>(lab.size());
    double N = 0.0;
    for (double x : n) N += x;
    const int whole = static_cast<int>(std::lround(N));
    std::ostringstream o;
    o << std::setprecision(6);
    if (std::abs(N - whole) > 1.0e-3 || whole <= 0 || whole >= M) {
        o << "At " << N << " electrons in its " << M
          << " degenerate spin-orbitals the Gutzwiller approximation of the shell has no Mott point (Z stays finite as U "
             "grows), so R fell with the band no wider than the temperature or the mesh resolves.";
        return o.str();
    }
    const double c = mott_point_factor(M, whole);
    o << "For its " << M << " degenerate spin-orbitals holding " << whole << (whole == 1 ? " electron" : " electrons")
      << " the Gutzwiller approximation's U_c = " << c * std::abs(eps) << " Ry (" << std::setprecision(4) << c
      << " |eps|, eps = " << std::setprecision(6) << eps
      << " Ry the band's kinetic energy per spin-orbital at the loop's first iteration).";
    return o.str();
}

void stop_beyond_mott_point(const std::string& name, double U, const std::vector<int>& lab, const std::vector<double>& R,
                            const std::vector<double>& n, double eps) {
    for (std::size_t k = 0; k < R.size(); ++k) {
        if (!(std::abs(R[k]) < R_MOTT)) continue;
        std::ostringstream o;
        o << std::scientific << std::setprecision(4) << "Shell " << name << ": the Gutzwiller factor R of orbital " << k + 1
          << " (kstates label " << lab[k] << ") fell to " << R[k] << " at U = " << std::defaultfloat << std::setprecision(6)
          << U << " Ry.";
        const std::string point = mott_point_text(lab, n, eps);
        engine::stop_in("VUR_IMPGUZ",
                        {o.str(),
                         "The quasiparticle weight Z = R^2 is gone: the Gutzwiller answer is the Mott insulator (Z = 0), "
                         "which the band loop cannot follow.  U lies at or beyond the Mott point U_c of the shell, or the "
                         "quasiparticle band Z e(k) is no wider than the temperature.",
                         point,
                         "Lower the shell's Slater integral F0 (f0 in HUBFILE) below U_c, or temp in HUBFILE and INIFILE "
                         "(with a finer ndiv) to follow the metal closer to U_c."});
    }
}

// The orbitals a failed multiplier search ran over: position in the shell,
// kstates label, occupation and kinetic term, so that the orbital that
// cannot be held (a label carried by no orbital, an occupation at the edge
// of the clamp, a kinetic term of the wrong sign) can be found.
void write_failed_orbitals(const std::string& name, const std::vector<int>& pos, const std::vector<int>& lab,
                           const std::vector<double>& n, const std::vector<double>& e) {
    engine::write_line(" The search of shell " + name + " ran over its orbitals (position, kstates label, n, e):");
    for (std::size_t k = 0; k < pos.size(); ++k) {
        std::ostringstream o;
        o << "   " << pos[k] << "  " << lab[k] << "  " << std::scientific << std::setprecision(6) << n[k] << "  " << e[k];
        engine::write_line(o.str());
    }
}

// Equal kstates labels tell the solver that the orbitals are degenerate:
// the input road replaces their diagonals by the mean.  An empty (or full)
// orbital has no charge fluctuation and is held at R = 1 by the solver,
// but grouped with a partly filled one it would lend the group its empty
// half (a p shell's empty p{0} and a half-filled orbital under one label:
// n = 0.25 for both, the empty orbital renormalised, the two degenerate
// half-filled orbitals given different R, and at larger U searches that
// fail in every iteration).  Such a grouping is a
// fault of kstates, told by the occupations the band pass gives before the
// mean is taken.
void check_degenerate_groups(const std::string& name, const std::vector<int>& kstates, const ShellMatrix& occupation) {
    const int n = static_cast<int>(kstates.size());
    for (int p = 1; p <= n; ++p) {
        const int label = kstates[static_cast<std::size_t>(p - 1)];
        if (label == 0) continue;
        for (int q = p + 1; q <= n; ++q) {
            if (kstates[static_cast<std::size_t>(q - 1)] != label) continue;
            const double np = occupation(p, p).real(), nq = occupation(q, q).real();
            if (gw_frozen(np) == gw_frozen(nq)) continue;
            std::ostringstream o;
            o << std::fixed << std::setprecision(6) << "Shell " << name << ": kstates(:) in HUBFILE gives positions " << p
              << " and " << q << " the one label " << label << ", but their occupations are " << np << " and " << nq
              << ": an empty or full orbital cannot share a degenerate group with a partly filled one (the group's "
                 "mean would give both the same charge and Gutzwiller factor).";
            engine::stop_in("VUR_IMPGUZ",
                            {o.str(), "Give each set of degenerate orbitals its own label (positions in the solver's "
                                      "harmonics crdsys, the first spin's 2l+1, then the second's), or 0 to leave an "
                                      "orbital out of the solve."});
        }
    }
}

struct ShellRoad {
    impurity::ShellFrame frame;
    impurity::TransformationPair pair;
    int code = 0;
    std::vector<std::vector<int>> labels;
};

}  // namespace

double mott_point_factor(int M, int N) {
    const double a = std::sqrt(double(N) * (M - N + 1)) + std::sqrt(double(N + 1) * (M - N));
    return M * a * a / (double(N) * (M - N));
}

GuzStepResult VUR_IMPGUZ(GuzStep& step) {
    GuzStepResult result;
    auto& hub = step.hub;
    const auto& in = step.in;
    if (hub.ctrl.scheme != zivazo::hub::SCHEME_GUZ) return result;
    if (step.poll) step.poll();
    GuzEnergies& en = result.energies;
    en.corr = sigma_correction(hub, in);

    std::unique_ptr<harmonics::GauntTable> own_gaunt;
    const harmonics::GauntTable* gaunt = step.gaunt;
    if (!gaunt) {
        own_gaunt = std::make_unique<harmonics::GauntTable>(harmonics::make_gaunt_table(in.lmax()));
        gaunt = own_gaunt.get();
    }
    auto& corr = hub.corr;
    auto& m = hub.mats;
    LocalSet* sets[kTravel] = {&m.sigma_c, &m.sigma_0, &m.local[zivazo::hub::EIMP], &m.local[zivazo::hub::OINV],
                               &m.local[zivazo::hub::BMAS], &m.ekin, &m.local[zivazo::hub::DHUB],
                               &m.local[zivazo::hub::VHUB], &m.local[zivazo::hub::VDBC]};
    const int nlm = m.local[zivazo::hub::DHUB].nlm();
    GuzSettings settings;

    for (const zivazo::hub::Shell& sh : zivazo::hub::correlated_shells(in, corr)) {
        const int l = sh.l, atom = sh.atom, n = 4 * l + 2;
        const std::string name = shell_name(atom, l);
        if (corr.imprun(l, atom) != 1) engine::TERMINATE("<GUZ_GUZBND: RunImp should be 1");
        const std::vector<int>& kstates = corr.kstates(l, atom).front();
        check_labels(kstates, name);
        int ndeg = 0;
        for (int p = 0; p < n; ++p) ndeg += kstates[static_cast<std::size_t>(p)] != 0 ? 1 : 0;

        const harmonics::AtomCoulomb w = harmonics::atom_coulomb(
            in.lmax(), in.lmaxb_of_atom(atom), [&](int q) -> const std::vector<double>& { return corr.slater(q, atom); },
            *gaunt);
        const double U = w.U(l);
        double J = w.J(l);

        // Input road: local frame, solver harmonics, Hermitian, averaged over labels.
        ShellRoad road;
        road.frame = impurity::build_frame(l, corr.inp(l, atom), nlm, in.nspin, in.norbs);
        road.code = corr.crdsys(l, atom);
        road.labels = {kstates};
        if (road.code >= 1 && road.code <= 4) {
            road.pair = impurity::fixed_pair(l, road.code);
        } else if (road.code == 6 && m.csys.nlm() > 0) {
            auto assembled = [&](const LocalSet& set) {
                ShellMatrix a(n);
                impurity::assemble(AtomSlice(set, atom, in.nspin, in.norbs), road.frame, a);
                return a;
            };
            road.pair = impurity::matrix_pair(assembled(m.csys), assembled(m.csysinv), true);
        } else if (road.code != 0) {
            engine::stop_in("VUR_IMPGUZ", {"Shell " + name + ": the Gutzwiller solver takes its matrices in the cubic, "
                                           "spherical, spinor, relcub or custom harmonics (crdsys)."});
        }
        std::vector<ShellMatrix> full(kTravel, ShellMatrix(n));
        for (int q = 0; q < kTravel; ++q) {
            if (sets[q]->nlm() == 0) continue;
            const bool occupation = q == kDHUB;
            const AtomSlice x = impurity::rotate_in(AtomSlice(*sets[q], atom, in.nspin, in.norbs), road.frame, occupation);
            impurity::assemble(x, road.frame, full[static_cast<std::size_t>(q)], occupation ? in.nspin / 2.0 : 1.0);
            if (road.code != 0) impurity::change_representation(road.code, road.pair, full[static_cast<std::size_t>(q)], true);
            impurity::hermitise(full[static_cast<std::size_t>(q)]);
            if (occupation) check_degenerate_groups(name, kstates, full[static_cast<std::size_t>(q)]);
            impurity::average_labels(full[static_cast<std::size_t>(q)], road.labels);
        }
        auto diag = [&](int q, int p) { return full[static_cast<std::size_t>(q)](p, p).real(); };

        std::vector<int> lab, pos;
        std::vector<double> e, nocc, R, D;
        std::vector<DcOrbital> orb;
        for (int p = 1; p <= n; ++p) {
            if (kstates[static_cast<std::size_t>(p - 1)] == 0) continue;
            pos.push_back(p);
            lab.push_back(kstates[static_cast<std::size_t>(p - 1)]);
            e.push_back(diag(kEKIN, p));
            nocc.push_back(diag(kDHUB, p));
            R.push_back(diag(kBMAS, p));
            D.push_back(diag(kVHUB, p));
            DcOrbital o;
            o.half = p <= 2 * l + 1 ? 0 : 1;
            o.eimp = diag(kEIMP, p);
            o.oinv = diag(kOINV, p);
            o.dhub = diag(kVHUB, p);
            o.vdc = diag(kVDBC, p);
            orb.push_back(o);
        }
        double rsum = 0.0;
        for (double r : R) rsum += r;
        if (rsum <= 1.0e-8)
            for (double& r : R) r = 1.0;  // first iteration: no renormalisation yet
        const std::vector<double> R0 = R, D0 = D, n0 = nocc;

        read_guzfile(corr.impinfo(l, atom), ndeg, name, settings);
        const int solver = corr.solver(l, atom);
        double E = 0.0;
        if (solver == 101 || solver == 102) {
            settings.p = {U, U, 0.0, 0.0, 0.0};
            int status = kGuzOk;
            if (solver == 101)
                gw_run_crf(settings, lab, e, nocc, R, D, E, status);
            else
                gw_run_sun(settings, lab, e, nocc, R, D, E, status);
            J = 0.0;
            double eps = kinetic_per_orbital(e, R0);
            if (step.start_kinetic) eps = step.start_kinetic->try_emplace({atom, l}, eps).first->second;
            if (status >= 1) {
                R = R0;
                D = D0;
                E = 0.0;
                result.solver_failed = true;
                const char* text = status == 1 ? " Gutzwiller sub fails 1: try.ge.20"
                                               : " Gutzwiller sub fails 2: iter.ge.GW_Maximum_ITER";
                engine::write_line(text);
                engine::write_line(text);
                write_failed_orbitals(name, pos, lab, nocc, e);
            } else {
                stop_beyond_mott_point(name, U, lab, R, nocc, eps);
            }
        }

        DcShell dc;
        dc.code = corr.dcount(l, atom);
        dc.U = U;
        dc.J = J;
        dc.a = corr.aconst(l, atom);
        dc.eguz = hub.mesh.eguz;
        for (std::size_t k = 0; k < orb.size(); ++k) {
            dc.n_in[static_cast<std::size_t>(orb[k].half)] += n0[k];
            dc.n_imp[static_cast<std::size_t>(orb[k].half)] += nocc[k];
            orb[k].D = D[k];
            orb[k].R = R[k];
            orb[k].n = nocc[k];
        }
        en.double_counting += guz_double_counting(dc, orb);
        en.interaction += E;

        // The results, diagonal in the local frame and solver harmonics.
        std::vector<ShellMatrix> out(kTravel, ShellMatrix(n));
        for (int p = 1; p <= n; ++p) out[kBMAS](p, p) = 1.0;
        for (std::size_t k = 0; k < pos.size(); ++k) {
            const int p = pos[k];
            out[kSIGC](p, p) = out[kSIG0](p, p) = out[kVHUB](p, p) = D[k];
            out[kBMAS](p, p) = std::abs(R[k]);
            out[kVDBC](p, p) = orb[k].vdc;
        }
        for (int q : {kSIGC, kSIG0, kBMAS, kVHUB, kVDBC}) {
            if (sets[q]->nlm() == 0) continue;
            ShellMatrix& a = out[static_cast<std::size_t>(q)];
            impurity::average_labels(a, road.labels);
            impurity::hermitise(a);
            if (road.code != 0) impurity::change_representation(road.code, road.pair, a, false);
            AtomSlice x = impurity::rotate_in(AtomSlice(*sets[q], atom, in.nspin, in.norbs), road.frame);
            impurity::disassemble(a, road.frame, x);
            impurity::rotate_out(x, road.frame).store_block(*sets[q], atom, l, in.nspin, in.norbs);
        }
    }

    en.band = step.band_energy;
    write_energy_summary(en);
    if (step.kept) {
        double total = en.total();
        impurity::VUR_KEEPVAL(*step.kept, total, 1);
    }
    return result;
}

}  // namespace gutzwiller
