#pragma once
// Test fixture: one s band on a simple cubic lattice, e(k) = 2t (cos 2 pi x
// + cos 2 pi y + cos 2 pi z), on an unreduced n x n x n tetrahedron mesh,
// the band being the correlated orbital itself (every projection 1), with
// the correlated shell of the impurity-side fixture around it.  With two
// spins the channels are split rigidly: e(k) -+ split / 2 for up and down.

#include "cubic_mesh.h"
#include "step_fixture.h"

#include "dmft/lattice_pass.h"
#include "hubfile/hub_state.h"

#include <cmath>
#include <numbers>
#include <string>

namespace dmft::testing {

struct OneBandLattice {
    double t = -0.025;
    int n = 6;
    double split = 0.0;
    impurity::testing::OneShell shell;
    BandPassResults bands;
    LatticePass pass;
    PassContext context;

    OneBandLattice(int scheme, int nfrq, double temp, int mesh = 6, int nspin = 1, double split_ = 0.0)
        : n(mesh), split(split_), shell(0, nspin, 1, scheme, nfrq, temp),
          context{shell.hub, shell.in, bands, pass, METHOD_FTB, {}, nullptr, prefix()} {
        bands.nbnds = 1;
        bands.meshes = tetrahedra::testing::cubic_meshes(n, n);
        bands.nkx = bands.nkf = n * n * n;
        for (int p = 1; p <= bands.nkx; ++p) {
            const auto x = tetrahedra::testing::fractional(p, n);
            bands.kpoints.push_back(x);
            for (int s = 1; s <= nspin; ++s) bands.eblda.push_back(energy(x) + (nspin == 2 ? (s == 1 ? -0.5 : 0.5) * split : 0.0));
            bands.wkpt.push_back(2.0 / bands.nkx);
        }
        bands.ebldaf = bands.eblda;
        bands.integration.bzint = 1;
        bands.integration.temp = temp;
        bands.integration.nspin = nspin;
        bands.projections = [](int, std::span<cplx> prj) { std::fill(prj.begin(), prj.end(), cplx(1.0)); };
        // The unit matrix: each spin's band is its own orbital.
        bands.eigenvectors = [nspin](int, std::span<cplx> z) {
            for (std::size_t i = 0; i < z.size(); ++i) z[i] = i % static_cast<std::size_t>(nspin + 1) == 0 ? 1.0 : 0.0;
        };
        pass.z.ntborb = 1;
        shell.hub.gloc.hermit = scheme == zivazo::hub::SCHEME_IMA ? 0 : 1;
        auto& corr = shell.hub.corr;
        corr.slater(0, 1) = {0.0};
        corr.split = zivazo::hub::ShellTable<double>(0, 1, 0.0);
        corr.ispl = zivazo::hub::ShellTable<int>(0, 1, 0);
        corr.axmag = zivazo::hub::ShellTable<zivazo::hub::Axis>(0, 1, zivazo::hub::Axis{0.0, 0.0, 1.0});
    }
    ~OneBandLattice() {
        if (pass.projections) close_projections(context);
    }

    double energy(const std::array<double, 3>& x) const {
        const double tp = 2.0 * std::numbers::pi;
        return 2.0 * t * (std::cos(tp * x[0]) + std::cos(tp * x[1]) + std::cos(tp * x[2]));
    }
    std::string prefix() const { return shell.scratch.string() + "-pass"; }
};

}  // namespace dmft::testing
