// Seconds per k-point of the Floquet step, split into the assembly of the
// Floquet matrices and their eigen-solve, at the sizes of the two cases of
// bench/floquet:
// - graphene (tight-binding form), nfzone 10, the 60 x 60 mesh of the
//   hexagonal zone (3600 points), a circular drive: FLO_FTBMAT against
//   FLO_FTBEIG (order 42);
// - copper's window (LMTO form), 18 basis functions, a 10-band window and
//   nfzone 4: FLO_LMTOPT and FLO_LMTMAT against FLO_LMTEIG (order 90), on a
//   random gradient matrix and random band energies of those sizes.
// The goal: assembly under 10 % of the eigen-solve.  The whole LMTO pass
// (band pass, momentum matrix, Floquet problem) is timed by cu_passes.sh.
#include "model_fixture.h"

#include "floquet/floquet_state.h"
#include "floquet/lmto_floquet.h"
#include "floquet/momentum_matrix.h"
#include "floquet/tight_binding_floquet.h"
#include "structure/floquet_settings.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;
double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

zivazo::FloquetSettings circular(int nfzone, double omega, double amplitude) {
    zivazo::FloquetSettings f;
    f.nfzone = nfzone;
    f.omgflo = omega;
    f.vp1 = {amplitude, 0, 0};
    f.vp2 = {0, amplitude, 0};
    f.phivec = std::numbers::pi / 2;
    f.mf1 = f.mf2 = {0, 0, 0};
    return f;
}

void report(const char* name, int nk, double assembly, double solve) {
    std::printf("%-34s %6d k-points  assembly %.3e s/k  eigen-solve %.3e s/k  ratio %.1f %%\n", name, nk,
                assembly / nk, solve / nk, 100.0 * assembly / solve);
}

void graphene() {
    using tbmodel::testing::Site;
    tbmodel::testing::ModelFixture m;
    // C-C distance 1: the three bonds of each site, lattice vectors (3/2, +-sqrt3/2).
    const double h = std::sqrt(3.0) / 2.0;
    m.build(1, 1, {0, 0}, {{0}, {0}}, {{0, 0, 0}, {-1, 0, 0}},
            {{{2, {-1, 0, 0}}, {2, {0.5, -h, 0}}, {2, {0.5, h, 0}}}, {{1, {1, 0, 0}}, {1, {-0.5, h, 0}}, {1, {-0.5, -h, 0}}}});
    for (int a = 1; a <= 2; ++a)
        for (int n = 1; n <= 3; ++n) m.set(a, n, 0, 0, 0, 0, -0.2);
    // The 60 x 60 mesh spanned by the reciprocal vectors (units 2 pi).
    const double b1[2] = {1.0 / 3.0, 1.0 / std::sqrt(3.0)}, b2[2] = {1.0 / 3.0, -1.0 / std::sqrt(3.0)};
    std::vector<tbmodel::Vec3> ks;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) ks.push_back({(i * b1[0] + j * b2[0]) / 60.0, (i * b1[1] + j * b2[1]) / 60.0, 0.0});
    m.run.s.kband = ks;
    m.run.s.kweight = ks;
    const zivazo::FloquetSettings flo = circular(10, 2.0, 0.1);
    floquet::FloquetState st;
    st.sz = floquet::tight_binding_sizes(m.run, flo);
    floquet::tight_binding_window(st);
    floquet::FLO_ALLOCATE(st, "A");
    floquet::FLO_FLOMAT(st, m.run, flo);
    clk::duration assembly{}, solve{};
    for (int k = 1; k <= static_cast<int>(ks.size()); ++k) {
        const auto t0 = clk::now();
        floquet::FLO_FTBMAT(st, m.run, flo, k, 0);
        const auto t1 = clk::now();
        floquet::FLO_FTBEIG(st, m.run, flo, k, 0);
        assembly += t1 - t0;
        solve += clk::now() - t1;
    }
    report("graphene, nfzone 10 (order 42)", static_cast<int>(ks.size()), seconds(assembly), seconds(solve));
}

void copper_window() {
    const int nband = 18, nfzone = 4, bndlow = 1, bndtop = 10, nk = 400;
    floquet::FloquetState st;
    st.sz.form = floquet::FORM_LMTO;
    st.sz.nfzone = nfzone;
    st.sz.nspin = 1;
    st.sz.nband = nband;
    st.sz.nkpt = st.sz.nkpt_wgt = nk;
    st.window.bndlow = bndlow;
    st.window.bndtop = bndtop;
    st.window.numbnd = bndtop - bndlow + 1;
    st.window.nextra = st.zones() * st.window.numbnd - st.window.numbnd;
    floquet::FLO_ALLOCATE(st, "A");
    const zivazo::FloquetSettings flo = circular(nfzone, 0.5, 0.05);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<floquet::cplx> optmat(static_cast<std::size_t>(nband * nband * 3)),
        states(static_cast<std::size_t>(nband * nband));
    std::vector<double> ebnd(static_cast<std::size_t>(nband));
    clk::duration assembly{}, solve{};
    for (int k = 1; k <= nk; ++k) {
        for (auto& x : optmat) x = {u(gen), u(gen)};
        for (auto& x : states) x = {u(gen), u(gen)};
        for (int b = 0; b < nband; ++b) ebnd[static_cast<std::size_t>(b)] = 0.1 * b + 0.01 * u(gen);
        const auto t0 = clk::now();
        floquet::FLO_LMTOPT(st, floquet::MomentumMatrix{nband, optmat}, states);
        floquet::FLO_LMTMAT(st, flo, ebnd, k);
        const auto t1 = clk::now();
        floquet::FLO_LMTEIG(st, k, 0);
        assembly += t1 - t0;
        solve += clk::now() - t1;
    }
    report("copper window, nfzone 4 (order 90)", nk, seconds(assembly), seconds(solve));
}

}  // namespace

int main() {
    graphene();
    copper_window();
}
