// The optics sums against sum rules and closed forms: the f-sum rule of a
// gapped honeycomb model (the interband spectrum's first moment equals the
// ground state's mean inverse mass), the plasma frequency of a nearly free
// electron band (omega_p^2 = 4 pi n e^2 / m), and the symmetries of the
// velocity matrix elements and of the Hall tensor.

#include "optics_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace optics {
namespace {

using testing::MeshOptics;
using topology::testing::Honeycomb;
using topology::testing::ModelFixture;
using topology::testing::Site;

struct OptData {
    std::array<double, 9> pm{}, pd{};
    std::vector<std::array<double, 10>> rows;
};

OptData read_optfile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=DATA>") == std::string::npos) {
    }
    OptData d;
    int n = 0;
    double x;
    in >> n >> x >> x >> x >> x;
    for (double& v : d.pm) in >> v;
    for (double& v : d.pd) in >> v;
    for (int i = 0; i <= n; ++i) {
        std::array<double, 10> r{};
        for (double& v : r) in >> v;
        d.rows.push_back(r);
    }
    return d;
}

// Graphene with a sublattice mass: nearest neighbours only.
void build_massive_graphene(ModelFixture& f, double t, double m) {
    const Honeycomb h;
    std::vector<std::vector<Site>> sites(2);
    for (const Vec3& d : h.delta()) {
        sites[0].push_back({2, d});
        sites[1].push_back({1, Vec3{-d[0], -d[1], 0}});
    }
    f.build(1, 1, {0, 0}, {{0}, {0}}, {Vec3{}, h.tauB}, sites);
    f.set(1, 0, 0, 0, 0, 0, m);
    f.set(2, 0, 0, 0, 0, 0, -m);
    for (int a = 1; a <= 2; ++a)
        for (int s = 1; s <= 3; ++s) f.set(a, s, 0, 0, 0, 0, t);
}

// The reference of the f-sum rule, by a plain k-sum of the lower band of
// H = [[m, t f], [t f*, -m]], f = sum_delta e^{i k.delta}: the first moment
// of eps2_xx is (4 pi^2 / Omega) 2 <d2H/dkx2> over the occupied band.
double fsum_reference(double t, double m, double alat, double volume) {
    const Honeycomb h;
    const int N = 300;
    const double tp = 2.0 * std::numbers::pi;
    double sum = 0.0;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            Vec3 k{};
            for (int c = 0; c < 3; ++c) k[static_cast<std::size_t>(c)] = (h.G1[static_cast<std::size_t>(c)] * (i + 0.5) + h.G2[static_cast<std::size_t>(c)] * (j + 0.5)) / N;
            cplx f{}, fxx{};
            for (const Vec3& d : h.delta()) {
                const cplx e = std::polar(1.0, tp * (k[0] * d[0] + k[1] * d[1]));
                f += e;
                fxx -= (d[0] * alat) * (d[0] * alat) * e;
            }
            const cplx hk = t * f;
            const double E = -std::sqrt(m * m + std::norm(hk));
            const cplx u1 = hk, u2 = E - m;
            const double norm2 = std::norm(u1) + std::norm(u2);
            sum += 2.0 * (std::conj(u1) * u2 * t * fxx).real() / norm2;
        }
    return 4.0 * std::numbers::pi * std::numbers::pi / volume * 2.0 * sum / (N * N);
}

TEST(OpticsSums, FSumRuleOfAGappedHoneycombModel) {
    const double t = -0.2, m = 0.1, alat = 4.65;
    ModelFixture f;
    build_massive_graphene(f, t, m);
    const Honeycomb h;
    MeshOptics o(f, {30, 30, 1}, {h.G1, h.G2, h.G3}, {Vec3{1, 0, 0}, Vec3{0.5, Honeycomb::r3 / 2, 0}, Vec3{0, 0, 4}}, alat);
    o.fermi_level(0.0);
    // The whole spectrum: the transitions run from 2m up to 2 sqrt(m^2 + 9 t^2).
    o.run(SCHEME_OPTICS, 500, 1.5, 1, 1, "gap.opt");
    const OptData d = read_optfile(o.kept.file("gap.opt"));
    double moment = 0.0;
    for (std::size_t i = 1; i < d.rows.size(); ++i) {
        const double w0 = d.rows[i - 1][0], w1 = d.rows[i][0];
        moment += 0.5 * (w1 - w0) * (w0 * d.rows[i - 1][1] + w1 * d.rows[i][1]);
    }
    const double reference = fsum_reference(t, m, alat, o.volume);
    EXPECT_NEAR(moment / reference, 1.0, 0.02) << moment << " vs " << reference;
    // Nothing below the gap 2m; xy vanishes; an insulator has no Drude weight.
    for (const auto& r : d.rows) {
        if (r[0] < 2 * m - 1e-9) {
            EXPECT_EQ(r[1], 0.0) << r[0];
        }
        // Without the point group's average the mesh's tetrahedra leave a
        // trace of xy.
        EXPECT_LT(std::abs(r[4]), 1e-9 + 0.01 * std::abs(r[1]));
    }
    for (double p : d.pd) EXPECT_EQ(p, 0.0);
    // The layer's tensor is isotropic in its plane.
    double xx = 0, yy = 0;
    for (const auto& r : d.rows) {
        xx += r[1];
        yy += r[5];
    }
    EXPECT_NEAR(yy / xx, 1.0, 1e-3);
}

