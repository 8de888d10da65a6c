/*
 * Builds the three spherical components of the velocity matrix at one k-point and brings them to
 * the band basis. OPT_FTBDHK fills v in the orbital basis and OPT_BANDMAT then overwrites it in
 * place, so they must run in that order with the same ik. OPT_DIPBND starts from a ready dipole
 * matrix instead; both routes end in symmetrise_velocity.
 */
#include "optics_tb/velocity_matrices.h"

#include "engine/run_stop.h"
#include "optics/velocity.h"

#include <cmath>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr double kInvSqrt2 = 0.7071067811865476;

}  // namespace

void OPT_FTBDHK(const TbBandPass& pass, int ik, double alat, VelocityMatrices& v) {
    if (pass.settings().check_abort) pass.settings().check_abort();
    const int N = pass.order();
    v.order = N;
    const Vec3 k = pass.kpoint(ik, MESH_MAIN);
    const cplx i(0.0, 1.0);
    // Rows are c = -1, 0, 1: (x - iy)/sqrt 2, z and -(x + iy)/sqrt 2.
    const std::array<std::array<cplx, 3>, 3> rho{{{kInvSqrt2, -i * kInvSqrt2, 0.0}, {0.0, 0.0, 1.0}, {-kInvSqrt2, -i * kInvSqrt2, 0.0}}};
    for (int c = -1; c <= 1; ++c) {
        auto& m = v.V[at(c + 1)];
        m.assign(at(N) * at(N), cplx{});
        std::array<cplx, 3> w{};
        for (std::size_t x = 0; x < 3; ++x) w[x] = -0.5 * alat * rho[at(c + 1)][x];
        pass.model().bonds.bloch_moment(k, w, pass.row_tables().hoppings, m);
    }
}

void symmetrise_velocity(VelocityMatrices& v) {
    const int N = v.order;
    for (int c = -1; c <= 1; ++c) {
        const double F = c == 0 ? 1.0 : -1.0;
        for (int a = 1; a <= N; ++a)
            for (int b = 1; b <= N; ++b) {
                // Keeps the part obeying V(c)(a,b) = -F conj V(-c)(b,a). Both partners are written
                // at once, and the later visit to the partner reproduces the same values. A
                // diagonal element at c = 0 loses its real part: 0.3 + 0.4i becomes 0.4i.
                const cplx K = (v.at(a, b, c) - F * std::conj(v.at(b, a, -c))) * 0.5;
                v.at(a, b, c) = K;
                v.at(b, a, -c) = -F * std::conj(K);
            }
    }
}

void OPT_BANDMAT(const TbBandPass& pass, int ik, VelocityMatrices& v) {
    const int N = pass.order(), n = pass.n(), nspin = pass.settings().nspin, norbs = pass.settings().norbs;
    std::vector<cplx> Z(at(N) * at(N));
    for (int s = 1; s <= nspin; ++s)
        for (int b = 1; b <= n; ++b)
            for (int g = 1; g <= norbs; ++g) {
                const int block = norbs == 1 ? s : g;
                const std::vector<cplx> rec = pass.read_vector(ik, g, s, b);
                // Spins alternate within each band: with nspin = 2, band 2 of spin 1 is zero-based
                // column 2.
                const std::size_t col = at(N) * at(nspin * (b - 1) + s - 1);
                for (int r = 0; r < n; ++r) Z[col + at(n * (block - 1) + r)] = rec[at(r)];
            }
    std::vector<cplx> T(at(N) * at(N));
    // Forms Z^H m Z in two products; T holds all of m Z before m is overwritten.
    for (auto& m : v.V) {
        for (int j = 0; j < N; ++j)
            for (int r = 0; r < N; ++r) {
                cplx sum{};
                for (int q = 0; q < N; ++q) sum += m[at(r) + at(N) * at(q)] * Z[at(q) + at(N) * at(j)];
                T[at(r) + at(N) * at(j)] = sum;
            }
        for (int j = 0; j < N; ++j)
            for (int r = 0; r < N; ++r) {
                cplx sum{};
                for (int q = 0; q < N; ++q) sum += std::conj(Z[at(q) + at(N) * at(r)]) * T[at(q) + at(N) * at(j)];
                m[at(r) + at(N) * at(j)] = sum;
            }
    }
    symmetrise_velocity(v);
}

void OPT_DIPBND(std::span<const cplx> dipk, std::span<const cplx> states, int n, int nspin, VelocityMatrices& v) {
    const std::size_t nn = at(n) * at(n);
    // Tested before v is touched, so a refused call leaves it unchanged.
    if (n < 1 || nspin < 1 || n % nspin != 0 || dipk.size() != 3 * nn || states.size() != nn)
        engine::stop_in("OPT_DIPBND", {"The dipole matrix of " + std::to_string(dipk.size()) + " elements and the " +
                                           std::to_string(states.size()) + " band coefficients do not fit " +
                                           std::to_string(n) + " states."});
    // The newer engine's transform of the basis gradient to the bands.
    optics::OpticsTask t;
    t.requested = true;
    t.nspin = nspin;
    // n counts the states of all spins together: n = 6 with nspin = 2 gives 3 bands per spin.
    t.nbnd = n / nspin;
    t.velmat.assign(dipk.begin(), dipk.end());
    optics::to_band_basis(t, std::vector<cplx>(states.begin(), states.end()), n / nspin);
    v.order = n;
    // Block c of velmat holds component c - 1, the order of V.
    for (std::size_t c = 0; c < 3; ++c) v.V[c].assign(t.velmat.begin() + static_cast<std::ptrdiff_t>(c * nn),
                                                      t.velmat.begin() + static_cast<std::ptrdiff_t>((c + 1) * nn));
    symmetrise_velocity(v);
}

}  // namespace devuzu6
