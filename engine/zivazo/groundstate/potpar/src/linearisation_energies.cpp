// Linearisation energies of the valence and semicore panels.

#include "potpar/parameter_stage.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/ensearch.h"
#include "radial/core_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace potpar {

namespace {

constexpr double kPi = 3.141592653589793;

// A converged phase search of this stage: the same start, target, l, sort and
// spin give the same energy, so a repeated one takes it again.
struct FoundEnergy {
    // The sort and spin belong to the key because both callers keep one list over their sorts and
    // spins, and each pair of these has its own potential rv.
    int l, sort, spin;
    double start, target, e;
};

// One orbital's energy by its choice: a phase search to the phase of the
// logarithmic derivative DNU, a bound state with MQN nodes, or unchanged.
void choose_energy(const StageContext& ctx, int l, int sort, int k, int pan, int spin,
                   std::vector<FoundEnergy>& found) {
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const SortSphere& sp = ctx.sphere(sort);
    const auto& rv = sp.rv.at(static_cast<std::size_t>(spin));
    const int mode = ctx.sort(sort).lrtv;
    const int choice = s.mnu(l, sort, k, pan);
    const int mqn = s.mqn(l, sort, k, pan);
    double& enu = a.ENU(l, sort, k, pan, spin);
    if (choice == kFixedLogDerivative || choice == kBandCentre) {
        // The phase falls as the logarithmic derivative rises and stays between mqn and mqn + 1:
        // DNU = 0 gives mqn + 0.5, DNU = −1 gives mqn + 0.75.
        const double target = mqn + 0.5 - std::atan(a.DNU(l, sort, k, pan, spin)) / kPi;
        a.PNU(l, sort, k, pan, spin) = target;
        // The comparison is exact on purpose: enu is a reference into ENU and still holds the
        // start energy here, so only a search with identical input is reused.
        const auto same = std::find_if(found.begin(), found.end(), [&](const FoundEnergy& f) {
            return f.l == l && f.sort == sort && f.spin == spin && f.start == enu && f.target == target;
        });
        if (same != found.end()) {
            enu = same->e;
            return;
        }
        const numlib::PhaseSearchResult r = numlib::ENSEARCH(enu, target, l, rv, sp.view(), mode);
        // The entry is stored before enu is overwritten below, since its start field has to be the
        // energy the search began from. An unconverged search is only counted, but its energy is
        // still taken.
        if (r.converged)
            found.push_back({l, sort, spin, enu, target, r.e});
        else
            ++ctx.report.phase_overflow;
        enu = r.e;
    } else if (choice == kBoundEnergy) {
        // The wave and its derivative are work space for the bound-state search and are dropped;
        // only the energy and r.dny are kept. A failed search is counted and its energy taken all
        // the same.
        std::vector<double> phi(static_cast<std::size_t>(sp.mesh.nrad + 1)), dphi(phi.size());
        const radial::CoreResult r = radial::CORSCH(enu, mqn, l, -1, rv, phi, dphi, sp.view(), mode);
        if (!r.ok()) ++ctx.report.bound_state;
        enu = r.e;
        a.DHLOG(l, sort, k, pan, spin) = r.dny;
    }
}

// Reports kq, the orbital about to be changed, before kp, both counted from one. With an empty
// second text the label is put before the numbers; otherwise the second text already ends in it.
void class_warning(std::string_view first, std::string_view second, double de, int l, int sort, int kq, int kp) {
    const std::string values = "L,ISORT,IKAP1,IKAP==";
    std::string tail = kernels::list_directed_real(de) + kernels::list_directed_int(l) +
                       kernels::list_directed_int(sort + 1) + kernels::list_directed_int(kq + 1) +
                       kernels::list_directed_int(kp + 1);
    if (second.empty()) {
        engine::warning_from("SETENY", {first, values + tail, "Standard correction will be made."});
    } else {
        engine::warning_from("SETENY", {first, std::string(second) + tail, "Standard correction will be made."});
    }
}

// One energy per class of orbitals, different classes at least 0.1 Ry apart.
// The order is fixed before the comparisons; corrected energies are seen by
// the later ones.
void enforce_classes(const StageContext& ctx, int l, int sort, int spin) {
    ParameterArrays& a = ctx.arrays;
    const OrbitalSetup& s = ctx.setup;
    const int nk = s.nkap[0];
    std::vector<int> order(static_cast<std::size_t>(nk));
    std::iota(order.begin(), order.end(), 0);
    // Stable sorting keeps equal energies in the order of their kappa index, so which orbital of a
    // tie is changed does not vary.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return a.ENU(l, sort, x, 0, spin) < a.ENU(l, sort, y, 0, spin); });
    // Each orbital is compared with those before it in the order, so corrections carry on: 0.30,
    // 0.35 and 0.45 Ry in three classes become 0.30, 0.40 and 0.50.
    for (int p = 0; p + 1 < nk; ++p) {
        const int kp = order[static_cast<std::size_t>(p)];
        for (int q = p + 1; q < nk; ++q) {
            const int kq = order[static_cast<std::size_t>(q)];
            // After a correction de can be negative, hence the absolute values: 0, 0.05 and 0.06
            // in classes A, B, A become 0, 0.1 and 0, and the last pair then has de = −0.1.
            const double de = a.ENU(l, sort, kq, 0, spin) - a.ENU(l, sort, kp, 0, spin);
            const bool same = s.orbclass(l, sort, kq, 0) == s.orbclass(l, sort, kp, 0);
            if (std::fabs(de) >= 1e-10 && same) {
                class_warning("Enus for the same class of orbitals differ!", "", de, l, sort, kq, kp);
                a.ENU(l, sort, kq, 0, spin) = a.ENU(l, sort, kp, 0, spin);
            } else if (std::fabs(de) < 0.1 && !same) {
                class_warning("Difference between Enus in the same class of orbitals",
                              "is too small; L,ISORT,IKAP1,IKAP=", de, l, sort, kq, kp);
                a.ENU(l, sort, kq, 0, spin) = a.ENU(l, sort, kp, 0, spin) + 0.1;
            }
        }
    }
}

}  // namespace