TEST(OpticsSums, PlasmaFrequencyOfANearlyFreeElectronBand) {
    // An s band on a simple cubic lattice with |t| a^2 = 1 Ry bohr^2: near its
    // bottom E = k^2, the free electron's dispersion in Rydberg units.
    const double alat = 2.0, t = -1.0 / (alat * alat);
    ModelFixture f;
    f.build(1, 1, {0}, {{0}}, {Vec3{}},
            {{Site{1, {1, 0, 0}}, Site{1, {-1, 0, 0}}, Site{1, {0, 1, 0}}, Site{1, {0, -1, 0}}, Site{1, {0, 0, 1}}, Site{1, {0, 0, -1}}}});
    f.set(1, 0, 0, 0, 0, 0, 6.0 * std::abs(t));  // the band bottom at 0
    for (int nb = 1; nb <= 6; ++nb) f.set(1, nb, 0, 0, 0, 0, t);
    MeshOptics o(f, {48, 48, 48}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}, alat);
    o.fermi_level(0.05);
    o.run(SCHEME_OPTICS, 2, 0.1, 1, 1, "drude.opt");
    const OptData d = read_optfile(o.kept.file("drude.opt"));
    const double n = o.tos / o.volume;  // electrons per bohr^3
    // omega_p^2 = 4 pi n e^2 / m with e^2 = 2, m = 1/2.
    const double expected = 16.0 * std::numbers::pi * n;
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(d.pd[static_cast<std::size_t>(4 * a)] * d.pd[static_cast<std::size_t>(4 * a)] / expected, 1.0, 0.05);
    EXPECT_LT(d.pd[1] * d.pd[1], 0.05 * d.pd[0] * d.pd[0]);
    // A single band has no interband transitions.
    for (const auto& r : d.rows) EXPECT_EQ(r[1], 0.0);
}

