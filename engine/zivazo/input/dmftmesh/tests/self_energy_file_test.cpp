// The self-energy scratch records and SIGFILE: written and read back, moved
// by symmetry operations, weighted, and carried onto the run's mesh.

#include "dmftmesh/self_energy_file.h"

#include "engine/testing/run_until_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

namespace {

using namespace dmftmesh;

std::vector<cplx> identity_rotation(int lmax) {
    std::vector<cplx> r(static_cast<std::size_t>(harmonics::lblock_length(lmax)));
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) r[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    return r;
}

// A rotation by `angle` about `axis` of block l, as a frame or a group element holds it.
std::vector<cplx> rotation(int l, std::array<double, 3> axis, double angle) {
    std::vector<cplx> r = identity_rotation(3);
    harmonics::LIB_LROTMAT(l, axis, angle, 0.0, 1.0, r, harmonics::lblock_length(3));
    return r;
}

std::array<cplx, 4> spin_rotation(std::array<double, 3> axis, double angle) {
    std::array<cplx, 4> u{};
    harmonics::LIB_YROTMAT(axis, angle, 0.0, 1.0, u);
    return u;
}

class SigmaFile : public ::testing::Test {
protected:
    void SetUp() override {
        static std::mt19937 gen(std::random_device{}());
        dir = std::filesystem::temp_directory_path() / ("sigfile_test_" + std::to_string(gen()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Fe d shell on atom 1 and O p shell on atom 2 (or two p shells), the
    // mesh 0..nomg from -1 to 1 Ry, two SIGFILEs and three band k-points.
    void setup(int nspin, int norbs, int harm = 2, std::vector<int> ls = {2, 1}, int nomg = 4) {
        f = SigmaFiles{};
        f.nspin = nspin;
        f.norbs = norbs;
        f.iharm = f.yharm = harm;
        int first = 1;
        for (std::size_t i = 0; i < ls.size(); ++i) {
            SigmaShell sh;
            sh.atom = static_cast<int>(i) + 1;
            sh.l = ls[i];
            sh.n = ls[i] + 1;
            sh.sort_name = i == 0 ? "Fe" : "O";
            sh.first = first;
            first += 2 * sh.l + 1;
            sh.inp_rot = sh.out_rot = identity_rotation(3);
            f.shells.push_back(sh);
        }
        for (int i = 0; i <= nomg; ++i) f.womg.push_back(nomg == 0 ? 0.0 : -1.0 + 2.0 * i / nomg);
        f.names = {(dir / "sig1").string(), (dir / "sig2").string()};
        f.kpoints = {{0.0, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.5, 0.5, 0.0}};
        f.records = SigmaRecords({(dir / "k1").string(), (dir / "k2").string(), (dir / "k3").string()}, 1,
                                 correlated_orbitals(f.shells), nspin, norbs);
        SigmaOperation identity;
        identity.atom_image.resize(ls.size());
        identity.shift.assign(ls.size(), Vec3{});
        for (std::size_t i = 0; i < ls.size(); ++i) identity.atom_image[i] = static_cast<int>(i) + 1;
        identity.rot = identity_rotation(3);
        f.operations = {identity};
    }

    // Records of point q from a value function of (frequency, element).
    template <class F>
    void fill_point(int q, F value) {
        std::vector<cplx> sigk(f.records.matrix_size());
        for (int i = 0; i < static_cast<int>(f.womg.size()); ++i) {
            for (std::size_t e = 0; e < sigk.size(); ++e) sigk[e] = value(i, e);
            f.records.write(q, i, f.kpoints[static_cast<std::size_t>(q - 1)], sigk);
        }
    }
    std::vector<cplx> record(int q, int i) {
        std::vector<cplx> sigk(f.records.matrix_size());
        f.records.read(q, i, sigk);
        return sigk;
    }
    std::vector<std::string> lines(const std::string& file) {
        std::vector<std::string> out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    void write_lines(const std::string& file, const std::vector<std::string>& text) {
        std::ofstream out(file);
        for (const auto& line : text) out << line << '\n';
    }
    std::string stop_of(std::function<void()> work) {
        auto r = engine::testing::run_until_stop(work);
        EXPECT_TRUE(r.stopped);
        return r.message;
    }

    std::filesystem::path dir;
    SigmaFiles f;
};

// A value with at most seven decimals, so that the written text holds it exactly.
cplx sample(int i, std::size_t e) {
    return {std::round(1e4 * std::sin(0.7 * static_cast<double>(e) + i)) / 1e5,
            std::round(1e4 * std::cos(1.3 * static_cast<double>(e) - i)) / 1e5};
}

TEST_F(SigmaFile, RecordsKeepHeaderAndMatrices) {
    setup(2, 2);
    EXPECT_EQ(f.records.matrix_size(), 8u * 8u * 4u);
    EXPECT_EQ(f.records.record_bytes(), 8u * 8u * 4u * 16u);
    fill_point(2, sample);
    std::vector<cplx> sigk(f.records.matrix_size(), cplx(9.0, 9.0));
    const Vec3 h = f.records.read(2, 3, sigk);
    EXPECT_EQ(h, (Vec3{0.25, 0.0, 0.0}));
    for (std::size_t e = 0; e < sigk.size(); ++e) ASSERT_EQ(sigk[e], sample(3, e));
    EXPECT_EQ(f.records.read_header(2), h);
    // Element order: row fastest, then column, spin, spin block.
    EXPECT_EQ(f.records.index(2, 1, 1, 1), 1u);
    EXPECT_EQ(f.records.index(1, 2, 1, 1), 8u);
    EXPECT_EQ(f.records.index(1, 1, 2, 1), 64u);
    EXPECT_EQ(f.records.index(1, 1, 1, 2), 128u);

    // No correlated orbitals: the record still holds the header.
    SigmaRecords empty({(dir / "e").string()}, 1, 0, 1, 1);
    EXPECT_EQ(empty.record_bytes(), 24u);
    empty.write(1, 0, {1.0, 2.0, 3.0}, {});
    EXPECT_EQ(empty.read_header(1), (Vec3{1.0, 2.0, 3.0}));

    // A record never written, or a point without a file, stops the run.
    EXPECT_EQ(stop_of([&] { f.records.read(2, 5, sigk); }), "<CHI_SIGFILES>:: I/O ERROR ON " + f.records.name(2));
    EXPECT_EQ(stop_of([&] { f.records.read_header(3); }), "<CHI_SIGFILES>:: I/O ERROR ON " + f.records.name(3));
    EXPECT_EQ(stop_of([&] { f.records.name(4); }), "<CHI_SIGFILES>:: WRONG POINT NUMBER");
    f.records.remove(2);
    EXPECT_FALSE(std::filesystem::exists(f.records.name(2)));
}

TEST_F(SigmaFile, WrittenLayout) {
    setup(2, 1, 2, {2, 1}, 2);
    fill_point(2, [](int i, std::size_t) { return cplx(0.5 * i, 0.0); });
    HUB_WRITESIG(f, 2);
    const auto text = lines(f.names[1]);
    ASSERT_GE(text.size(), 6u);
    EXPECT_EQ(text[0], " <FILE=SIGFILE,INPUT=MODERN>");
    EXPECT_EQ(text[1], std::string(52, '*'));
    EXPECT_EQ(text[2], " <SECTION=SIGR>              ! SELF-ENERGY AT REAL AXIS:");
    EXPECT_EQ(text[3], " nMsi  =         2           ! # of frequencies                      ");
    EXPECT_EQ(text[4], "  0.2500000       0.000000       0.000000              ! q-vector");
    EXPECT_EQ(text[5], " cState1=Fe@1::3d    ; cState=Fe@1::3d   ; iOmg =       0 ; wOmg =  -1.000000    ");
    // Per frequency: four pairs; a block is 1 + spins x parts x (2 l1 + 2) lines.
    const std::size_t blocks = (1 + 2 * 2 * 6) * 2 + (1 + 2 * 2 * 4) * 2;
    EXPECT_EQ(text.size(), 5 + 3 * blocks);
    EXPECT_EQ(text[5 + 1 + 2 * 2 * 6].substr(0, 36), " cState1=Fe@1::3d    ; cState=O@2::2");
    // The spin blocks of a collinear run: Up-Up and Dn-Dn only.
    EXPECT_NE(text[6].find("REAL,Up-Up"), std::string::npos);
    EXPECT_NE(text[6 + 2 * 6].find("REAL,Dn-Dn"), std::string::npos);
}

// Files written with the reader's harmonics and frames read back to the
// same records, whatever the spin structure; real files keep only real parts.
TEST_F(SigmaFile, WrittenFilesReadBack) {
    struct Case {
        int nspin, norbs, harm, format;
    } cases[] = {{1, 1, 2, 2}, {2, 1, 2, 2}, {2, 2, 2, 2}, {2, 2, 1, 2}, {2, 2, 3, 2}, {1, 1, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "nspin " << c.nspin << " norbs " << c.norbs << " harm " << c.harm);
        setup(c.nspin, c.norbs, c.harm);
        f.format = c.format;
        fill_point(1, sample);
        HUB_WRITESIG(f, 1);
        const int one = 1, op = 1;
        const double w = 1.0;
        auto r = engine::testing::run_until_stop([&] { HUB_READSIG(f, 2, {&one, 1}, {&op, 1}, {&w, 1}); });
        ASSERT_FALSE(r.stopped) << r.message << r.printed;
        EXPECT_EQ(f.records.read_header(2), f.kpoints[1]);
        for (int i = 0; i < static_cast<int>(f.womg.size()); ++i) {
            const auto got = record(2, i);
            for (std::size_t e = 0; e < got.size(); ++e) {
                const cplx want = c.format == 1 ? cplx(sample(i, e).real(), 0.0) : sample(i, e);
                ASSERT_NEAR(std::abs(got[e] - want), 0.0, 2e-7) << "frequency " << i << " element " << e;
            }
        }
    }
}

// A local output frame rotates what is written; the same frame as input
// frame turns it back.
TEST_F(SigmaFile, LocalFramesCancel) {
    setup(2, 2);
    for (auto& sh : f.shells) {
        sh.out_rot = sh.inp_rot = rotation(sh.l, {1.0, 1.0, 0.0}, 0.6);
        sh.out_spin = sh.inp_spin = spin_rotation({1.0, 1.0, 0.0}, 0.6);
    }
    fill_point(1, sample);
    HUB_WRITESIG(f, 1);
    const auto text = lines(f.names[0]);
    const int one = 1;
    const double w = 1.0;
    HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1});
    for (std::size_t e = 0; e < f.records.matrix_size(); ++e) ASSERT_NEAR(std::abs(record(2, 2)[e] - sample(2, e)), 0.0, 1e-6);
    // The file itself is in the rotated frame.
    f.shells[0].inp_rot = identity_rotation(3);
    f.shells[1].inp_rot = identity_rotation(3);
    f.shells[0].inp_spin = f.shells[1].inp_spin = {1.0, 0.0, 0.0, 1.0};
    HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1});
    double change = 0.0;
    for (std::size_t e = 0; e < f.records.matrix_size(); ++e) change += std::abs(record(2, 2)[e] - sample(2, e));
    EXPECT_GT(change, 0.1);
}

TEST_F(SigmaFile, WeightedSumOfTwoFiles) {
    setup(1, 1);
    fill_point(1, [](int i, std::size_t e) { return cplx(0.125 * i, 0.0625 * static_cast<double>(e % 7)); });
    HUB_WRITESIG(f, 1);
    fill_point(2, [](int i, std::size_t e) { return cplx(-0.25, 0.03125 * static_cast<double>(i) * (e % 3)); });
    HUB_WRITESIG(f, 2);
    const int pts[] = {1, 2}, ops[] = {1, 1};
    const double w[] = {0.25, 0.75};
    HUB_READSIG(f, 3, pts, ops, w);
    for (int i = 0; i <= 4; ++i) {
        const auto got = record(3, i);
        for (std::size_t e = 0; e < got.size(); ++e) {
            const cplx want = 0.25 * cplx(0.125 * i, 0.0625 * static_cast<double>(e % 7)) +
                              0.75 * cplx(-0.25, 0.03125 * static_cast<double>(i) * (e % 3));
            ASSERT_NEAR(std::abs(got[e] - want), 0.0, 1e-12);
        }
    }
}

// An operation that exchanges two equivalent atoms moves every block to the
// images' places, multiplies off-site blocks by the Bloch phase of the two
// atoms' shifts and rotates orbitals and spins: checked against W S W^H with
// the full spinor rotation built here.
TEST_F(SigmaFile, SymmetryOperationMovesRotatesAndPhases) {
    setup(2, 2, 2, {1, 1}, 0);
    SigmaOperation op;
    op.atom_image = {2, 1};
    op.shift = {Vec3{0.0, 0.0, 0.0}, Vec3{1.0, 0.0, 0.0}};
    op.tau = {0.5, 0.5, 0.0};
    op.rot = rotation(1, {0.0, 0.0, 1.0}, std::numbers::pi / 2);
    op.spin = spin_rotation({0.0, 0.0, 1.0}, std::numbers::pi / 2);
    f.operations.push_back(op);
    fill_point(1, sample);
    HUB_WRITESIG(f, 1);
    const auto file = record(1, 0);
    const int one = 1, two = 2;
    const double w = 1.0;
    HUB_READSIG(f, 2, {&one, 1}, {&two, 1}, {&w, 1});
    const auto got = record(2, 0);

    // The stored q-vector is the one written with the file: point 1's (0, 0, 0);
    // a file of point 2 carries q = (0.25, 0, 0).
    auto element = [&](const std::vector<cplx>& s, int a1, int m1, int s1, int a2, int m2, int s2) -> cplx {
        const int p = s1 == s2 ? 1 : 2;
        return s[f.records.index(3 * (a1 - 1) + m1 + 2, 3 * (a2 - 1) + m2 + 2, s1, p)];
    };
    auto expected = [&](const std::vector<cplx>& s, const Vec3& q, int a1, int m1, int s1, int a2, int m2, int s2) {
        const int image[] = {0, 2, 1};
        const double d[] = {0.0, 0.5, 1.5};  // x of shift + tau
        cplx sum = 0.0;
        for (int h1 = -1; h1 <= 1; ++h1)
            for (int t1 = 1; t1 <= 2; ++t1)
                for (int h2 = -1; h2 <= 1; ++h2)
                    for (int t2 = 1; t2 <= 2; ++t2) {
                        const cplx w1 = op.rot[static_cast<std::size_t>(harmonics::lblock_index(1, m1, h1))] *
                                        op.spin[static_cast<std::size_t>((s1 - 1) + 2 * (t1 - 1))];
                        const cplx w2 = op.rot[static_cast<std::size_t>(harmonics::lblock_index(1, m2, h2))] *
                                        op.spin[static_cast<std::size_t>((s2 - 1) + 2 * (t2 - 1))];
                        sum += w1 * element(s, image[a1], h1, t1, image[a2], h2, t2) * std::conj(w2);
                    }
        return std::polar(1.0, 2.0 * std::numbers::pi * q[0] * (d[a1] - d[a2])) * sum;
    };
    for (int a1 = 1; a1 <= 2; ++a1)
        for (int a2 = 1; a2 <= 2; ++a2)
            for (int m1 = -1; m1 <= 1; ++m1)
                for (int m2 = -1; m2 <= 1; ++m2)
                    for (int s1 = 1; s1 <= 2; ++s1)
                        for (int s2 = 1; s2 <= 2; ++s2)
                            ASSERT_NEAR(std::abs(element(got, a1, m1, s1, a2, m2, s2) -
                                                 expected(file, {0.0, 0.0, 0.0}, a1, m1, s1, a2, m2, s2)),
                                        0.0, 1e-6);

    fill_point(2, sample);
    HUB_WRITESIG(f, 2);
    const auto file2 = record(2, 0);
    HUB_READSIG(f, 3, {&two, 1}, {&two, 1}, {&w, 1});
    const auto got2 = record(3, 0);
    // Off-site blocks pick up exp(2 pi i q . (d1 - d2)) = -i or i; on-site none.
    EXPECT_NEAR(std::abs(element(got2, 1, 0, 1, 2, 1, 2) - expected(file2, {0.25, 0.0, 0.0}, 1, 0, 1, 2, 1, 2)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(element(got2, 2, -1, 2, 1, 0, 1) - expected(file2, {0.25, 0.0, 0.0}, 2, -1, 2, 1, 0, 1)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(element(got2, 2, 1, 1, 2, -1, 1) - expected(file2, {0.25, 0.0, 0.0}, 2, 1, 1, 2, -1, 1)), 0.0, 1e-6);
}

// Without spin-orbit coupling the spin blocks follow the orbital rotation
// alone: a spin rotation must not scale them.
TEST_F(SigmaFile, CollinearSpinsIgnoreTheSpinRotation) {
    setup(1, 1, 2, {1, 1}, 0);
    SigmaOperation op = f.operations[0];
    op.spin = spin_rotation({1.0, 0.0, 0.0}, 2.0);
    f.operations.push_back(op);
    fill_point(1, sample);
    HUB_WRITESIG(f, 1);
    const int one = 1, two = 2;
    const double w = 1.0;
    HUB_READSIG(f, 2, {&one, 1}, {&two, 1}, {&w, 1});
    for (std::size_t e = 0; e < f.records.matrix_size(); ++e) ASSERT_NEAR(std::abs(record(2, 0)[e] - sample(0, e)), 0.0, 2e-7);
}

TEST(SigmaRegrid, InterpolatesExactlyAndKeepsEqualMeshes) {
    const std::vector<double> mesh{-1.0, -0.6, -0.2, 0.2, 0.6, 1.0};
    auto line = [](double w) { return cplx(2.0 * w - 0.3, -0.5 * w); };
    auto parabola = [](double w) { return cplx(w * w - w, 3.0 * w * w); };
    auto cubic = [](double w) { return cplx(w * w * w - 2.0 * w, 1.0); };
    struct Case {
        std::vector<double> x;
        std::function<cplx(double)> f;
    } cases[] = {
        {{-1.5, 1.5}, line},
        {{-1.2, 0.1, 1.1}, parabola},
        {mesh, cubic},                      // equal meshes
        {{-1.3, -0.5, 0.0, 0.4, 1.2}, cubic},  // the spline keeps cubics
    };
    for (const auto& c : cases) {
        std::vector<cplx> y;
        for (double x : c.x) y.push_back(c.f(x));
        const auto r = regrid_series(c.x, y, mesh, "range", "coincide");
        EXPECT_EQ(r.i1, 0);
        EXPECT_EQ(r.i2, 5);
        for (int i = 0; i <= 5; ++i)
            EXPECT_NEAR(std::abs(r.y[static_cast<std::size_t>(i)] - c.f(mesh[static_cast<std::size_t>(i)])), 0.0, 1e-12)
                << c.x.size() << " points, i " << i;
    }
    // One input frequency: the constant everywhere.
    const std::vector<double> one{0.3};
    const std::vector<cplx> v{cplx(1.0, 2.0)};
    const auto r = regrid_series(one, v, mesh, "range", "coincide");
    EXPECT_EQ(r.i1, 0);
    EXPECT_EQ(r.i2, 5);
    for (const auto& z : r.y) EXPECT_EQ(z, cplx(1.0, 2.0));
}

TEST(SigmaRegrid, RangeAndCoincidenceFaults) {
    const std::vector<double> mesh{-1.0, -0.5, 0.0, 0.5, 1.0};
    struct Case {
        std::vector<double> x;
        const char* stop;
    } cases[] = {
        {{1.0, 2.0}, "range"},      // reaches only the last mesh point
        {{-3.0, -1.0}, "range"},    // reaches only the first
        {{-0.4, -0.1}, "range"},    // between two mesh points
        {{0.0, 1e-12}, "coincide"},
        {{-1.0, 0.0, 1e-12}, "coincide"},
    };
    for (const auto& c : cases) {
        const std::vector<cplx> y(c.x.size(), 1.0);
        auto r = engine::testing::run_until_stop([&] { regrid_series(c.x, y, mesh, "range", "coincide"); });
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.message, c.stop) << c.x.front() << " " << c.x.back();
    }
}

// A narrower file mesh: mesh points outside its range repeat the value at
// the nearest point inside.
TEST_F(SigmaFile, NarrowerFileMeshIsExtendedFromItsEdges) {
    setup(1, 1, 2, {1, 1}, 2);  // file mesh -1, 0, 1
    fill_point(1, [](int i, std::size_t e) { return cplx(0.5 * i - 0.5, 0.001 * static_cast<double>(e)); });
    HUB_WRITESIG(f, 1);
    // Reading run: mesh -2 .. 2 in steps of 0.5.
    f.womg.clear();
    for (int i = 0; i <= 8; ++i) f.womg.push_back(-2.0 + 0.5 * i);
    const int one = 1;
    const double w = 1.0;
    HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1});
    const double want[] = {-1.0, -1.0, -1.0, -0.5, 0.0, 0.5, 1.0, 1.0, 1.0};
    for (int i = 0; i <= 8; ++i) EXPECT_NEAR(record(2, i)[4].real(), 0.5 * want[i], 1e-12) << i;
}

