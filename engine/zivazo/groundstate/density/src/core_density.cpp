#include "density/core_density.h"

#include "engine/run_stop.h"
#include "harmonics/relharm.h"
#include "kernels/fortran_format.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"

#include <cmath>
#include <string>

namespace density {

namespace {

std::string sort_label(const zivazo::SortSettings& s, int t) {
    std::string name = s.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return "sort " + std::to_string(t + 1) + " (" + name + ")";
}

// Core electrons beyond a sphere, summed over the sort's deep-core states,
// above which the listing says so: the renormalisation puts them inside the
// sphere, and the total energy moves with the sphere radius (MgO with an Mg
// sphere of 1.8 bohr leaves 0.11 of its 2s and 2p electrons outside, and its
// energy lies 40 mRy below that of the crystal with 2.1 bohr, 0.04 outside).
constexpr double kCoreBeyondSphere = 0.02;

}  // namespace

void RENCOR(const CoreInputs& in, const PotentialArrays& p, DensityArrays& d) {
    if (in.check_abort) in.check_abort();
    const Layout& lay = *in.layout;
    const scfsetup::RadialMeshes& mesh = *in.meshes;
    std::vector<zivazo::SortSettings>& sorts = *in.sorts;
    const int ns = lay.NSPIN - 1;
    std::vector<int> neqat(static_cast<std::size_t>(lay.NSORT), 0);
    for (int a = 0; a < lay.NATOM; ++a) ++neqat[static_cast<std::size_t>(lay.sort_of(a))];
    const std::size_t len = static_cast<std::size_t>(lay.NRADMAX + 1);
    std::vector<double> rv(len), g(len), f(len);

    // Charge of the core density of sort t (both spins).
    const auto core_charge = [&](int t) {
        const int n = lay.NRAD[static_cast<std::size_t>(t)];
        double q = 0.0;
        for (int s = 0; s < lay.NSPIN; ++s) {
            for (int i = 0; i <= n; ++i) g[static_cast<std::size_t>(i)] = d.RHO_COR(i, t, s) * (1.0 / std::sqrt(4.0 * PI)) * mesh.wrad(i, t);
            radial::LIB_SIMPSON(mesh.HRAD[static_cast<std::size_t>(t)],
                                std::span<const double>(g.data(), static_cast<std::size_t>(n + 1)),
                                std::span<double>(f.data(), static_cast<std::size_t>(n + 1)));
            q += f[static_cast<std::size_t>(n)];
        }
        return q;
    };
    const auto no_charge = [](double q) { return !(std::fabs(q) > 1e-12) || !std::isfinite(q); };

    // Electrons of the deep-core states that their decaying tails put beyond
    // the sphere of each sort (the renormalisation counts them inside).
    std::vector<double> beyond(static_cast<std::size_t>(lay.NSORT), 0.0);
    for (int t = 0; t < lay.NSORT; ++t) {
        zivazo::SortSettings& sort = sorts[static_cast<std::size_t>(t)];
        const int n = lay.NRAD[static_cast<std::size_t>(t)];
        // A sort without atoms has no potential of its own and no density
        // that would hold its core.
        const bool has_atoms = neqat[static_cast<std::size_t>(t)] > 0;
        bool solve_density = true;
        if (sort.icor == 0) {
            if (!in.RHO_CORFRZ || !in.RHO_CORFRZ->allocated())
                engine::stop_in("RENCOR", {"The frozen core of " + sort_label(sort, t) + " was not read with the density."});
            for (int i = 0; i <= n; ++i) {
                d.RHO_COR(i, t, 0) = (*in.RHO_CORFRZ)(i, t, 0);
                d.RHO_COR(i, t, ns) = (*in.RHO_CORFRZ)(i, t, ns);
            }
            // A density built from free atoms carries no core density of
            // its own: there is no core yet to freeze.  The core states are
            // solved once, in this iteration's potential, exactly as for a
            // soft core; that core goes out with the density and is the
            // frozen core of every later iteration and run.
            if (sort.znuc <= 1e-5 || !has_atoms) continue;
            solve_density = sort.zcor > 0.001 && no_charge(core_charge(t));
            if (solve_density)
                engine::warning_from("RENCOR", {"The density holds no frozen core of " + sort_label(sort, t) + ":",
                                                "it was built from free atoms.  The core states are solved",
                                                "once in this potential and kept frozen from then on."});
        } else {
            if (sort.znuc <= 1e-5) continue;  // empty sphere: keeps what it holds
            if (!has_atoms) continue;
        }
        // A frozen core keeps its density, but its levels follow the
        // potential: the total energy takes the core's kinetic energy as the
        // sum of its levels less the core density times the potential, and
        // levels left from another potential would put the whole potential
        // shift times Zcor into it.  The levels in the present potential
        // leave an error of second order in the change of the potential
        // over the core.
        if (solve_density)
            for (int i = 0; i <= n; ++i) d.RHO_COR(i, t, 0) = d.RHO_COR(i, t, ns) = 0.0;
        for (int i = 0; i <= n; ++i) rv[static_cast<std::size_t>(i)] = 0.0;
        // −r V of the spin- and atom-averaged spherical potential.
        for (int a = 0; a < lay.NATOM; ++a) {
            if (lay.sort_of(a) != t) continue;
            for (int i = 1; i <= n; ++i)
                rv[static_cast<std::size_t>(i)] -= mesh.r(i, t) * Y00 *
                                                   (p.V_MT(i, 0, a, 0, 0) + p.V_MT(i, 0, a, ns, 0)).real() / 2.0 /
                                                   neqat[static_cast<std::size_t>(t)];
        }
        rv[0] = 2.0 * sort.znuc;
        const radial::MeshView view{n, mesh.HRAD[static_cast<std::size_t>(t)],
                                    std::span<const double>(mesh.R.data() + mesh.at(0, t), static_cast<std::size_t>(n + 1)),
                                    std::span<const double>(mesh.DRDX.data() + mesh.at(0, t), static_cast<std::size_t>(n + 1))};
        for (zivazo::ConfLevel& st : sort.conf) {
            if (st.cls != zivazo::DEEP_CORE) continue;
            const radial::CoreResult res =
                radial::CORSCH(st.energy, st.n - st.l - 1, st.l, st.k,
                               std::span<const double>(rv.data(), static_cast<std::size_t>(n + 1)),
                               std::span<double>(g.data(), static_cast<std::size_t>(n + 1)),
                               std::span<double>(f.data(), static_cast<std::size_t>(n + 1)), view, 2);
            const std::string state = "The core state n = " + std::to_string(st.n) + ", l = " + std::to_string(st.l) +
                                      " of " + sort_label(sort, t);
            // A search that ends without convergence has said why; its last
            // function carries on, renormalised with the others.  A level
            // that is no number would carry on into the density.
            if (!std::isfinite(res.e)) engine::stop_in("RENCOR", {state + " has a level that is not a number."});
            if (!res.ok())
                engine::warning_from("RENCOR", {state + " was not converged in the potential;",
                                                "its last search function is taken."});
            st.energy = res.e;
            if (res.nout == n) {
                const double r_s = mesh.r(n, t);
                const double u_s = r_s * r_s *
                                   (g[static_cast<std::size_t>(n)] * g[static_cast<std::size_t>(n)] +
                                    f[static_cast<std::size_t>(n)] * f[static_cast<std::size_t>(n)]);
                beyond[static_cast<std::size_t>(t)] +=
                    st.occupation * radial::core_fraction_beyond(res.e, st.l, r_s, -rv[static_cast<std::size_t>(n)] / r_s, u_s);
            }
            if (!solve_density) continue;
            for (int s = 0; s < lay.NSPIN; ++s)
                for (int i = 0; i <= n; ++i)
                    d.RHO_COR(i, t, s) += st.occupation / lay.NSPIN * Y00 *
                                          (g[static_cast<std::size_t>(i)] * g[static_cast<std::size_t>(i)] +
                                           f[static_cast<std::size_t>(i)] * f[static_cast<std::size_t>(i)]);
        }
    }

    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        for (int s = 0; s < lay.NSPIN; ++s)
            for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) d.RHO_MT(i, 0, a, s, 0) += d.RHO_COR(i, t, s);
    }

    // Core charge of each sort and the factor that brings it to ZCOR.
    std::vector<double> factor(static_cast<std::size_t>(lay.NSORT), 1.0);
    for (int t = 0; t < lay.NSORT; ++t) {
        const zivazo::SortSettings& sort = sorts[static_cast<std::size_t>(t)];
        const double q = core_charge(t);
        if (sort.zcor > 0.001 && neqat[static_cast<std::size_t>(t)] > 0) {
            if (no_charge(q))
                engine::stop_in("RENCOR", {"The core density of " + sort_label(sort, t) + " holds no charge,",
                                           "it cannot be renormalised to Zcor = " + kernels::format_G(sort.zcor, 12, 5) + "."});
            factor[static_cast<std::size_t>(t)] = sort.zcor / q;
        }
    }
    for (int s = 0; s < lay.NSPIN; ++s)
        for (int t = 0; t < lay.NSORT; ++t) {
            const double fac = factor[static_cast<std::size_t>(t)];
            const int n = lay.NRAD[static_cast<std::size_t>(t)];
            for (int a = 0; a < lay.NATOM; ++a) {
                if (lay.sort_of(a) != t) continue;
                for (int i = 0; i <= n; ++i) {
                    const double core = d.RHO_COR(i, t, s);
                    d.RHO_MT(i, 0, a, s, 0).real(d.RHO_MT(i, 0, a, s, 0).real() - core + fac * core);
                }
            }
            for (int i = 0; i <= n; ++i) d.RHO_COR(i, t, s) *= fac;
        }

    // The levels of the soft-core sorts.
    const harmonics::OrbitalTable orb = harmonics::LIB_ORBTAB();
    static const std::string classes = "deepcoresemicorevalence ";
    for (int t = 0; t < lay.NSORT; ++t) {
        const zivazo::SortSettings& sort = sorts[static_cast<std::size_t>(t)];
        if (sort.icor == 0) continue;
        engine::write_line(" " + kernels::format_A(orb.header, 19) + "  # el.  Levels(Ry) " + kernels::format_A(sort.name, 10) +
                           "; Zcor=" + kernels::format_G(sort.zcor, 12, 5));
        if (std::fabs(factor[static_cast<std::size_t>(t)] - 1.0) > 0.1)
            engine::write_line(" <RENCOR>:: UNUSUALLY LARGE RENORMALIZATION OF ZCOR");
        if (beyond[static_cast<std::size_t>(t)] > kCoreBeyondSphere) {
            engine::write_line(" <RENCOR>:: " + kernels::format_F(beyond[static_cast<std::size_t>(t)], 7, 4) +
                               " core electrons lie beyond the sphere of " +
                               kernels::format_F(mesh.r(lay.NRAD[static_cast<std::size_t>(t)], t), 6, 4) +
                               " bohr and are counted inside it:");
            // The advice names the setting that keeps lattice constants: the
            // shells as band states of the valence panel.  A semicore panel of
            // their own has one envelope per shell, whose tail energy alone
            // shapes the shell's tails, and its states are not orthogonal to
            // the valence states, so the crystal over-binds (LiF with Li 1s at
            // its band -0.9 %, NaCl with Na 2s 2p -0.8 %: bench/eos
            // --semicore-panel), and its total energy lies mRy to tens of mRy
            // off the band states' (GaAs with Ga 3d: 35 mRy above).
            for (const char* line : {" <RENCOR>:: take a larger sphere, or those states as band states of the valence panel:",
                                     " <RENCOR>:: one more tail energy in ek(:) and nkap, whose lmto block of this sort holds",
                                     " <RENCOR>:: their orbitals (mqn(:), bas(:), mnu(:) 1).  A semicore panel instead costs",
                                     " <RENCOR>:: LiF (Li 1s) 4 mRy and 0.9 % of its lattice constant, GaAs (Ga 3d) 35 mRy."})
                engine::write_line(line);
        }
        for (const zivazo::ConfLevel& st : sort.conf) {
            std::string label;
            if (st.n >= 1 && st.n <= 8 && st.l >= 0 && st.l <= 4 && st.k >= 1 && st.k <= 7)
                label = orb.records[static_cast<std::size_t>(harmonics::orbtab_index(st.n, st.l, st.k))];
            const int cls = st.cls >= 1 && st.cls <= 3 ? st.cls : zivazo::VALENCE_LEVEL;
            const std::string level =
                cls == zivazo::DEEP_CORE ? kernels::format_G(st.energy, 14, 7) : std::string(14, ' ');
            engine::write_line(" " + kernels::format_A(label, 19) + "   " +
                               kernels::format_I(static_cast<long long>(st.occupation), 2) + "   " + level + "; " +
                               classes.substr(static_cast<std::size_t>(8 * (cls - 1)), 8));
        }
    }
}

}  // namespace density
