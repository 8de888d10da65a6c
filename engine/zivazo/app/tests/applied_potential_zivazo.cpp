// zivazo with an applied potential, for the consistency test of the static
// response (applied_potential_run_test.cpp).  The band mode runs as in the
// engine program, with the hooks of bandmode/test_hooks.h set:
//
// - the file "applied_potential" of the working folder, if there is one,
//   holds eps (Ry); every iteration's potential then gains
//       dV(r) = eps * sum over G of the first star of exp(i G.r)
//             = 2 eps * sum over pairs +-G of cos(G.r),
//   which keeps the symmetry of a one-atom cubic crystal: in the
//   interstitial the star's plane waves, in each sphere their spherical
//   average eps * sum_G exp(i G.tau) j0(|G| |r - tau|) (the l = 0 part; the
//   consistency does not need the rest, since the response loop never sees
//   dV itself, only the density it made in the band pass);
// - each Response step writes "response_densities", one line per plane
//   wave but G = 0 in the order of the density file's list: the wave's
//   index and, real and imaginary part each, the output minus the input
//   density of the iteration (the bare change) and the screened output
//   minus the input.

#include "bandmode/test_hooks.h"
#include "bandmode/zivazo_mode.h"
#include "engine/run_stop.h"
#include "runcontrol/main_program.h"
#include "runcontrol/orderly_stop.h"
#include "runcontrol/run_state.h"
#include "runcontrol/shell.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using cplx = std::complex<double>;

// The waves of the shortest non-zero length (the list is sorted by length).
std::vector<int> first_star(const std::vector<lattice::Vec3>& g, int nplw) {
    std::vector<int> star;
    if (nplw < 1) return star;
    const double g1 = lattice::norm(g[1]);
    for (int i = 1; i <= nplw && std::abs(lattice::norm(g[static_cast<std::size_t>(i)]) - g1) < 1e-8 * g1; ++i)
        star.push_back(i);
    return star;
}

void add_applied_potential(double eps, const potential::CompletionInputs& in, density::PotentialArrays& p) {
    if (!in.plane_waves || !in.spheres || !in.layout || !in.meshes)
        engine::TERMINATE("The applied potential found no plane waves or spheres.");
    const density::Layout& lay = *in.layout;
    const scfsetup::PlaneWaves& pw = *in.plane_waves;
    const std::vector<int> star = first_star(pw.GPLW, lay.NPLW);
    const double two_pi = 2.0 * std::numbers::pi, y00 = 1.0 / std::sqrt(4.0 * std::numbers::pi);
    for (int g : star)
        for (int s = 0; s < lay.NSPIN; ++s) p.V_PW(g, s, 0) += eps;
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        for (int g : star) {
            const lattice::Vec3& G = pw.GPLW[static_cast<std::size_t>(g)];
            const cplx phase = std::polar(1.0, two_pi * lattice::dot(G, in.spheres->tau[static_cast<std::size_t>(a)]));
            const double k = two_pi / in.spheres->par * lattice::norm(G);
            for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) {
                const double x = k * in.meshes->r(i, t);
                const double j0 = x < 1e-8 ? 1.0 : std::sin(x) / x;
                // The coefficient of Y00 of the spherical average.
                for (int s = 0; s < lay.NSPIN; ++s) p.V_MT(i, 0, a, s, 0) += eps * phase * j0 / y00;
            }
        }
    }
}

// eps of the file "applied_potential", 0 without it; nothing when the file
// holds no number.
std::optional<double> applied_eps() {
    std::ifstream f("applied_potential");
    double eps = 0.0;
    if (f && !(f >> eps)) return std::nullopt;
    return eps;
}

}  // namespace

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;

    const std::optional<double> read = applied_eps();
    if (!read) {
        std::cerr << "The file applied_potential holds no number.\n";
        return 2;
    }
    bandmode::TestHooks& hooks = bandmode::test_hooks();
    if (const double eps = *read; eps != 0.0)
        hooks.applied_potential = [eps](const potential::CompletionInputs& in, density::PotentialArrays& p) {
            add_applied_potential(eps, in, p);
        };
    hooks.response_densities = [](const density::DensityArrays& input, const density::DensityArrays& output,
                                  const density::DensityArrays& screened) {
        std::ofstream f("response_densities");
        f.precision(17);
        const int nplw = input.RHO_PW.nplw();
        for (int g = 1; g <= nplw; ++g) {
            const cplx bare = output.RHO_PW(g, 0, 0) - input.RHO_PW(g, 0, 0);
            const cplx full = screened.RHO_PW(g, 0, 0) - input.RHO_PW(g, 0, 0);
            f << g << ' ' << bare.real() << ' ' << bare.imag() << ' ' << full.real() << ' ' << full.imag() << '\n';
        }
    };

    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
