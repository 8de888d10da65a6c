/*
 * Adds the first-order change of the core electrons to the density of each active pair. For each
 * soft-core atom the core states are solved in the spherical ground-state potential, their level
 * shifts and orbital changes follow from the spherical part of the first-order potential, and the
 * summed change is added to the l = 0 sphere density. That potential must be kept from an earlier
 * step, or the run stops. The pair's density is read before its atoms are treated and written back
 * after the last one, and the shifts are printed per atom.
 */
#include "lrt_loop/core_response_step.h"

#include "engine/run_stop.h"
#include "harmonics/relharm.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "lrt_kernel/core_response.h"
#include "lrt_scf/variation_report.h"
#include "radial/core_search.h"
#include "radial/quadrature.h"

#include <cmath>

namespace lrt_chi {

namespace {

using lrt_scf::cplx;
using lrt_scf::SQRT4PI;

std::size_t uz(int i) { return static_cast<std::size_t>(i); }

std::string state_text(const CoreStateEntry& st, const CoreSort& sort, int t) {
    return "n = " + std::to_string(st.n) + ", l = " + std::to_string(st.l) + ", 2j = " + std::to_string(st.j2) +
           " of sort " + std::to_string(t + 1) + " (" + sort.name + ")";
}

// The density change of one atom's core, added to its spherical
// component, and the report lines.
void atom_core(const CoreStepInputs& in, int my, int iptb, int a, DroLayout& d, const harmonics::OrbitalTable& orb) {
    // States are solved and summed first, then the sum is added to d and integrated for the
    // report. The caller must have read the 'D' density into d, since this function adds to it.
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    const scfsetup::RadialMeshes& m = *geo.mesh;
    const int t = geo.sort_of(a), ns = geo.nspin, n = m.NRAD[uz(t)];
    const CoreSort& sort = in.sorts[uz(t)];
    const double h = m.HRAD[uz(t)];
    const std::span<const double> r(m.R.data() + m.at(0, t), uz(n + 1)), dr(m.DRDX.data() + m.at(0, t), uz(n + 1));
    const radial::MeshView view{n, h, r, dr};

    // −r·V0 of the spin average, 2Z at the origin; dV the spin average of
    // the kept l = 0 component.
    std::vector<double> rv(uz(n + 1));
    std::vector<cplx> dv(uz(n + 1));
    // With one spin both calls ask for spin 0, and the averages below return that potential
    // itself: (V + V) / 2 = V.
    const auto dv1 = in.spherical->potential(my, iptb, a, 0), dvn = in.spherical->potential(my, iptb, a, ns - 1);
    if (dv1.size() < uz(n + 1) || dvn.size() < uz(n + 1))
        engine::stop_in("LRT_DELCOR", {"No spherical first-order potential is kept for polarisation " + std::to_string(my) +
                                       ", perturbation " + std::to_string(iptb) + "."});
    for (int x = 0; x <= n; ++x) {
        // The product r·V0 would give 0 at the origin, where r is 0, instead of the finite limit
        // of a nuclear potential; hence the separate value.
        rv[uz(x)] = x == 0 ? 2.0 * sort.znuc : -r[uz(x)] * (in.v0(x, t, 0) + in.v0(x, t, ns - 1)) / 2.0;
        dv[uz(x)] = (dv1[uz(x)] + dvn[uz(x)]) / 2.0;
    }

    std::vector<cplx> drho(uz(n + 1)), work(uz(n + 1)), sums(uz(n + 1));
    std::vector<double> phi(uz(n + 1)), small(uz(n + 1));
    std::vector<cplx> shifts;
    for (const CoreStateEntry& st : sort.states) {
        if (!st.included) continue;
        // The third argument group fixes the state: n - l - 1 is the node count, so a 3p state (n
        // = 3, l = 1) is searched with one node.
        const radial::CoreResult res = radial::CORSCH(st.energy, st.n - st.l - 1, st.l, st.j2, rv, phi, small, view, 2);
        // A level that is not found in the ground-state potential would put
        // another state's response into the density: the run stops.
        if (!res.ok() || !std::isfinite(res.e))
            engine::stop_in("LRT_DELCOR", {"The core state " + state_text(st, sort, t) +
                                               " was not found in the spherical ground-state potential;",
                                           "its density change cannot be formed."},
                            "<LRT_DELCOR>:: CORSCH FAILED");
        // First-order perturbation theory: the shift is the integral of phi² r² dV. The kept dV is
        // the coefficient of the l = 0 harmonic, whose value is 1/√4π, hence the division after
        // the integration.
        for (int x = 0; x <= n; ++x) work[uz(x)] = phi[uz(x)] * phi[uz(x)] * r[uz(x)] * r[uz(x)] * dr[uz(x)] * dv[uz(x)];
        radial::LIB_CSIMPSON(h, work, sums);
        const cplx de = sums[uz(n)] / SQRT4PI;
        shifts.push_back(de);

        lrt_kernel::CoreLevel level{st.energy, st.l, st.j2, phi, small, state_text(st, sort, t)};
        const lrt_kernel::CoreSphere sphere{view, rv, 2};
        const lrt_kernel::CoreResponse c = lrt_kernel::LRT_DCORSOL(level, de, sphere, dv);
        // The occupation is shared equally between the spins, and 1/√4π turns the spherical
        // average into the l = 0 coefficient. A full s level with occupation 2 and ns = 2 gives f
        // = 1/√4π, about 0.282.
        const double f = st.occupation / ns / SQRT4PI;
        // The change of a square: phi² changes by 2·phi·dphi in first order, and likewise for the
        // small component.
        for (int x = 0; x <= n; ++x)
            drho[uz(x)] += f * (2.0 * phi[uz(x)] * c.dr[uz(x)] + 2.0 * small[uz(x)] * c.ds[uz(x)]);
    }

    // The core change is spherical and equal for both spins, so it enters lm = 1 of the first
    // block alone and adds no spin moment.
    for (int s = 1; s <= ns; ++s)
        for (int x = 0; x <= n; ++x) d.rad('D', x, 1, a + 1, s, 1) += drho[uz(x)];
    for (int x = 0; x <= n; ++x) work[uz(x)] = m.wrad(x, t) * drho[uz(x)] / SQRT4PI;
    radial::LIB_CSIMPSON(h, work, sums);
    // drho belongs to one spin, so the charge change of the atom is ns times its integral.
    const cplx ddcor = static_cast<double>(ns) * sums[uz(n)];

    engine::write_line(" " + orb.header + "  # el. Level Changes(Ry) " + kernels::format_A(sort.name, 10) +
                       "; Zcor=" + kernels::format_G(sort.zcor, 12, 5) + "; dDcor=" + kernels::CMPL_TO_CHAR(ddcor, 1e-5));
    // shifts holds entries for included states alone, so k advances only behind the same test as
    // in the loop above; a different filter here would print shifts beside the wrong levels.
    std::size_t k = 0;
    for (const CoreStateEntry& st : sort.states) {
        if (!st.included) continue;
        engine::write_line(" " + orb.records[uz(harmonics::orbtab_index(st.n, st.l, st.j2))] + "   " +
                           kernels::format_I(static_cast<long long>(st.occupation), 2) + "   " +
                           kernels::format_G(st.energy, 14, 7) + "; " + kernels::CMPL_TO_CHAR(shifts[k++], 1e-5));
    }
}

}  // namespace

void LRT_DELCOR(const CoreStepInputs& in, ResponseFileSet& files) {
    // The abort check runs even when the core step itself is switched off.
    if (in.check_abort) in.check_abort();
    if (!in.delrad || !in.delcor) return;
    const lrt_scf::ResponseGeometry& geo = *in.geo;
    const harmonics::OrbitalTable orb = harmonics::LIB_ORBTAB();
    for (int iptb = 1; iptb <= in.nptb; ++iptb)
        for (int my = in.my_lowest; my <= in.my_highest; ++my) {
            if (in.activity && in.activity(my, iptb) <= 0) continue;
            DroFiles& dro = files.dro(my, iptb);
            // Read and write use the same record, and the atoms add to what was read. Calling the
            // step twice on one output density would count the core change twice.
            dro.call(ResponseFileSet::kDro2, 'R', 'D');
            const char letter = in.letter ? in.letter(my) : 'v';
            engine::write_line(" " + lrt_scf::pair_header(iptb, geo, in.sort_name, letter));
            for (int a = 0; a < geo.natom; ++a) {
                const CoreSort& sort = in.sorts[uz(geo.sort_of(a))];
                // Besides sorts that are not marked soft, spheres without a nucleus are passed
                // over.
                if (!sort.soft || !(sort.znuc > 1e-5)) continue;
                atom_core(in, my, iptb, a, dro.layout(), orb);
            }
            dro.call(ResponseFileSet::kDro2, 'W', 'D');
        }
}

}  // namespace lrt_chi
