// The Green-function task: the GRFFILE header character by character, the
// local spectral matrices of an energy point against the resolvent of the
// band problem inverted directly, the point-group average of a p shell at a
// cubic site (Schur: a multiple of the unit matrix), and the file's
// temporary-name life cycle, and spin-orbit coupling in the data record.
#include "dmft_pass/grf_pass.h"

#include "cubic_spin_group.h"

#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "engine/testing/captured_output.h"
#include "engine/testing/temp_folder.h"
#include "harmonics/lblock.h"
#include "kernels/list_directed.h"
#include "numkernels/symmetrise.h"
#include "numlib/cfinv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace devuzu6 {
namespace {

using cplx = std::complex<double>;
std::size_t at(int i) { return static_cast<std::size_t>(i); }

struct TempDir : engine::testing::TempFolder {
    TempDir() : TempFolder("grf_pass_test") {}
};

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Atom 1 (sort 1) with s and p channels on one tail, atom 2 (sort 2)
// without basis orbitals; mqn gives 4s and 4p.
PassSettings sp_settings(int nspin) {
    PassSettings s;
    s.natom = 2;
    s.nspin = nspin;
    s.nbas = 4;
    s.atom_sort = {1, 2};
    s.sort_lmaxb = {1, -1};
    s.sort_lmaxt = {2, 0};
    s.basis_channel = [](int l, int atom, int) { return atom == 1 && l <= 1; };
    s.correlated_atom = {0, 0};
    s.correlated_shell = [](int, int) { return false; };
    s.npol = [](int, int) { return 0; };
    return s;
}

GrfSettings grf_settings() {
    GrfSettings g;
    g.nsort = 2;
    g.sort_name = {"Fe", "Vac"};
    g.efermi = 0.25;
    g.emin = -1.0;
    g.emax = 0.5;
    g.nenrgrf = 200;
    g.ndiv = {8, 8, 4};
    g.ndiw = {16, 16, 8};
    g.mqn = [](int l, int, int) { return 3 - l; };
    return g;
}

TEST(OlderGrfFile, HeaderAndChannelRecordsAreWrittenAsTheFileLayoutGivesThem) {
    TempDir dir;
    const auto target = dir.path / "grf.dat";
    const PassSettings p = sp_settings(2);
    {
        GrfFile f(target, p, grf_settings());
        EXPECT_FALSE(std::filesystem::exists(target));  // only the temporary name until finish
        f.finish();
    }
    const auto lines = lines_of(target);
    ASSERT_EQ(lines.size(), 13u);
    const std::vector<std::string> expected = {
        " <FILE=GRFFILE,INPUT=MODERN>",
        "****************************************************",
        " <SECTION=CTRL>              ! CONTROL PARAMETERS:",
        " nEnrGRF=  200                ! Energy mesh for G(w)                  ",
        " EminGRF=-0.1000000E+01       ! Min.Energy (Ry) for G(E)              ",
        " EmaxGRF= 0.5000000E+00       ! Max.Energy (Ry) for G(E)              ",
        " nDiv(:)= 8  8  4             ! Tetrahedron mesh                      ",
        " nDiw(:)=16 16  8             ! Tetrahedron mesh for weights          ",
        " <SECTION=DATA>              ! G(W) DATA:",
        "",
        "Fe        Vac       ",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i == 9) {
            // natom nsort nspin norbs, is(1..2), lmaxb(1..2), atoms per sort,
            // efermi, mesh(0), mesh(200), nenrgrf.
            std::vector<double> v(14, -99.0);
            ASSERT_EQ(kernels::read_values(lines[i], v), kernels::ListStatus::ok);
            const std::vector<double> want = {2, 2, 2, 1, 1, 2, 1, -1, 1, 1, 0.25, -1.0, 0.5, 200};
            for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(v[k], want[k]) << k;
            std::vector<double> more(16);
            EXPECT_NE(kernels::read_values(lines[i], more), kernels::ListStatus::ok);  // nothing after nenrgrf
        } else {
            EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
        }
    }
    std::vector<int> present(2, -1), n(2, -1);
    ASSERT_EQ(kernels::read_values(lines[11], present), kernels::ListStatus::ok);
    ASSERT_EQ(kernels::read_values(lines[12], n), kernels::ListStatus::ok);
    EXPECT_EQ(present, (std::vector<int>{1, 1}));  // the empty atom adds nothing
    EXPECT_EQ(n, (std::vector<int>{4, 4}));
}

