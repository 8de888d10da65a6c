// The double-delta sums of the response's weights, sum over k of
// delta(E_n(k) - mu) delta(E_m(k + q) - mu) over every band pair, on the fcc
// zone's tetrahedra (six to a mesh cell, the mesh on b1, b2, b3), for three
// band sets of a three-electron fcc metal (k in 2 pi / a, E = |k + G|^2):
//   sphere   (not fcc) one free-electron sphere E = |k - c|^2 of radius 0.3
//            in the unit cube's mesh, at a dozen offsets c near the centre:
//            mean and rms of the error against pi / (2 |q|);
//   sheets   the free-electron spheres, each one smooth band;
//   sorted   the same spheres sorted into bands by energy at each k (kinks
//            where they cross, at the zone faces);
//   pseudo   the bands of a local pseudopotential with aluminium's two
//            Fourier coefficients V(111) = 0.0179 Ry and V(200) = 0.0562 Ry
//            (a = 7.65 bohr; 51 plane waves, LAPACK's dsyevr), sorted, with
//            gaps at the zone faces instead of kinks.
// For sheets and sorted the sum is printed against the closed Fermi-surface
// integral, sum over Q = q + G with |Q| < 2 kF of pi / (2 |Q|), over the
// zone's volume 4; for pseudo as it stands.  Both the line weights
// (TTR_CHI1) and the window the response takes (resolved_double_delta, its
// width the window factor times the mean corner spread of the tetrahedra the
// level cuts) are given.
//   double_delta sphere|sheets|sorted|pseudo QX QY QZ N [N ...] [--window F] [--gap-scale S]
#include "tetrahedra/tetra_cuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

extern "C" void dsyevr_(const char*, const char*, const char*, const int*, double*, const int*, const double*,
                        const double*, const int*, const int*, const double*, int*, double*, double*, const int*, int*,
                        double*, const int*, int*, const int*, int*);

