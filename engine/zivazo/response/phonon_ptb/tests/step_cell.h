#pragma once
// Test support for the moving-sphere terms: a simple-cubic cell (a = 5 bohr)
// with two spheres off the symmetric positions, the plane waves of an 8^3
// mesh and their difference set, ground-state and first-order series made
// of a few waves with unrelated coefficients, and their sphere expansions
// at each radius (the Rayleigh expansion up to l = 10), so that the sphere
// and plane-wave forms describe one function.

#include "phonon_ptb/spherical_blocks.h"
#include "phonon_ptb/step_terms.h"

#include "engine/testing/captured_output.h"
#include "harmonics/gaunt.h"
#include "harmonics/ylm.h"
#include "radial/mesh.h"
#include "response_cell.h"
#include "scfsetup/plane_waves.h"
#include "scfsetup/step_function.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace phonon_ptb::testing {

struct StepCell {
    static constexpr double PAR = 5.0;
    static constexpr int natom = 2, lmax = 10, nlm = (lmax + 1) * (lmax + 1), nspin = 2, norbs = 1;
    scfsetup::PlaneWaves pw;
    scfsetup::SphereSet spheres;
    harmonics::GauntTable gnt = harmonics::make_gaunt_table(lmax);
    std::array<double, 3> q{0.1, -0.2, 0.15};
    std::vector<cplx> rho0, v0, drho, dv;  // (0:NPLW, spin)
    std::vector<int> task = std::vector<int>(3 * natom, 0), isort{1, 2}, ilmsym;
    int nrad = 1;  // the last radial point, on the sphere boundary
    std::vector<double> mesh[2], drdx[2], core[2];
    std::vector<SphereSort> sorts;
    std::vector<cplx> rhosph0[2], vsph0[2];
    std::vector<SphereGround> ground;
    std::vector<std::pair<int, int>> loads;
    bool expansions = false;  // fill the sphere parts from the series

    // nrad = 1: the centre and the radius only; more: exponential meshes.
    // `waves`: a hand-made plane-wave set (integer vectors, the zero vector
    // first) in place of the mesh's.
    explicit StepCell(int nrad_ = 1, const std::vector<lattice::Vec3>& waves = {}) : nrad(nrad_) {
        engine::testing::CapturedOutput quiet;
        scfsetup::PlaneWaveInput in;
        in.nfftg = {8, 8, 8};
        in.gbas = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        in.par = PAR;
        in.strain = in.gbas;
        in.strain_inv = in.gbas;
        if (waves.empty()) {
            pw = scfsetup::MAKEPLW(in);
            scfsetup::PLW2MSH(pw);
        } else {
            lrt_scf::ResponseGeometry g;
            g.gplw = waves;
            pw = lrt_scf::testing::integer_waves(g);
        }
        spheres.par = PAR;
        spheres.vcell = PAR * PAR * PAR;
        spheres.tau = {{0.11, 0.23, 0.37}, {0.6, 0.55, 0.45}};
        spheres.smt = {1.2, 1.0};
        const std::size_t n = static_cast<std::size_t>(pw.NPLW + 1);
        for (auto* f : {&rho0, &v0, &drho, &dv}) f->assign(n * nspin, cplx{});
        for (int s = 0; s < nspin; ++s)
            for (std::size_t g = 0; g <= std::min<std::size_t>(18, n - 1); ++g) {
                const double x = double(g) + 0.4 * s;
                rho0[g + n * s] = cplx(0.3 + 0.1 * std::sin(1.7 * x), 0.2 * std::cos(2.3 * x));
                v0[g + n * s] = cplx(-0.5 + 0.15 * std::cos(0.9 * x), 0.1 * std::sin(3.1 * x));
                drho[g + n * s] = cplx(0.2 * std::cos(1.1 * x), 0.25 + 0.1 * std::sin(0.6 * x));
                dv[g + n * s] = cplx(0.1 + 0.2 * std::sin(2.7 * x), -0.15 * std::cos(1.9 * x));
            }
        ilmsym.resize(nlm);
        for (int lm = 1; lm <= nlm; ++lm) ilmsym[static_cast<std::size_t>(lm - 1)] = lm;
        for (int t = 0; t < natom; ++t) {
            const double R = spheres.smt[static_cast<std::size_t>(t)];
            if (nrad == 1) {
                mesh[t] = {0.0, R};
                drdx[t] = mesh[t];
            } else {
                const radial::RadialMesh m = radial::make_radial_mesh(R, nrad, 0.015);
                mesh[t] = m.r;
                drdx[t] = m.dr;
            }
            core[t].assign(static_cast<std::size_t>((nrad + 1) * nspin), 0.0);
            SphereSort s;
            s.NRAD = nrad;
            s.HMESH = 0.015;
            s.SMT = R;
            s.LMAXV = lmax;
            s.RMESH = mesh[t];
            s.DRDX = drdx[t];
            s.RHOCOR0 = core[t];
            sorts.push_back(s);
        }
        for (int t = 0; t < natom; ++t) {
            rhosph0[t] = sphere_parts(rho0, {0, 0, 0}, t);
            vsph0[t] = sphere_parts(v0, {0, 0, 0}, t);
            SphereGround g;
            g.RHOSPH0 = rhosph0[t];
            g.VSPH0 = vsph0[t];
            g.ILMSYM = ilmsym;
            g.nstored = nlm;
            ground.push_back(g);
        }
    }