// Treats the first panel only. The classes are compared after the energies of every kappa of the
// sort have been chosen, as the comparison runs across kappa.
void SETENY(const StageContext& ctx, int ipan) {
    ctx.poll_abort();
    if (ipan != 0) return;
    ensure_orbital_tables(ctx.arrays, ctx.setup);
    const OrbitalSetup& s = ctx.setup;
    std::vector<FoundEnergy> found;
    for (int spin = 0; spin < s.nspin; ++spin)
        for (int sort = 0; sort < s.nsort(); ++sort) {
            const int lmaxb = ctx.sort(sort).lmaxb;
            for (int k = 0; k < s.nkap[0]; ++k)
                for (int l = 0; l <= lmaxb; ++l) choose_energy(ctx, l, sort, k, 0, spin, found);
            for (int l = 0; l <= lmaxb; ++l) enforce_classes(ctx, l, sort, spin);
        }
}

// Treats the panels after the first: basis orbitals get energies of their own, and the remaining
// orbitals get the mean of these for the same spin.
void BND_ENYAUX(const StageContext& ctx, int ipan) {
    if (ipan == 0) return;
    ctx.poll_abort();
    ensure_orbital_tables(ctx.arrays, ctx.setup);
    const OrbitalSetup& s = ctx.setup;
    ParameterArrays& a = ctx.arrays;
    const int nk = s.nkap.at(static_cast<std::size_t>(ipan));
    std::vector<FoundEnergy> found;
    for (int spin = 0; spin < s.nspin; ++spin) {
        long long atoms = 0;
        double weighted = 0.0;
        for (int sort = 0; sort < s.nsort(); ++sort) {
            // A sort outside the panel adds no atoms to the mean, though its orbitals still
            // receive that mean below.
            if (s.sortpan(sort, ipan) == 0) continue;
            atoms += ctx.sort(sort).natoms;
            for (int k = 0; k < nk; ++k)
                for (int l = 0; l <= ctx.sort(sort).lmaxb; ++l) {
                    if (!s.is_basis(l, sort, k, ipan)) continue;
                    choose_energy(ctx, l, sort, k, ipan, spin, found);
                    weighted += ctx.sort(sort).natoms * a.ENU(l, sort, k, ipan, spin);
                }
        }
        // A panel without kappa values is left before the atom check, so it neither stops the run
        // nor divides by zero.
        if (nk < 1) continue;
        if (atoms == 0)
            engine::stop_in("BND_ENYAUX", {"Semicore panel " + std::to_string(ipan + 1) +
                                           " has no sort with basis orbitals;",
                                           "its mean linearisation energy is undefined."});
        // With one kappa and one basis orbital per sort, two atoms at −1.0 and one at −1.6 give
        // −3.6 / 3 = −1.2.
        const double mean = weighted / static_cast<double>(atoms) / nk;
        // This has to be a second pass, because the mean is known only after every sort has been
        // visited.
        for (int k = 0; k < nk; ++k)
            for (int sort = 0; sort < s.nsort(); ++sort)
                for (int l = 0; l <= ctx.sort(sort).lmaxt; ++l)
                    if (!s.is_basis(l, sort, k, ipan)) a.ENU(l, sort, k, ipan, spin) = mean;
    }
}

}  // namespace potpar