TEST(OlderGrfFile, NamesFiveToALineAndPrincipalNumberOfTheLastTail) {
    TempDir dir;
    PassSettings p = sp_settings(1);
    p.natom = 6;
    p.nkap = 2;
    p.atom_sort = {1, 2, 3, 4, 5, 6};
    p.sort_lmaxb = {1, -1, -1, -1, -1, 0};
    p.sort_lmaxt = {1, 1, 1, 1, 1, 1};
    // Atom 1: s on tail 1 only, p on both tails; atom 6: s on tail 2.
    p.basis_channel = [](int l, int atom, int t) { return (atom == 1 && (l == 1 || t == 1)) || (atom == 6 && t == 2); };
    GrfSettings g = grf_settings();
    g.nsort = 6;
    g.sort_name = {"A", "B", "C", "D", "E", "LongName10"};
    g.mqn = [](int l, int t, int) { return 10 * t + l; };  // tail-dependent, to show which tail counts
    GrfFile f(dir.path / "grf", p, g);
    f.finish();
    const auto lines = lines_of(dir.path / "grf");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[10], "A         B         C         D         E         ");
    EXPECT_EQ(lines[11], "LongName10");
    std::vector<int> present(3), n(3);
    ASSERT_EQ(kernels::read_values(lines[12], present), kernels::ListStatus::ok);
    ASSERT_EQ(kernels::read_values(lines[13], n), kernels::ListStatus::ok);
    EXPECT_EQ(present, (std::vector<int>{1, 1, 1}));
    // l + q + 1: s of atom 1 from tail 1 (q 10), p from tail 2 (q 21), s of atom 6 from tail 2.
    EXPECT_EQ(n, (std::vector<int>{11, 23, 21}));
}

TEST(OlderGrfFile, UnfinishedFileLeavesNothingAndALeftoverIsReplaced) {
    TempDir dir;
    const auto target = dir.path / "grf";
    const PassSettings p = sp_settings(1);
    {
        std::ofstream(target) << "old\n";
        std::ofstream(dir.path / "grf.tmp") << "left by a killed run\n";
        GrfFile f(target, p, grf_settings());
        EXPECT_EQ(lines_of(target), std::vector<std::string>{"old"});  // the old file stays until finish
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "grf.tmp"));
    EXPECT_EQ(lines_of(target), std::vector<std::string>{"old"});
    GrfFile f(target, p, grf_settings());
    f.finish();
    EXPECT_EQ(lines_of(target).front(), " <FILE=GRFFILE,INPUT=MODERN>");
}

// The tight-binding task takes spin-orbit coupling: the file is made and
// its data record carries norbs 2.
TEST(OlderGrfFile, SpinOrbitCouplingIsWrittenIntoTheDataRecord) {
    TempDir dir;
    PassSettings p = sp_settings(2);
    p.norbs = 2;
    {
        engine::testing::CapturedOutput out;
        GrfFile f(dir.path / "grf", p, grf_settings());
        f.finish();
        EXPECT_EQ(out.str(), "");
    }
    const auto lines = lines_of(dir.path / "grf");
    ASSERT_EQ(lines.size(), 13u);
    std::vector<double> v(4);
    ASSERT_EQ(kernels::read_values(lines[9], v), kernels::ListStatus::ok);
    EXPECT_EQ(v, (std::vector<double>{2, 2, 2, 2}));
}