// Files whose frequency count once overflowed the reader's arithmetic or
// sized gigabytes before the file was checked: refused at the count.
TEST_F(SigmaFile, CountsBeyondTheFileAreRefusedBeforeSizing) {
    setup(2, 1, 2, {2, 1}, 4);  // the shells and mesh the files were written for
    const int one = 1;
    const double w = 1.0;
    for (const char* name : {"sig_nmsi_3e8", "sig_nmsi_intmax"}) {
        f.names[0] = std::string(DMFTMESH_TEST_DATA) + name;
        const auto r = engine::testing::run_until_stop([&] { HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1}); });
        ASSERT_TRUE(r.stopped) << name;
        EXPECT_EQ(r.message, "<HUB_READSIG>:: SECTION SIGR TOO SHORT") << name;
        EXPECT_NE(r.printed.find("SIGFILE " + f.names[0]), std::string::npos) << r.printed;
        EXPECT_NE(r.printed.find("records after the q-vector; the section holds"), std::string::npos) << r.printed;
    }
}

TEST_F(SigmaFile, DamagedFilesAreRefused) {
    setup(1, 1, 2, {1, 1}, 1);
    fill_point(1, sample);
    HUB_WRITESIG(f, 1);
    const auto good = lines(f.names[0]);
    const int one = 1;
    const double w = 1.0;
    auto read_with = [&](std::vector<std::string> text) {
        write_lines(f.names[0], text);
        return stop_of([&] { HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1}); });
    };
    auto replaced = [&](std::size_t line, const std::string& from, const std::string& to) {
        auto text = good;
        text[line].replace(text[line].find(from), from.size(), to);
        return text;
    };
    const std::size_t second_block = 5 + 1 + 2 * 4;  // pair (1, 2) of frequency 0
    EXPECT_EQ(read_with({" <FILE=SIGFILE>", " <SECTION=SIGW>"}), "<HUB_READSIG>:: SECTION SIGR NOT FOUND");
    EXPECT_EQ(read_with(replaced(5, "Fe@1::2p", "Fe@2::2p")), "Wrong l1 for correlated state");
    EXPECT_EQ(read_with(replaced(second_block, "O@2::2p", "O@2::3d")), "Wrong l for correlated state");
    EXPECT_EQ(read_with(replaced(5, "iOmg", "jOmg")), "<VUR_READSIG_SIGR>:: ERROR READING IOMG");
    EXPECT_EQ(read_with(replaced(second_block, "iOmg =       0", "iOmg =       1")), "<VUR_READSIG_SIGR>:: IOMG.NE.IMSI");
    EXPECT_EQ(read_with(std::vector<std::string>(good.begin(), good.end() - 3)), "<HUB_READSIG>:: SECTION SIGR TOO SHORT");
    EXPECT_EQ(read_with(std::vector<std::string>(good.begin(), good.begin() + 4)), "<HUB_READSIG>:: NO Q-VECTOR");
    EXPECT_EQ(read_with(replaced(3, "1", "-1")), "<HUB_READSIG>:: WRONG NMSI");

    // What was wrong is said with the file, its line and the value.
    auto printed_with = [&](std::vector<std::string> text) {
        write_lines(f.names[0], text);
        return engine::testing::run_until_stop([&] { HUB_READSIG(f, 2, {&one, 1}, {&one, 1}, {&w, 1}); }).printed;
    };
    struct Printed {
        std::vector<std::string> text;
        std::string said;
    };
    auto value_replaced = [&](std::size_t line, const std::string& to) {
        auto text = good;
        text[line] = to + text[line].substr(text[line].find('!'));
        return text;
    };
    const Printed printed[] = {
        {replaced(second_block, "iOmg =       0", "iOmg =       1"),
         "SIGFILE " + f.names[0] + ", line " + std::to_string(second_block + 1) + ":\niOmg = 1 where the block of frequency 0 is due."},
        {replaced(5, "wOmg = ", "wOmg = nan ! "), "in " + f.names[0] + " is not a finite number."},
        {value_replaced(7, "  0.1 nan 0.3 "), "SIGFILE " + f.names[0] + ", line 8: the value NaN is not a finite number"},
        {value_replaced(7, "  0.1 1e308 0.3 "), "SIGFILE " + f.names[0] + ", line 8: the value"},
        {value_replaced(7, "  0.1 -inf 0.3 "), "is not a finite number below 1e10 in magnitude"},
        {replaced(3, "1", "2147483647"), "nmsi = 2147483647: the blocks of its frequencies need "},
    };
    for (const Printed& p : printed) {
        const std::string out = printed_with(p.text);
        EXPECT_NE(out.find(p.said), std::string::npos) << p.said << "\n" << out;
    }

    // Two files of one k-point must share the frequency count.
    write_lines(f.names[0], good);
    write_lines(f.names[1], replaced(3, "1", "0"));
    const int pts[] = {1, 2}, ops[] = {1, 1};
    const double ws[] = {0.5, 0.5};
    EXPECT_EQ(stop_of([&] { HUB_READSIG(f, 2, pts, ops, ws); }), "<HUB_READSIG>:: WRONG NMSI");
}

}  // namespace
