// Starting interstitial densities from stored q-points: the file names and
// the stop for a missing file, a corner read back through the identity and
// through a pure translation, and the interpolation, exact for records
// linear in q.

#include "lrt_scf/stored_densities.h"

#include "response_cell.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"
#include "harmonics/lblock.h"
#include "kernels/specfun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

namespace lrt_scf {
namespace {

using testing::Cell;
using testing::make_cell;

TEST(StoredDensities, NamesPadThePointToTheCountOrNot) {
    EXPECT_EQ(stored_name("dro", 7, 120, 0, 2, true), "dro007z02");
    EXPECT_EQ(stored_name("dro", 7, 120, 0, 2, false), "dro7z02");
    EXPECT_EQ(stored_name("dps", 12, 9, -1, 12, true), "dps12m12");
    EXPECT_EQ(stored_name("my dps", 3, 40, 1, 99, true), "my dps03p99");  // the whole stem
    // A stem past 130 characters (a deep scratch folder) is not cut: two
    // points or perturbations never share one name.
    const std::string deep = "/scratch/" + std::string(140, 'd') + "/cu.dro";
    EXPECT_EQ(stored_name(deep, 3, 40, 1, 99, true), deep + "03p99");
    EXPECT_NE(stored_name(deep, 3, 40, 1, 98, true), stored_name(deep, 3, 40, 1, 99, true));
}

class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = engine::testing::unique_temp_path("stored");
        std::filesystem::create_directories(dir_);
        cell_ = std::make_unique<Cell>(make_cell(1.5, 1, 2, 2.0, 60, 0.1));
        pw_ = testing::integer_waves(cell_->geo);
        sizes_.nplw = sizes_.nplwmem = pw_.NPLW;
        sizes_.nspin = 2;
        sizes_.norbs = 1;
        for (const auto& g : pw_.GPLW) sizes_.gplw.push_back(g);
        for (int d = 0; d < 3; ++d) {
            sizes_.a[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0;
            sizes_.b[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0;
            t_[static_cast<std::size_t>(d)][static_cast<std::size_t>(d)] = 1.0;
        }
        in_.points.folder = dir_;
        in_.points.q = {{0.0, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.25, 0.25, 0.0}, {0.25, 0.25, 0.25}, {0.5, 0.0, 0.0}};
        identity_.rot.assign(static_cast<std::size_t>(harmonics::lblock_length(2)), cplx{});
        for (int l = 0; l <= 2; ++l)
            for (int m = -l; m <= l; ++m) identity_.rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
        identity_.image = {1, 2};
        identity_.shift = {{0, 0, 0}, {0, 0, 0}};
        in_.operation = [this](int v) -> const MeshOperation& { return v == 2 ? moved_ : identity_; };
        in_.coupling = [](int my, int iptb, int my1, int iptb1) { return my == my1 && iptb == iptb1 ? 1.0 : 0.0; };
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A stored file whose part k holds f(k, g, s) at every wave.
    void write(const std::filesystem::path& file, const std::function<cplx(int, int, int)>& f) {
        lrt_chi::DpsFiles h(lrt_chi::DpsLayout(sizes_, {{lrt_chi::DpsLayout::kMainUnit, file}}));
        h.call(lrt_chi::DpsLayout::kMainUnit, ' ', ' ', 'A');
        h.call(lrt_chi::DpsLayout::kMainUnit, 'I');
        const char parts[3] = {'D', 'T', 'G'};
        for (int k = 0; k < 3; ++k)
            for (int s = 1; s <= 2; ++s)
                for (int g = 0; g <= pw_.NPLW; ++g) h.layout().at(parts[k], g, s, 1) = f(k, g, s);
        h.call(lrt_chi::DpsLayout::kMainUnit, 'W', 'A');
    }
    // A record linear in the stored point's q.
    static cplx linear(const lattice::Vec3& q, int k, int g, int s) {
        return cplx(1.0 + k + 0.1 * g + 0.5 * s, 0.2 * g) + cplx(2.0 + g, -1.0) * q[0] + cplx(0.5, 0.3 * k) * q[1] +
               cplx(-1.0, s) * q[2];
    }
    std::size_t at(int g, int s) const { return static_cast<std::size_t>(g + (pw_.NPLW + 1) * (s - 1)); }

    std::filesystem::path dir_;
    std::unique_ptr<Cell> cell_;
    scfsetup::PlaneWaves pw_;
    lrt_chi::PlaneWaveSizes sizes_;
    lattice::Mat3 t_{};
    StoredInputs in_;
    MeshOperation identity_, moved_;
};

TEST_F(StoredFiles, IdentityCornerReturnsTheRecordAsRead) {
    write(dir_ / "dps2z01", [&](int k, int g, int s) { return linear(in_.points.q[1], k, g, s); });  // unpadded only
    const InterstitialRecord r = DRO_INSFILES(0, 1, 2, 1, in_, sizes_, pw_, t_);
    for (int k = 0; k < 3; ++k)
        for (int s = 1; s <= 2; ++s)
            for (int g = 0; g <= pw_.NPLW; ++g)
                EXPECT_LT(std::abs(r.part[static_cast<std::size_t>(k)][at(g, s)] - linear(in_.points.q[1], k, g, s)), 1e-14);
}

// A pure translation t with atom shift Y: every wave gets
// exp(−2πi Q·Y) exp(−2πi Q·t) exp(−2πi G·t).
TEST_F(StoredFiles, TranslationCornerCarriesItsPhases) {
    write(dir_ / "dps4z02", [&](int k, int g, int s) { return linear(in_.points.q[3], k, g, s); });
    moved_ = identity_;
    moved_.trans = {0.1, -0.3, 0.05};
    moved_.shift = {{0.0, 0.0, 0.0}, {0.2, 0.1, -0.4}};
    const InterstitialRecord r = DRO_INSFILES(0, 2, 4, 2, in_, sizes_, pw_, t_);
    const lattice::Vec3& Q = in_.points.q[3];
    for (int g = 0; g <= pw_.NPLW; ++g) {
        const lattice::Vec3& G = pw_.GPLW[static_cast<std::size_t>(g)];
        const cplx phase = std::polar(1.0, -TWO_PI * (lattice::dot(Q, moved_.shift[1]) + lattice::dot(Q, moved_.trans) +
                                                      lattice::dot(G, moved_.trans)));
        EXPECT_LT(std::abs(r.part[0][at(g, 1)] - phase * linear(Q, 0, g, 1)), 1e-13) << g;
    }
}

// Weights w at stored points Q_k with Σ w Q_k = q: a record linear in q is
// interpolated exactly; a corner of weight 1e-7 is not read (its file does
// not exist) and the others are not renormalised.
TEST_F(StoredFiles, InterpolationIsExactForRecordsLinearInQ) {
    for (int p : {1, 2, 3}) {
        const std::string name = stored_name("dps", p, 5, 1, 2, true);
        write(dir_ / name, [&](int k, int g, int s) { return linear(in_.points.q[static_cast<std::size_t>(p - 1)], k, g, s); });
    }
    in_.locate = [this](const lattice::Vec3& q) {
        tetrahedra::PointInMesh m;
        m.c1 = {1, 2, 3, 4};
        m.c2 = {1, 1, 1, 1};
        m.w = {0.2, 0.3, 0.5 - 1e-7, 1e-7};
        for (std::size_t k = 0; k < 4; ++k) m.node[k] = in_.points.q[k];  // the identity's nodes
        m.folded = q;
        return m;
    };
    const lattice::Vec3 q{0.3 * 0.25 + 0.5 * 0.25, 0.5 * 0.25, 0.0};
    const InterstitialRecord r = LRT_INTDPS(1, 2, q, in_, sizes_, pw_, t_);
    for (int k = 0; k < 3; ++k)
        for (int s = 1; s <= 2; ++s)
            for (int g = 0; g <= pw_.NPLW; ++g) {
                // The left-out weight 1e-7 of the third corner's share.
                const cplx want = linear(q, k, g, s) - 1e-7 * linear(in_.points.q[2], k, g, s);
                EXPECT_LT(std::abs(r.part[static_cast<std::size_t>(k)][at(g, s)] - want), 1e-12) << k << " " << g;
            }
}

// A first-order density is a Bloch wave: its plane-wave coefficients are
// one smooth function of the whole wave vector K = q + G.  A stored record
// written as that function at Q, carried by a 90-degree turn about z onto a
// node that is S Q plus a reciprocal-lattice vector, for a run whose q is
// the folded node less another, must come back as the same function at the
// run's own q + G (turned back), wherever the source wave is in the list.
// Taken wave for wave, without the two vectors, the record would be that
// function at S Q + G instead.
TEST_F(StoredFiles, CornerOffTheRotatedStoredPointIsCountedAboutTheRunsQ) {
    const lattice::Vec3& Q = in_.points.q[1];  // (1/4, 0, 0)
    auto bloch = [](const lattice::Vec3& K, int k, int s) {
        return cplx(1.0 + k + 0.3 * K[0] - 0.2 * K[1] + 0.1 * K[2] + 0.5 * s, 0.05 * K[0] * K[1] - 0.4 * K[1]);
    };
    write(dir_ / "dps2z01", [&](int k, int g, int s) {
        const lattice::Vec3& G = pw_.GPLW[static_cast<std::size_t>(g)];
        return bloch({Q[0] + G[0], Q[1] + G[1], Q[2] + G[2]}, k, s);
    });
    moved_ = identity_;
    const std::array<double, 3> axis{0.0, 0.0, 1.0};
    for (int l = 0; l <= 2; ++l) kernels::LIB_WIGMAT(axis, std::numbers::pi / 2.0, l, 0.0, moved_.rot);
    lattice::Vec3 sq{};  // S Q, (0, 1/4, 0)
    kernels::LIB_ROTVEC(Q[0], Q[1], Q[2], sq[0], sq[1], sq[2], std::span<const cplx>(moved_.rot).subspan(1, 9), 2);
    ASSERT_LT(std::fabs(sq[0]) + std::fabs(sq[1] - 0.25) + std::fabs(sq[2]), 1e-12);
    const lattice::Vec3 q{0.0, -0.75, 0.0};
    in_.locate = [&](const lattice::Vec3&) {
        tetrahedra::PointInMesh m;
        m.c1 = {2, 0, 0, 0};
        m.c2 = {2, 1, 1, 1};
        m.w = {1.0, 0.0, 0.0, 0.0};
        m.node[0] = {0.0, 1.25, 0.0};  // S Q + (0, 1, 0)
        m.folded = {0.0, 1.25, 0.0};   // q + (0, 2, 0)
        return m;
    };
    const InterstitialRecord r = LRT_INTDPS(0, 1, q, in_, sizes_, pw_, t_);
    int compared = 0;
    for (int g = 0; g <= pw_.NPLW; ++g) {
        const lattice::Vec3& G = pw_.GPLW[static_cast<std::size_t>(g)];
        const lattice::Vec3 K{q[0] + G[0], q[1] + G[1], q[2] + G[2]};
        const lattice::Vec3 back{K[1], -K[0], K[2]};  // S^-1 K, a wave vector of the stored record
        const std::array<int, 3> src{static_cast<int>(std::lround(back[0] - Q[0])), static_cast<int>(std::lround(back[1] - Q[1])),
                                     static_cast<int>(std::lround(back[2] - Q[2]))};
        const bool listed = pw_.indg(src) >= 0;
        compared += listed;
        for (int k = 0; k < 3; ++k)
            for (int s = 1; s <= 2; ++s) {
                const cplx want = listed ? bloch(back, k, s) : cplx{};
                EXPECT_LT(std::abs(r.part[static_cast<std::size_t>(k)][at(g, s)] - want), 1e-12) << g << " " << k << " " << s;
            }
    }
    EXPECT_GT(compared, pw_.NPLW / 2);
    EXPECT_LT(compared, pw_.NPLW + 1);  // the shifted sphere of waves loses some
}

TEST_F(StoredFiles, MissingFileStopsNamingItAndTheCorner) {
    const auto stop = engine::testing::run_until_stop([&] { DRO_INSFILES(-1, 2, 3, 1, in_, sizes_, pw_, t_); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("DPSFILE DOES NOT EXIST"), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find((dir_ / "dps3m02").string()), std::string::npos) << stop.printed;
    EXPECT_NE(stop.printed.find("stored q-point 3, a corner of pair (-1, 2)"), std::string::npos) << stop.printed;
}

// The sphere side: stored DROFILEs of two atoms, read through a pure
// translation (each atom's record takes exp(2πi Q·(Y_a − Y_iptb)), the
// polarizability values the last atom's factor), and interpolated.
class StoredSphereFiles : public StoredFiles {
protected:
    void SetUp() override {
        StoredFiles::SetUp();
        ss_.natom = 2;
        ss_.nsort = 2;
        ss_.nspin = 1;
        ss_.norbs = 1;
        ss_.sort_of = {1, 2};
        ss_.lmaxv = {1, 1};
        ss_.lmaxb = {1, 1};
        ss_.nrad = {10, 10};
        ss_.rmesh = std::vector<std::vector<double>>(2, std::vector<double>(11));
        for (int i = 0; i <= 10; ++i) ss_.rmesh[0][static_cast<std::size_t>(i)] = ss_.rmesh[1][static_cast<std::size_t>(i)] = 0.2 * i;
        ss_.nradmax = 10;
        ss_.lmaxvmem = 1;
        ss_.axmag = {{0, 0, 1}, {0, 0, 1}};
        ss_.plzmax = 3;
    }
    static cplx value(const lattice::Vec3& q, int k, int r, int L, int a) {
        return cplx(1.0 + k + 0.1 * r + L, a) + cplx(2.0, -1.0 + L) * q[0] + cplx(0.5 * r, 0.3) * q[1] + cplx(-1.0, a) * q[2];
    }
    void write_dro(const std::filesystem::path& file, const lattice::Vec3& Q) {
        lrt_chi::DroFiles h(lrt_chi::DroLayout(ss_, {{lrt_chi::DroLayout::kMainUnit, file}}));
        h.layout().q() = Q;
        h.call(lrt_chi::DroLayout::kMainUnit, ' ', ' ', 'A');
        h.call(lrt_chi::DroLayout::kMainUnit, 'I');
        const char parts[3] = {'D', 'T', 'G'};
        for (int k = 0; k < 3; ++k)
            for (int a = 1; a <= 2; ++a) {
                for (int L = 1; L <= 4; ++L)
                    for (int r = 0; r <= 10; ++r) h.layout().rad(parts[k], r, L, a, 1, 1) = value(Q, k, r, L, a);
                for (int e = 1; e <= lrt_chi::lblocked_length(1); ++e) h.layout().mat(parts[k], e, a, 1, 1) = value(Q, k, 0, e, a);
            }
        h.layout().plz() = {value(Q, 0, 1, 1, 0), value(Q, 1, 1, 1, 0), value(Q, 2, 1, 1, 0)};
        h.call(lrt_chi::DroLayout::kMainUnit, 'W', 'A');
    }
    lrt_chi::SphereSizes ss_;
};

TEST_F(StoredSphereFiles, TranslationCornerGivesEachAtomItsPhase) {
    const lattice::Vec3& Q = in_.points.q[3];
    write_dro(dir_ / stored_name("dro", 4, 5, 0, 1, true), Q);
    moved_ = identity_;
    moved_.shift = {{0.1, 0.2, 0.0}, {0.35, -0.1, 0.4}};
    const SphereRecord r = INTFILES(0, 1, 4, 2, in_, ss_);
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(ss_);
    cplx last{};
    for (int a = 1; a <= 2; ++a) {
        const cplx ph = std::polar(1.0, TWO_PI * (lattice::dot(Q, moved_.shift[static_cast<std::size_t>(a - 1)]) - lattice::dot(Q, moved_.shift[0])));
        last = ph;
        for (int k = 0; k < 3; ++k) {
            for (int L = 1; L <= 4; ++L)
                for (int rr : {0, 7}) EXPECT_LT(std::abs(r.radial[static_cast<std::size_t>(k)][shape.radial(rr, L, a, 1, 1)] - ph * value(Q, k, rr, L, a)), 1e-13);
            for (int e = 1; e <= 10; ++e)
                EXPECT_LT(std::abs(r.local[static_cast<std::size_t>(k)][shape.local(e - 1, a, 1, 1)] - ph * value(Q, k, 0, e, a)), 1e-13);
        }
    }
    EXPECT_LT(std::abs(r.plz[1] - last * value(Q, 1, 1, 1, 0)), 1e-13);
}

TEST_F(StoredSphereFiles, InterpolationIsExactForRecordsLinearInQ) {
    for (int p : {2, 5}) write_dro(dir_ / stored_name("dro", p, 5, -1, 2, false), in_.points.q[static_cast<std::size_t>(p - 1)]);
    in_.locate = [](const lattice::Vec3&) {
        tetrahedra::PointInMesh m;
        m.c1 = {2, 0, 5, 3};
        m.c2 = {1, 1, 1, 1};
        m.w = {0.6, 0.3, 0.4, 0.0};
        return m;
    };
    const lattice::Vec3 q{0.6 * 0.25 + 0.4 * 0.5, 0.0, 0.0};
    const SphereRecord r = LRT_INTDRO(-1, 2, q, in_, ss_);
    const responsesums::SphereRecordShape shape = responsesums::sphere_record_shape(ss_);
    for (int k = 0; k < 3; ++k)
        for (int a = 1; a <= 2; ++a)
            for (int L = 1; L <= 4; ++L)
                EXPECT_LT(std::abs(r.radial[static_cast<std::size_t>(k)][shape.radial(3, L, a, 1, 1)] - value(q, k, 3, L, a)), 1e-12);
    EXPECT_LT(std::abs(r.plz[2] - value(q, 2, 1, 1, 0)), 1e-12);
    const auto stop = engine::testing::run_until_stop([&] { INTFILES(1, 1, 3, 1, in_, ss_); });
    EXPECT_TRUE(stop.stopped);
    EXPECT_NE(stop.printed.find("DROFILE DOES NOT EXIST: " + (dir_ / "dro3p01").string()), std::string::npos) << stop.printed;
}

}  // namespace
}  // namespace lrt_scf

namespace lrt_scf {
namespace {

// The warning of an interpolated start: said when Gamma is a corner, when a
// corner has no stored point or when the corners cancel; silent at a node of
// the mesh and between corners away from Gamma.  It names ncdiv(:) and each
// corner with its q and weight.
TEST(StoredDensities, AnInterpolatedStartIsDoubtedAtGammaAndOnMissingOrCancellingCorners) {
    StoredInputs in;
    in.points.q = {{0.0, 0.0, 0.0}, {-0.5, 0.5, 0.5}, {0.0, 0.0, 1.0}};
    in.points.ncdiv = {2, 2, 2};
    struct Case {
        std::string name;
        std::array<int, 4> points;
        std::array<double, 4> w;
        bool cancel;
        std::vector<std::string> said;  // empty: no warning
    };
    const std::vector<Case> cases = {
        {"on a node", {2, 1, 3, 0}, {1.0, 0.0, 0.0, 0.0}, false, {}},
        {"on a node, cancelling flag alone", {2, 1, 3, 0}, {1.0, 0.0, 0.0, 0.0}, true, {}},
        {"between L and X", {2, 3, 0, 0}, {0.5, 0.5, 0.0, 0.0}, false, {}},
        {"Gamma a corner", {1, 2, 0, 0}, {0.5, 0.5, 0.0, 0.0}, false,
         {"interpolated over the stored mesh ncdiv(:) = 2 2 2,",
          "stored points (q in 2 pi/a) at the corners: 1 (0.0000, 0.0000, 0.0000; weight 0.5000); 2 (-0.5000, 0.5000, "
          "0.5000; weight 0.5000).",
          "Gamma is a corner"}},
        {"a corner without a point", {2, 0, 3, 0}, {0.25, 0.25, 0.5, 0.0}, false,
         {"none (weight 0.2500)", "A corner has no stored point"}},
        {"cancelling corners", {2, 3, 0, 0}, {0.5, 0.5, 0.0, 0.0}, true, {"The corners cancel"}},
    };
    for (const Case& c : cases) {
        in.locate = [&c](const lattice::Vec3&) {
            tetrahedra::PointInMesh m;
            m.c1 = c.points;
            m.c2 = {1, 1, 1, 1};
            m.w = c.w;
            return m;
        };
        const auto lines = interpolation_doubts(in, {-0.25, 0.25, 0.25}, c.cancel);
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        EXPECT_EQ(lines.empty(), c.said.empty()) << c.name << "\n" << text;
        for (const auto& s : c.said) EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << s << "\n" << text;
        if (!lines.empty()) {
            EXPECT_NE(text.find("run fstart at this q"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
}  // namespace lrt_scf