namespace {

using X4 = std::array<double, 4>;
using V3 = std::array<double, 3>;

constexpr int kTetra[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}},
                                 {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},
                                 {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
constexpr double kB[3][3] = {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
constexpr double kRyPerUnit = 0.6746;  // (2 pi / 7.65)^2 Ry

// Reciprocal-lattice vectors of the fcc lattice in 2 pi / a: integer
// triples all odd or all even.
std::vector<std::array<int, 3>> lattice_vectors(int max_norm) {
    std::vector<std::array<int, 3>> g;
    for (int a = -5; a <= 5; ++a)
        for (int b = -5; b <= 5; ++b)
            for (int c = -5; c <= 5; ++c)
                if ((a & 1) == (b & 1) && (b & 1) == (c & 1) && a * a + b * b + c * c <= max_norm) g.push_back({a, b, c});
    return g;
}

double fermi_wave_number() { return std::cbrt(3.0 * std::numbers::pi * std::numbers::pi * 12.0) / (2.0 * std::numbers::pi); }

double closed_form(const V3& q) {
    const double kF = fermi_wave_number();
    double t = 0.0;
    for (const auto& g : lattice_vectors(40)) {
        const double Q = std::hypot(q[0] + g[0], q[1] + g[1], q[2] + g[2]);
        if (Q > 1e-12 && Q < 2.0 * kF) t += std::numbers::pi / (2.0 * Q);
    }
    return t / 4.0;
}

struct Model {
    std::string kind;
    double gap_scale = 1.0;
    std::vector<std::array<int, 3>> sheets = lattice_vectors(19);  // every sphere the mesh cell plus q meets
    std::vector<std::array<int, 3>> waves = lattice_vectors(11);

    int bands() const { return kind == "pseudo" ? 4 : static_cast<int>(sheets.size()); }

    std::vector<double> energies(V3 k) const {
        std::vector<double> e;
        if (kind != "pseudo") {
            for (const auto& g : sheets) e.push_back(std::pow(k[0] + g[0], 2) + std::pow(k[1] + g[1], 2) + std::pow(k[2] + g[2], 2));
            if (kind == "sorted") std::sort(e.begin(), e.end());
            return e;
        }
        // Fold k to the nearest lattice point's zone, where the plane waves
        // about the origin converge.
        double best = HUGE_VAL;
        std::array<int, 3> g0{};
        for (const auto& g : lattice_vectors(27)) {
            const double r = std::pow(k[0] - g[0], 2) + std::pow(k[1] - g[1], 2) + std::pow(k[2] - g[2], 2);
            if (r < best) {
                best = r;
                g0 = g;
            }
        }
        for (int d = 0; d < 3; ++d) k[d] -= g0[d];
        const int n = static_cast<int>(waves.size());
        const double v111 = gap_scale * 0.0179 / kRyPerUnit, v200 = gap_scale * 0.0562 / kRyPerUnit;
        std::vector<double> h(static_cast<std::size_t>(n * n)), w(static_cast<std::size_t>(n)), z(1),
            work(static_cast<std::size_t>(26 * n));
        std::vector<int> support(static_cast<std::size_t>(2 * n)), iwork(static_cast<std::size_t>(10 * n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const auto &a = waves[static_cast<std::size_t>(i)], &b = waves[static_cast<std::size_t>(j)];
                const int d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
                double x = d2 == 3 ? v111 : d2 == 4 ? v200 : 0.0;
                if (i == j) x = std::pow(k[0] + a[0], 2) + std::pow(k[1] + a[1], 2) + std::pow(k[2] + a[2], 2);
                h[static_cast<std::size_t>(i + j * n)] = x;
            }
        const int il = 1, iu = bands(), lwork = 26 * n, liwork = 10 * n, ldz = 1;
        int found = 0, info = 0;
        const double vl = 0.0, vu = 0.0, abstol = 0.0;
        dsyevr_("N", "I", "U", &n, h.data(), &n, &vl, &vu, &il, &iu, &abstol, &found, w.data(), z.data(), &ldz,
                support.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
        if (info != 0 || found != iu) {
            std::fprintf(stderr, "dsyevr failed (info %d)\n", info);
            std::exit(1);
        }
        w.resize(static_cast<std::size_t>(iu));
        return w;
    }
};

// One tetrahedron pair's double-delta weight, by the line weights and by the
// windowed weights the response uses, added to both sums.
void add_pair(const X4& e1, const X4& e2, double mu, double v, double width, double& line, double& windowed) {
    if (tetrahedra::bands_may_cross(e1, e2)) {
        const X4 w = tetrahedra::TTR_CHI1(e1, e2, mu, v);
        line += w[0] + w[1] + w[2] + w[3];
    }
    if (tetrahedra::bands_meet_in_window(e1, e2, width)) {
        const X4 w = tetrahedra::resolved_double_delta(e1, e2, mu, v, width);
        windowed += w[0] + w[1] + w[2] + w[3];
    }
}

void mesh_sums(const Model& m, const V3& q, int N, double window, double reference) {
    const double kF = fermi_wave_number(), mu = kF * kF, v = 1.0 / (6.0 * N * N * N);
    const int nb = m.bands();
    const std::size_t nodes = static_cast<std::size_t>(N) * N * N;
    std::vector<double> ek(nodes * nb), ekq(nodes * nb);
#pragma omp parallel for schedule(dynamic, 64)
    for (long id = 0; id < static_cast<long>(nodes); ++id) {
        const long i = id / (N * N), j = (id / N) % N, l = id % N;
        V3 k{}, kq{};
        for (int d = 0; d < 3; ++d) {
            k[d] = (i * kB[0][d] + j * kB[1][d] + l * kB[2][d]) / N;
            kq[d] = k[d] + q[d];
        }
        const auto a = m.energies(k), b = m.energies(kq);
        std::copy(a.begin(), a.end(), ek.begin() + id * nb);
        std::copy(b.begin(), b.end(), ekq.begin() + id * nb);
    }
    // The energies are periodic on the mesh (each sheet of "sheets" moves to
    // another sheet across the cell, but the set of sheets does not change;
    // the sums over all pairs are the same).  For "sheets", keep the nodes
    // of the cell's far faces their own: a sheet is one smooth band only
    // inside the cell.
    auto corners = [&](const std::vector<double>& e, int i, int j, int l, const int (&t)[4][3], int s, const V3& shift) {
        X4 x{};
        for (int u = 0; u < 4; ++u) {
            const int a = i + t[u][0], b = j + t[u][1], c = l + t[u][2];
            if (m.kind == "sheets" && (a == N || b == N || c == N)) {
                const auto& g = m.sheets[static_cast<std::size_t>(s)];
                double y = 0.0;
                for (int d = 0; d < 3; ++d) {
                    const double k = (a * kB[0][d] + b * kB[1][d] + c * kB[2][d]) / N + shift[d] + g[d];
                    y += k * k;
                }
                x[u] = y;
            } else {
                x[u] = e[((static_cast<std::size_t>(a % N) * N + b % N) * N + c % N) * nb + s];
            }
        }
        return x;
    };
    const V3 zero{};
    double spread = 0.0;
    long cut = 0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            for (int l = 0; l < N; ++l)
                for (const auto& t : kTetra)
                    for (int s = 0; s < nb; ++s) {
                        const X4 e = corners(ek, i, j, l, t, s, zero);
                        const double lo = *std::min_element(e.begin(), e.end()), hi = *std::max_element(e.begin(), e.end());
                        if (lo < mu && hi > mu) {
                            spread += hi - lo;
                            ++cut;
                        }
                    }
    const double width = window * spread / static_cast<double>(cut);
    auto near = [mu, width](const X4& e) {
        return *std::min_element(e.begin(), e.end()) <= mu + width && *std::max_element(e.begin(), e.end()) >= mu - width;
    };
    double line = 0.0, windowed = 0.0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            for (int l = 0; l < N; ++l)
                for (const auto& t : kTetra) {
                    std::vector<X4> at_k, at_kq;
                    for (int s = 0; s < nb; ++s) {
                        const X4 e1 = corners(ek, i, j, l, t, s, zero), e2 = corners(ekq, i, j, l, t, s, q);
                        if (near(e1)) at_k.push_back(e1);
                        if (near(e2)) at_kq.push_back(e2);
                    }
                    for (const X4& e1 : at_k)
                        for (const X4& e2 : at_kq) add_pair(e1, e2, mu, v, width, line, windowed);
                }
    if (reference > 0.0)
        std::printf("%-7s q %6.3f %6.3f %6.3f  N %4d  line %+8.2f %%  window %+8.2f %%  (closed form %.5f)\n", m.kind.c_str(),
                    q[0], q[1], q[2], N, 100.0 * (line / reference - 1.0), 100.0 * (windowed / reference - 1.0), reference);
    else
        std::printf("%-7s q %6.3f %6.3f %6.3f  N %4d  line %9.5f  window %9.5f  (width %.4g Ry)\n", m.kind.c_str(), q[0], q[1],
                    q[2], N, line, windowed, width * kRyPerUnit);
    std::fflush(stdout);
}

void sphere_sums(const V3& q, int N, double window) {
    const double kF = 0.3, mu = kF * kF, h = 1.0 / N, v = h * h * h / 6.0;
    const double exact = std::numbers::pi / (2.0 * std::hypot(q[0], q[1], q[2]));
    double mean_line = 0.0, mean_window = 0.0, rms_line = 0.0, rms_window = 0.0;
    constexpr int kPlacements = 12;
    std::uint64_t state = 12345u + static_cast<std::uint64_t>(N);
    auto uniform = [&state] {  // a fixed linear congruential sequence: the same offsets on every run
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int p = 0; p < kPlacements; ++p) {
        V3 c{};
        for (auto& x : c) x = 0.5 + 0.04 * (uniform() - 0.5);
        auto E = [&c](double x, double y, double z) { return std::pow(x - c[0], 2) + std::pow(y - c[1], 2) + std::pow(z - c[2], 2); };
        double spread = 0.0;
        long cut = 0;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                for (int l = 0; l < N; ++l)
                    for (const auto& t : kTetra) {
                        X4 e{};
                        for (int u = 0; u < 4; ++u) e[u] = E((i + t[u][0]) * h, (j + t[u][1]) * h, (l + t[u][2]) * h);
                        const double lo = *std::min_element(e.begin(), e.end()), hi = *std::max_element(e.begin(), e.end());
                        if (lo < mu && hi > mu) {
                            spread += hi - lo;
                            ++cut;
                        }
                    }
        const double width = window * spread / static_cast<double>(cut);
        double line = 0.0, windowed = 0.0;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                for (int l = 0; l < N; ++l)
                    for (const auto& t : kTetra) {
                        X4 e1{}, e2{};
                        for (int u = 0; u < 4; ++u) {
                            const double x = (i + t[u][0]) * h, y = (j + t[u][1]) * h, z = (l + t[u][2]) * h;
                            e1[u] = E(x, y, z);
                            e2[u] = E(x + q[0], y + q[1], z + q[2]);
                        }
                        add_pair(e1, e2, mu, v, width, line, windowed);
                    }
        const double a = line / exact - 1.0, b = windowed / exact - 1.0;
        mean_line += a / kPlacements;
        mean_window += b / kPlacements;
        rms_line += a * a / kPlacements;
        rms_window += b * b / kPlacements;
    }
    std::printf("sphere  q %6.3f %6.3f %6.3f  N %4d  line mean %+7.3f %% rms %6.3f %%  window mean %+7.3f %% rms %6.3f %%\n",
                q[0], q[1], q[2], N, 100.0 * mean_line, 100.0 * std::sqrt(rms_line), 100.0 * mean_window,
                100.0 * std::sqrt(rms_window));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: double_delta sphere|sheets|sorted|pseudo QX QY QZ N [N ...] [--window F] [--gap-scale S]\n");
        return 2;
    }
    Model m;
    m.kind = argv[1];
    if (m.kind != "sphere" && m.kind != "sheets" && m.kind != "sorted" && m.kind != "pseudo") {
        std::fprintf(stderr, "double_delta: unknown band set \"%s\" (sphere, sheets, sorted or pseudo)\n", argv[1]);
        return 2;
    }
    const V3 q{std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4])};
    double window = tetrahedra::kDoubleDeltaWindow;
    std::vector<int> meshes;
    for (int a = 5; a < argc; ++a) {
        const std::string s = argv[a];
        if (s == "--window" && a + 1 < argc) window = std::atof(argv[++a]);
        else if (s == "--gap-scale" && a + 1 < argc) m.gap_scale = std::atof(argv[++a]);
        else if (std::atoi(argv[a]) >= 2) meshes.push_back(std::atoi(argv[a]));
        else {
            std::fprintf(stderr, "double_delta: \"%s\" is neither a mesh nor an option\n", argv[a]);
            return 2;
        }
    }
    if (m.kind == "sphere") {
        for (int N : meshes) sphere_sums(q, N, window);
        return 0;
    }
    const double reference = m.kind == "pseudo" ? 0.0 : closed_form(q);
    for (int N : meshes) mesh_sums(m, q, N, window, reference);
}
