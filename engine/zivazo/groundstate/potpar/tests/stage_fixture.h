#pragma once
// A small parameter stage for the tests: model sorts in screened Coulomb
// potentials, one panel (or a semicore panel), tail energies of choice.

#include "potpar/parameter_stage.h"

#include <cmath>
#include <vector>

namespace potpar::testing {

struct ModelSort {
    double z = 29.0;
    double s = 2.6;
    int lmaxb = 2, lmaxt = 3;
    int natoms = 1;
    int lrtv = 0;  // non-relativistic: the Wronskian identities hold to the mesh accuracy
};

// −rV = 2Z exp(−r/1.5) + 2: a bound-state-rich potential whose partial waves
// behave like those of a transition metal near the Fermi level.
inline SortSphere model_sphere(double z, double s, int nspin, int nrad = 1000) {
    SortSphere sp{radial::make_radial_mesh(s, nrad, 12.0 / nrad), {}};
    for (int spin = 0; spin < nspin; ++spin) {
        std::vector<double> rv;
        for (double r : sp.mesh.r) rv.push_back(2.0 * z * std::exp(-r / 1.5) + 2.0 + 0.05 * spin * r);
        sp.rv.push_back(rv);
    }
    return sp;
}

struct Stage {
    OrbitalSetup setup;
    SphericalPotentialInput potential;
    ParameterArrays arrays;
    SearchReport report;

    Stage(const std::vector<ModelSort>& sorts, const std::vector<std::vector<cplx>>& ek, int nspin = 1) {
        setup.nspin = nspin;
        setup.npan = static_cast<int>(ek.size());
        setup.nkapmax = static_cast<int>(ek[0].size());
        setup.alat = 6.8;
        setup.avw = 2.67;
        for (const auto& m : sorts) {
            setup.sorts.push_back({m.lmaxb, m.lmaxt, m.lrtv, m.s * 1.05, m.natoms});
            setup.lmaxtmax = std::max(setup.lmaxtmax, m.lmaxt);
            setup.lmaxbmax = std::max(setup.lmaxbmax, m.lmaxb);
            potential.sorts.push_back(model_sphere(m.z, m.s, nspin));
        }
        for (const auto& p : ek) setup.nkap.push_back(static_cast<int>(p.size()));
        setup.ek.resize({setup.nkapmax, setup.npan});
        for (int p = 0; p < setup.npan; ++p)
            for (int k = 0; k < setup.nkap[static_cast<std::size_t>(p)]; ++k)
                setup.ek(k, p) = ek[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
        setup.allocate_tables();
        for (int p = 0; p < setup.npan; ++p)
            for (int k = 0; k < setup.nkapmax; ++k)
                for (int s = 0; s < setup.nsort(); ++s) {
                    setup.sortpan(s, p) = s + 1;
                    for (int l = 0; l <= setup.lmaxtmax; ++l) {
                        setup.mqn(l, s, k, p) = 0;
                        setup.sbasis(l, s, k, p) = l <= sorts[static_cast<std::size_t>(s)].lmaxb;
                        setup.orbclass(l, s, k, p) = k + 1;
                    }
                }
        ensure_orbital_tables(arrays, setup);
        // Start energies a little apart per tail energy so that the overlaps
        // between tail energies are integrated.
        for (int spin = 0; spin < nspin; ++spin)
            for (int p = 0; p < setup.npan; ++p)
                for (int k = 0; k < setup.nkapmax; ++k)
                    for (int s = 0; s < setup.nsort(); ++s)
                        for (int l = 0; l <= setup.lmaxtmax; ++l) arrays.ENU(l, s, k, p, spin) = -0.2 + 0.15 * k + 0.1 * l;
        // The principal number of each orbital: the node count of the partial
        // wave at the start energy, so phase searches stay on that branch.
        for (int p = 0; p < setup.npan; ++p)
            for (int k = 0; k < setup.nkapmax; ++k)
                for (int s = 0; s < setup.nsort(); ++s)
                    for (int l = 0; l <= setup.lmaxtmax; ++l) {
                        const SortSphere& sp = potential.sorts[static_cast<std::size_t>(s)];
                        const radial::Phase ph = radial::RAD_PHASE(arrays.ENU(l, s, k, p, 0), l, sp.rv[0], sp.view(),
                                                                   setup.sorts[static_cast<std::size_t>(s)].lrtv);
                        setup.mqn(l, s, k, p) = static_cast<int>(std::floor(ph.phase));
                    }
    }

    StageContext context() { return {setup, potential, arrays, report, {}, nullptr}; }
};

}  // namespace potpar::testing
