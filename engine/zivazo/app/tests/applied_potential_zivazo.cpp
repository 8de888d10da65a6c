// zivazo with an applied potential, for the consistency tests of the static
// response (applied_potential_run_test.cpp).  The band mode runs as in the
// engine program, with the hooks of bandmode/test_hooks.h set.  The applied
// potential is
//       dV(r) = eps * sum over G of the first star of exp(i G.r)
//             = 2 eps * sum over pairs +-G of cos(G.r),
// which keeps the symmetry of a one-atom cubic crystal: in the interstitial
// the star's plane waves, in each sphere their spherical average
// eps * sum_G exp(i G.tau) j0(|G| |r - tau|) (the l = 0 part alone; both
// sides of each comparison take the same dV).
//
// - The file "applied_potential" of the working folder, if there is one,
//   holds eps (Ry) of a dV added to every iteration's ground-state
//   potential.
// - The file "applied_response_potential", if there is one, holds eps of a
//   dV added to the first-order potential of every response iteration.
// - The file "applied_response_constant", if there is one, holds a
//   constant c (Ry) added likewise, in the interstitial and every sphere.
// - The file "applied_pass_constant", if there is one, holds a constant c
//   (Ry) that becomes the whole finished first-order potential of every
//   response iteration, in the interstitial and every sphere, after the
//   constant level is taken out: the band pass sees dV = c everywhere.
// - The first response iteration writes "response_pass_LrtBnd" after the
//   band pass and "response_pass_LrtFrm" after the Fermi-level step: one
//   line per value of the first-order density (part D of the working
//   files) beside the Fermi-level density (part G of the main files) and
//   the iteration's source term (part T of the main files, which the
//   pass's symmetrisation adds to its density): "S atom spin channel lm
//   point", "M atom spin channel element" or "P spin channel wave", then
//   the real and imaginary parts of D, G and T.
// - With lda+c or lda+u, each Response step writes "response_occupations":
//   one line per l-blocked element (from 0) of atom 1's occupation matrices
//   (spin 1, block 1): the element, then the bare and the screened change
//   against the matrices the iteration's potential was made of.
// - Each Response step writes "response_densities", one line per plane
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

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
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

// The coefficient of Y00 of dV's spherical average about an atom at `tau`
// (units of a), at the radius r.
cplx sphere_part(double eps, const std::vector<int>& star, const std::vector<lattice::Vec3>& g,
                 const lattice::Vec3& tau, double par, double r) {
    const double two_pi = 2.0 * std::numbers::pi, y00 = 1.0 / std::sqrt(4.0 * std::numbers::pi);
    cplx v{};
    for (int i : star) {
        const lattice::Vec3& G = g[static_cast<std::size_t>(i)];
        const double x = two_pi / par * lattice::norm(G) * r;
        v += std::polar(1.0, two_pi * lattice::dot(G, tau)) * (x < 1e-8 ? 1.0 : std::sin(x) / x);
    }
    return eps * v / y00;
}

// dV added to the ground-state potential of an iteration.
void add_applied_potential(double eps, const potential::CompletionInputs& in, density::PotentialArrays& p) {
    if (!in.plane_waves || !in.spheres || !in.layout || !in.meshes)
        engine::TERMINATE("The applied potential found no plane waves or spheres.");
    const density::Layout& lay = *in.layout;
    const std::vector<lattice::Vec3>& g = in.plane_waves->GPLW;
    const std::vector<int> star = first_star(g, lay.NPLW);
    for (int i : star)
        for (int s = 0; s < lay.NSPIN; ++s) p.V_PW(i, s, 0) += eps;
    for (int a = 0; a < lay.NATOM; ++a) {
        const int t = lay.sort_of(a);
        for (int i = 0; i <= lay.NRAD[static_cast<std::size_t>(t)]; ++i) {
            const cplx v = sphere_part(eps, star, g, in.spheres->tau[static_cast<std::size_t>(a)], in.spheres->par,
                                       in.meshes->r(i, t));
            for (int s = 0; s < lay.NSPIN; ++s) p.V_MT(i, 0, a, s, 0) += v;
        }
    }
}