// A band problem per k-point and spin, H = X diag(e) X^-1 with a general X
// (so L = (X^-1)^T is not the conjugate of X), and the k-matrix's left and
// right vectors in the pass's column order n = nspin (i - 1) + s.
struct BandProblem {
    int nspin, nkp, M;
    const PassLayout* layout;
    std::vector<std::vector<cplx>> L, X;        // per k, M x M
    std::vector<std::vector<double>> e;        // per k, M, by column n
    std::vector<std::vector<cplx>> hspin;      // per k and spin, 4 x 4 in basis order
    BandProblem(const PassLayout& lay, int nspin_, int nkp_, unsigned seed)
        : nspin(nspin_), nkp(nkp_), M(lay.order()), layout(&lay) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int k = 0; k < nkp; ++k) {
            std::vector<cplx> Lk(at(M * M)), Xk(at(M * M));
            std::vector<double> ek(at(M));
            for (int s = 1; s <= nspin; ++s) {
                std::vector<cplx> x(16), xinv;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) x[at(i + 4 * j)] = cplx(u(rng), u(rng)) + (i == j ? 2.0 : 0.0);
                xinv = x;
                std::vector<int> piv(4);
                int info = 0;
                numlib::LIB_CFINV(4, xinv, 4, piv, info);
                EXPECT_EQ(info, 0);
                std::vector<double> eb(4);
                for (auto& v : eb) v = 0.6 * u(rng);
                std::vector<cplx> h(16);
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b)
                        for (int i = 0; i < 4; ++i) h[at(a + 4 * b)] += x[at(a + 4 * i)] * eb[at(i)] * xinv[at(i + 4 * b)];
                hspin.push_back(h);
                // Basis orbital b of the test (s, then p m = -1..1) sits at row
                // row(b, s) of the k-matrix.
                for (int i = 1; i <= 4; ++i) {
                    const int n = nspin * (i - 1) + s;
                    ek[at(n - 1)] = eb[at(i - 1)];
                    for (int b = 0; b < 4; ++b) {
                        const std::size_t r = at(row(b, s) - 1) + at(M) * at(n - 1);
                        Xk[r] = x[at(b + 4 * (i - 1))];
                        Lk[r] = xinv[at(i - 1 + 4 * b)];
                    }
                }
            }
            L.push_back(Lk);
            X.push_back(Xk);
            e.push_back(ek);
        }
    }
    int row(int b, int s) const { return b == 0 ? layout->idxbas(0, 0, 1, 1, s) : layout->idxbas(1, b - 2, 1, 1, s); }
};

// The GRFFILE records of energy point 0 after the header: the density
// record, then per spin the s and p blocks of atom 1.
struct PointRecords {
    std::vector<double> head;
    std::vector<std::vector<cplx>> blocks;
};
PointRecords read_point(const std::filesystem::path& p, int nspin) {
    const auto lines = lines_of(p);
    PointRecords r;
    EXPECT_EQ(lines.size(), 13u + 1u + 2u * at(nspin));
    if (lines.size() != 13u + 1u + 2u * at(nspin)) return r;
    r.head.assign(at(1 + 2 * nspin), 0.0);
    EXPECT_EQ(kernels::read_values(lines[13], r.head), kernels::ListStatus::ok);
    for (int s = 0; s < nspin; ++s)
        for (int l = 0; l <= 1; ++l) {
            std::vector<cplx> b(at((2 * l + 1) * (2 * l + 1)));
            EXPECT_EQ(kernels::read_values(lines[at(14 + 2 * s + l)], b), kernels::ListStatus::ok);
            r.blocks.push_back(b);
        }
    return r;
}