    // The channels (l, m) at the radius of atom t of sum_G c(G) exp(i (q+G).r)
    // in the engine's convention f = sum f_lm i^l Y_lm:
    // 4 pi exp(i k.tau) j_l(k R) conj(Y_lm(k^)).  Laid out (0:nrad, lm,
    // spin), the other points zero.
    std::vector<cplx> sphere_parts(const std::vector<cplx>& c, const std::array<double, 3>& shift, int t) const {
        const std::size_t n = static_cast<std::size_t>(pw.NPLW + 1);
        const double R = spheres.smt[static_cast<std::size_t>(t)];
        const auto& tau = spheres.tau[static_cast<std::size_t>(t)];
        const std::size_t np = static_cast<std::size_t>(nrad + 1);
        std::vector<cplx> out(np * nlm * nspin), y(nlm);
        for (std::size_t g = 0; g < n; ++g) {
            const auto& G = pw.GPLW[g];
            const std::array<double, 3> v{G[0] + shift[0], G[1] + shift[1], G[2] + shift[2]};
            const double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), k = 2 * std::numbers::pi / PAR * vl;
            if (vl == 0.0)
                y.assign(nlm, cplx{}), y[0] = 1 / std::sqrt(4 * std::numbers::pi);
            else
                harmonics::LIB_YLM(v[0] / vl, v[1] / vl, v[2] / vl, lmax, y);
            const cplx phase = std::polar(1.0, 2 * std::numbers::pi * (v[0] * tau[0] + v[1] * tau[1] + v[2] * tau[2]));
            for (int s = 0; s < nspin; ++s) {
                const cplx a = c[g + n * static_cast<std::size_t>(s)];
                if (a == cplx{}) continue;
                for (int l = 0; l <= lmax; ++l) {
                    const double j = std::sph_bessel(static_cast<unsigned>(l), k * R);
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * (l + 1) + m + 1;
                        out[np - 1 + np * static_cast<std::size_t>((lm - 1) + nlm * s)] +=
                            4 * std::numbers::pi * a * phase * j * std::conj(y[static_cast<std::size_t>(lm - 1)]);
                    }
                }
            }
        }
        return out;
    }

    void load(int mu, int inuc, SpherePerturbation& sph, InterstitialPerturbation& p) {
        loads.emplace_back(mu, inuc);
        p.DRPLW = drho;
        p.DVPLW = dv;
        sph.DRSPH.clear();
        sph.DVSPH.clear();
        for (int t = 0; t < natom; ++t) {
            const std::size_t size = static_cast<std::size_t>((nrad + 1) * nlm * nspin);
            sph.DRSPH.push_back(expansions ? sphere_parts(drho, q, t) : std::vector<cplx>(size));
            sph.DVSPH.push_back(expansions ? sphere_parts(dv, q, t) : std::vector<cplx>(size));
        }
    }

    StepTermInputs inputs(int frcpul) {
        StepTermInputs in;
        in.FRCPUL = frcpul;
        in.natom = natom;
        in.NSPIN = nspin;
        in.NORBS = norbs;
        in.ALAT = PAR;
        in.q = q;
        in.TASK = task;
        in.ISORT = isort;
        in.sorts = sorts;
        in.atoms = ground;
        in.plw = &pw;
        in.spheres = &spheres;
        in.RHOPLW0 = rho0;
        in.VPLW0 = v0;
        in.gnt = &gnt;
        in.load = [this](int mu, int inuc, SpherePerturbation& s, InterstitialPerturbation& p) {
            load(mu, inuc, s, p);
        };
        return in;
    }

    // sum_K Theta_b(K + shift) Pi[a, b](K) with atom t moved by d (units of PAR).
    cplx moved_integral(const std::vector<cplx>& a, const std::vector<cplx>& b, int s,
                        const std::array<double, 3>& shift, int t, const std::array<double, 3>& d) const {
        scfsetup::SphereSet moved = spheres;
        for (int c = 0; c < 3; ++c)
            moved.tau[static_cast<std::size_t>(t)][static_cast<std::size_t>(c)] += d[static_cast<std::size_t>(c)];
        const std::size_t n = static_cast<std::size_t>(pw.NPLW + 1);
        std::vector<cplx> y;
        scfsetup::FRC_PLWPROD(pw, std::span(a).subspan(n * s, n), std::span(b).subspan(n * s, n), y);
        cplx sum{};
        for (std::size_t k = 0; k < y.size(); ++k)
            if (y[k] != cplx{}) {
                const auto& K = pw.G2PLW[k];
                sum += scfsetup::MTSTEP_FT(moved, {K[0] + shift[0], K[1] + shift[1], K[2] + shift[2]}, t) * y[k];
            }
        return sum;
    }
};

// DM(alpha, a, beta, b, slot) from per-polarisation values w(mu) of atom
// a's computed perturbations.
template <class F>
cplx cartesian(const StepCell& c, int alpha, int a, F&& w) {
    std::array<cplx, 3> v{};
    for (int mu = -1; mu <= 1; ++mu)
        if (c.task[static_cast<std::size_t>((mu + 1) + 3 * (a - 1))] > 0) v[static_cast<std::size_t>(mu + 1)] = w(mu);
    return DYN_SPHCART(v)[static_cast<std::size_t>(alpha - 1)];
}

}  // namespace phonon_ptb::testing