// dV added to the first-order potential of a response iteration (q = 0).
void add_response_potential(double eps, const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
    const std::vector<int> star = first_star(geo.gplw, geo.nplw());
    for (int i : star)
        for (int s = 0; s < geo.nspin; ++s) f.v_pw(i, s, 0) += eps;
    for (int a = 0; a < geo.natom; ++a)
        for (int i = 0; i <= geo.nrad_of(a); ++i) {
            const cplx v = sphere_part(eps, star, geo.gplw, geo.tau[static_cast<std::size_t>(a)], geo.par,
                                       geo.mesh->r(i, geo.sort_of(a)));
            for (int s = 0; s < geo.nspin; ++s) f.v_mt(i, 0, a, s, 0) += v;
        }
}

// A constant c added to the first-order potential: c in the interstitial
// (the G = 0 wave) and in every sphere.
void add_constant(double c, const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
    if (c == 0.0) return;
    for (int s = 0; s < geo.nspin; ++s) {
        f.v_pw(0, s, 0) += c;
        for (int a = 0; a < geo.natom; ++a)
            for (int i = 0; i <= geo.nrad_of(a); ++i) f.v_mt(i, 0, a, s, 0) += c * lrt_scf::SQRT4PI;
    }
}

// The finished first-order potential set to the constant c everywhere.
void set_constant(double c, const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
    std::fill(f.v_pw.data().begin(), f.v_pw.data().end(), cplx{});
    std::fill(f.v_mt.data().begin(), f.v_mt.data().end(), cplx{});
    for (int s = 0; s < geo.nspin; ++s) {
        f.v_pw(0, s, 0) = c;
        for (int a = 0; a < geo.natom; ++a)
            for (int i = 0; i <= geo.nrad_of(a); ++i) f.v_mt(i, 0, a, s, 0) = c * lrt_scf::SQRT4PI;
    }
}

// The pass's density (part D of the working files) beside the Fermi-level
// density (part G of the main files) and the source term (part T of the
// main files), into `name`.
void write_pass_density(const std::string& name, lrt_chi::ResponseFileSet& files) {
    using lrt_chi::ResponseFileSet;
    constexpr int my = 2, iptb = 1;
    std::ofstream out(name);
    out.precision(17);
    auto all = [&out](cplx d, cplx g, cplx t) {
        for (cplx z : {d, g, t}) out << ' ' << z.real() << ' ' << z.imag();
        out << '\n';
    };
    lrt_chi::DroFiles& dro = files.dro(my, iptb);
    dro.call(ResponseFileSet::kDro, 'R', 'G');
    dro.call(ResponseFileSet::kDro, 'R', 'T');
    dro.call(ResponseFileSet::kDro2, 'R', 'D');
    const lrt_chi::SphereSizes& z = files.setup().spheres;
    for (int a = 1; a <= z.natom; ++a) {
        const auto sort = static_cast<std::size_t>(z.sort_of[static_cast<std::size_t>(a - 1)] - 1);
        for (int c = 1; c <= z.norbs; ++c)
            for (int sp = 1; sp <= z.nspin; ++sp) {
                for (int lm = 1; lm <= (z.lmaxv[sort] + 1) * (z.lmaxv[sort] + 1); ++lm)
                    for (int i = 0; i <= z.nrad[sort]; ++i) {
                        out << "S " << a << ' ' << sp << ' ' << c << ' ' << lm << ' ' << i;
                        all(dro.layout().rad('D', i, lm, a, sp, c), dro.layout().rad('G', i, lm, a, sp, c),
                            dro.layout().rad('T', i, lm, a, sp, c));
                    }
                for (int e = 1; e <= lrt_chi::lblocked_length(z.lmaxb[sort]); ++e) {
                    out << "M " << a << ' ' << sp << ' ' << c << ' ' << e;
                    all(dro.layout().mat('D', e, a, sp, c), dro.layout().mat('G', e, a, sp, c),
                        dro.layout().mat('T', e, a, sp, c));
                }
            }
    }
    const lrt_chi::PlaneWaveSizes& w = files.setup().waves;
    if (w.nplw < 0) return;
    lrt_chi::DpsFiles& dps = files.dps(my, iptb);
    dps.call(ResponseFileSet::kDps, 'R', 'G');
    dps.call(ResponseFileSet::kDps, 'R', 'T');
    dps.call(ResponseFileSet::kDps2, 'R', 'D');
    for (int c = 1; c <= w.norbs; ++c)
        for (int sp = 1; sp <= w.nspin; ++sp)
            for (int i = 0; i <= w.nplw; ++i) {
                out << "P " << sp << ' ' << c << ' ' << i;
                all(dps.layout().at('D', i, sp, c), dps.layout().at('G', i, sp, c), dps.layout().at('T', i, sp, c));
            }
}