TEST(OlderGrfPass, LocalSpectralMatricesAreTheSpectralPartOfTheResolvent) {
    // With WGRF = 1/(z - e_n) at every k and no point-group average, the
    // local matrix of an energy point is -1/pi Im of the resolvent
    // sum_k (z - H_k)^-1 taken element by element as (G - G(z*)) / 2i, its
    // element (m1, m2) the resolvent's (m2, m1); D(s) is -1/pi Im of its trace.
    const cplx z(0.1, 0.05);
    for (const int nspin : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "nspin " << nspin);
        TempDir dir;
        PassSettings p = sp_settings(nspin);
        p.nkp = p.nkp2 = 3;
        const PassLayout layout(p);
        GrfSettings g = grf_settings();
        g.emin = g.emax = 0.0;
        g.nenrgrf = 1;
        const BandProblem bp(layout, nspin, 3, 7u + static_cast<unsigned>(nspin));
        engine::MemoryBook book;
        GrfProjections proj;
        {
            GrfFile f(dir.path / "grf", p, g);
            for (int k = 0; k < 3; ++k) VUR_GRFOUT(layout, p, bp.L[at(k)], bp.X[at(k)], proj, &book, {});
            ASSERT_EQ(proj.records.size(), 6u);  // s and p per k-point; none for atom 2
            EXPECT_NEAR(book.current(), engine::MemoryBook::megabytes(3.0 * 16.0 * (1 + 9) * 4 * nspin), 1e-15);
            GrfPointInput in;
            in.nkp = 3;
            in.wgrf = [&](int n, int k) { return 1.0 / (z - bp.e[at(k - 1)][at(n - 1)]); };
            in.bnorm = [](int, int) { return cplx(1.0, 0.3); };
            engine::testing::CapturedOutput out;
            VUR_GRFPOINT(0, layout, p, g, in, proj, f, &book);
            EXPECT_TRUE(proj.records.empty());
            EXPECT_NEAR(book.current(), 0.0, 1e-15);
            f.finish();
        }
        const PointRecords r = read_point(dir.path / "grf", nspin);
        ASSERT_EQ(r.blocks.size(), at(2 * nspin));
        for (int s = 1; s <= nspin; ++s) {
            std::vector<cplx> spec(16);
            for (int k = 0; k < 3; ++k) {
                const auto& h = bp.hspin[at(k * nspin + s - 1)];
                std::vector<cplx> gz(16), gc(16);
                for (int x = 0; x < 16; ++x) {
                    const cplx one = x % 5 == 0 ? 1.0 : 0.0;
                    gz[at(x)] = z * one - h[at(x)];
                    gc[at(x)] = std::conj(z) * one - h[at(x)];
                }
                std::vector<int> piv(4);
                int info = 0;
                numlib::LIB_CFINV(4, gz, 4, piv, info);
                numlib::LIB_CFINV(4, gc, 4, piv, info);
                for (int x = 0; x < 16; ++x) spec[at(x)] += (gz[at(x)] - gc[at(x)]) / cplx(0.0, 2.0) / -3.141592653589793;
            }
            double trace = 0.0;
            for (int b = 0; b < 4; ++b) trace += spec[at(5 * b)].real();
            EXPECT_EQ(r.head[at(s)], 0.0);
            EXPECT_NEAR(r.head[at(nspin + s)], trace, 1e-12);
            EXPECT_NEAR(std::abs(spec[0] - r.blocks[at(2 * (s - 1))][0]), 0.0, 1e-12);
            for (int m1 = 0; m1 < 3; ++m1)
                for (int m2 = 0; m2 < 3; ++m2)
                    EXPECT_NEAR(std::abs(r.blocks[at(2 * (s - 1) + 1)][at(m1 + 3 * m2)] - spec[at(1 + m2 + 4 * (1 + m1))]),
                                0.0, 1e-12)
                        << s << m1 << m2;
        }
    }
}

TEST(OlderGrfPass, CubicSiteAveragesThePShellToAMultipleOfTheUnitMatrix) {
    TempDir dir;
    PassSettings p = sp_settings(1);
    p.natom = 1;
    p.atom_sort = {1};
    GrfSettings g = grf_settings();
    g.nsort = 1;
    g.nenrgrf = 1;
    dmft_test::CubicGroup cubic;
    harmonics::RotationData& rot = cubic.rot;
    numkernels::SpaceGroup& group = cubic.group;
    ASSERT_EQ(group.NGRP, 48);
    const PassLayout layout(p);
    const BandProblem bp(layout, 1, 1, 3u);
    const cplx z(0.05, 0.02);
    std::vector<std::vector<cplx>> blocks[2];  // without and with the group
    for (const int with_group : {0, 1}) {
        const auto file = dir.path / ("grf" + std::to_string(with_group));
        GrfFile f(file, p, g);
        GrfProjections proj;
        VUR_GRFOUT(layout, p, bp.L[0], bp.X[0], proj, nullptr, {});
        GrfPointInput in;
        in.wgrf = [&](int n, int) { return 1.0 / (z - bp.e[0][at(n - 1)]); };
        in.bnorm = [](int, int) { return cplx(1.0); };
        if (with_group) {
            in.rot = &rot;
            in.group = &group;
        }
        engine::testing::CapturedOutput out;
        VUR_GRFPOINT(1, layout, p, g, in, proj, f, nullptr);
        f.finish();
        blocks[with_group] = read_point(file, 1).blocks;
        ASSERT_EQ(blocks[with_group].size(), 2u);
    }
    const auto& raw = blocks[0][1];
    const cplx third = (raw[0] + raw[4] + raw[8]) / 3.0;
    ASSERT_GT(std::abs(raw[1]), 1e-3);  // the unaveraged block is no multiple of 1
    for (int x = 0; x < 9; ++x) EXPECT_NEAR(std::abs(blocks[1][1][at(x)] - (x % 4 == 0 ? third : 0.0)), 0.0, 1e-12) << x;
    EXPECT_NEAR(std::abs(blocks[1][0][0] - blocks[0][0][0]), 0.0, 1e-14);  // the s shell is invariant
}

}  // namespace
}  // namespace devuzu6