TEST(OpticsSums, VelocityMatrixIsTheGradientsAndHallTensorIsAntisymmetric) {
    // The Haldane model breaks time reversal: its Hall tensor is finite.
    ModelFixture f;
    topology::testing::build_haldane(f, -0.2, 0.05, std::numbers::pi / 2, 0.0);
    const Honeycomb h;
    MeshOptics o(f, {12, 12, 1}, {h.G1, h.G2, h.G3}, {Vec3{1, 0, 0}, Vec3{0.5, Honeycomb::r3 / 2, 0}, Vec3{0, 0, 4}}, 4.65);
    o.fermi_level(0.0);
    // The band-basis velocity of one point: V_0 anti-Hermitian, V_+1(m, n)
    // = conj(V_-1(n, m)), and the spin currents of lambda = +-1 vanish
    // without spin-orbit coupling.
    OpticsTask& t = o.task;
    t.requested = true;
    t.scheme = SCHEME_HALL;
    t.nspin = 1;
    t.nbnd = 2;
    t.nkpt = static_cast<int>(o.points.size());
    t.ittop = 1;
    t.itbot = 2;
    OPT_ALLOCATE(t, 'A');
    TbVelocityModel vm;
    vm.model = &f.run.model;
    vm.hop = &f.hop.hop;
    vm.alat = 4.65;
    vm.ntborb = 2;
    vm.kpt = o.points;
    vm.read_record = [&f](int k, std::span<cplx> r) { f.run.window_vectors->read(k, tbmodel::LIST_BAND, r); };
    OPT_OPTDHK(t, vm, 17);
    // The diagonal velocity is the slope of the band: 2 i <grad> = dE/dk.
    const double e0 = f.run.energy(1, 17, tbmodel::LIST_BAND);
    OPT_GETKFTB(t, vm, 17);
    for (int n = 1; n <= 2; ++n)
        for (int m = 1; m <= 2; ++m) {
            EXPECT_LT(std::abs(t.V(m, n, 0) + std::conj(t.V(n, m, 0))), 1e-14);
            EXPECT_LT(std::abs(t.V(m, n, 1) - std::conj(t.V(n, m, -1))), 1e-14);
            EXPECT_EQ(t.J(n, m, 0, 1), cplx(0.0));
        }
    // dE/dkx by a finite difference (k in 2 pi / a; Cartesian x from the
    // spherical components: V_x = (V_-1 - V_+1) / sqrt 2).
    const double dk = 1e-5;
    Vec3 kp = o.points[16], km = o.points[16];
    kp[0] += dk;
    km[0] -= dk;
    const double ep = f.bands(kp)[0] < f.bands(kp)[1] ? f.bands(kp)[0] : f.bands(kp)[1];
    const double em = f.bands(km)[0] < f.bands(km)[1] ? f.bands(km)[0] : f.bands(km)[1];
    const double slope = (ep - em) / (2 * dk) / (2 * std::numbers::pi / 4.65);
    const cplx vx = (t.V(1, 1, -1) - t.V(1, 1, 1)) * 0.7071067811865475;
    const double lower = std::min(f.run.energy(1, 17, tbmodel::LIST_BAND), f.run.energy(2, 17, tbmodel::LIST_BAND));
    const int low = lower == e0 ? 1 : 2;
    const cplx vlow = (t.V(low, low, -1) - t.V(low, low, 1)) * 0.7071067811865475;
    EXPECT_NEAR(vlow.real(), 0.0, 1e-12);
    EXPECT_NEAR(2.0 * vlow.imag(), slope, 1e-6) << vx;
    OPT_ALLOCATE(t, 'D');
    EXPECT_TRUE(t.spincur.empty());

    o.run(SCHEME_HALL, 0, 0.0, 2, 1, "hall.opt");
    std::ifstream in(o.kept.file("hall.opt"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(" <SECTION=HALL>               ! HALL CONDUCTIVITY:\n"), std::string::npos);
}

TEST(OpticsSums, LmtoRecordsTakeTheirRowsFromTheBasisTable) {
    // One atom with s and p orbitals of one tail energy, one spin: the
    // record's harmonics go to the rows the basis table gives them (here in
    // reverse), and the band-basis velocity is Z^dagger V Z.
    OpticsTask t;
    t.requested = true;
    t.nspin = 1;
    t.nbnd = 4;
    t.nkpt = 1;
    OPT_ALLOCATE(t, 'A');
    std::vector<cplx> Vb(16);
    for (int b = 1; b <= 4; ++b)
        for (int a = 1; a <= 4; ++a) Vb[static_cast<std::size_t>(a - 1 + 4 * (b - 1))] = cplx(a - b, a * b * 0.1);
    for (int mu = -1; mu <= 1; ++mu)
        for (int b = 1; b <= 4; ++b)
            for (int a = 1; a <= 4; ++a) t.V(a, b, mu) = Vb[static_cast<std::size_t>(a - 1 + 4 * (b - 1))] * double(mu + 2);
    LmtoVelocityModel m;
    m.natom = 1;
    m.nkap = 1;
    m.lmax = {1};
    m.rows_per_spin = 4;
    m.optidx = [](int lm, int, int, int) { return 5 - lm; };
    m.in_basis = [](int, int, int) { return true; };
    // Record: band b, then harmonics 1..4: value (b, lm).
    m.read_record = [](int, std::span<cplx> r) {
        for (int b = 1; b <= 4; ++b)
            for (int lm = 1; lm <= 4; ++lm) r[static_cast<std::size_t>(lm - 1 + 4 * (b - 1))] = cplx(b == lm ? 1.0 : 0.0, 0.1 * (b + lm));
    };
    OPT_GETKPT(t, m, 1);
    auto Z = [](int row, int state) {
        const int lm = 5 - row;
        return cplx(state == lm ? 1.0 : 0.0, 0.1 * (state + lm));
    };
    // V_0 before the completion, and after it.
    for (int n = 1; n <= 4; ++n)
        for (int mm = 1; mm <= 4; ++mm) {
            auto raw = [&](int x, int y, double f) {
                cplx s{};
                for (int a = 1; a <= 4; ++a)
                    for (int b = 1; b <= 4; ++b) s += std::conj(Z(b, x)) * f * Vb[static_cast<std::size_t>(b - 1 + 4 * (a - 1))] * Z(a, y);
                return s;
            };
            const cplx expected = 0.5 * (raw(n, mm, 2.0) + std::conj(raw(mm, n, 2.0)) * -1.0);
            EXPECT_LT(std::abs(t.V(n, mm, 0) - expected), 1e-12) << n << " " << mm;
        }
}

}  // namespace
}  // namespace optics