// eps of the file `name`, 0 without it; nothing when the file holds no
// number.
std::optional<double> applied_eps(const char* name) {
    std::ifstream f(name);
    double eps = 0.0;
    if (f && !(f >> eps)) return std::nullopt;
    return eps;
}

}  // namespace

int main(int argc, char** argv) {
    zivazo::RunState run;
    if (auto refused = zivazo::start_engine_process(argc, argv, run)) return *refused;

    const std::optional<double> ground = applied_eps("applied_potential");
    const std::optional<double> response = applied_eps("applied_response_potential");
    const std::optional<double> constant = applied_eps("applied_response_constant");
    const std::optional<double> pass_constant = applied_eps("applied_pass_constant");
    if (!ground || !response || !constant || !pass_constant) {
        std::cerr << "The file applied_potential, applied_response_potential, applied_response_constant or "
                     "applied_pass_constant holds no number.\n";
        return 2;
    }
    bandmode::TestHooks& hooks = bandmode::test_hooks();
    if (const double eps = *ground; eps != 0.0)
        hooks.applied_potential = [eps](const potential::CompletionInputs& in, density::PotentialArrays& p) {
            add_applied_potential(eps, in, p);
        };
    if (const double eps = *response, c = *constant; eps != 0.0 || c != 0.0)
        hooks.response_potential = [eps, c](const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
            add_response_potential(eps, geo, f);
            add_constant(c, geo, f);
        };
    if (std::ifstream("applied_pass_constant"))
        hooks.pass_potential = [c = *pass_constant](const lrt_scf::ResponseGeometry& geo, lrt_scf::FirstOrderFields& f) {
            set_constant(c, geo, f);
        };
    hooks.response_pass = [](int iteration, const char* step, lrt_chi::ResponseFileSet& files) {
        if (iteration == 1) write_pass_density(std::string("response_pass_") + step, files);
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
    hooks.response_occupations = [](const zivazo::hub::LocalSet& input, const zivazo::hub::LocalSet& output,
                                    const zivazo::hub::LocalSet& screened) {
        std::ofstream f("response_occupations");
        f.precision(17);
        for (int e = 0; e < input.nlm(); ++e) {
            const cplx bare = output(e, 1, 1, 1) - input(e, 1, 1, 1);
            const cplx full = screened(e, 1, 1, 1) - input(e, 1, 1, 1);
            f << e << ' ' << bare.real() << ' ' << bare.imag() << ' ' << full.real() << ' ' << full.imag() << '\n';
        }
    };

    return zivazo::run_to_orderly_stop(run, [&run] {
        auto drivers = zivazo::available_mode_drivers();
        drivers[zivazo::MODE_ZIVAZO] = bandmode::ZIVAZO_DRIVER;
        zivazo::ZIVAZO_MAIN(run, drivers);
    });
}
