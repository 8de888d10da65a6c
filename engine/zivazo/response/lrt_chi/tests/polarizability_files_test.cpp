// PLZFILES and PLSFILES: the record layouts read back field by field, round
// trips, smaller files read with zeros, the vector check with its 1e-10
// tolerance, and the files that do not fit the run.

#include "lrt_chi/drofile.h"
#include "lrt_chi/interstitial_files.h"

#include "two_sort_spheres.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

namespace lrt_chi {
namespace {

namespace fs = std::filesystem;

SphereSizes spheres() {
    SphereSizes s = testing::two_sort_spheres(2, 1, {1, 0});
    s.nradmax = 8;
    s.lmaxvmem = 3;
    s.spin_average = true;  // the polarizability files never average
    return s;
}

PlaneWaveSizes waves(int nplw, int nplwmem) {
    PlaneWaveSizes w;
    w.nplw = nplw;
    w.nplwmem = nplwmem;
    for (int i = 0; i <= nplw; ++i) w.gplw.push_back({double(i), 0, 0});
    w.nspin = 2;
    w.boa = 1.5;
    w.coa = 2.5;
    w.a = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    w.b = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
    w.spin_average = true;
    return w;
}

constexpr std::array<double, 3> kQ{0.25, 0.5, 0.0};

class PolarizabilityFiles : public ::testing::Test {
protected:
    fs::path dir = engine::testing::unique_temp_path("plzfiles");
    std::map<int, fs::path> plz{{25, dir / "cu.plz1"}, {27, dir / "cu.plzw"}};
    std::map<int, fs::path> pls{{26, dir / "cu.pls1"}, {28, dir / "cu.plsw"}};
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PolarizabilityFiles, SphereFileLayoutAndRoundTrip) {
    const SphereSizes s = spheres();
    PlzFiles h(DroLayout::polarizability(s, plz, kQ));
    h.call(25, 'I', 'D', 'A');
    int n = 0;
    for (int a = 1; a <= 2; ++a)
        for (int sp = 1; sp <= 2; ++sp) {
            const int sort = a - 1, lv = s.lmaxv[sort];
            for (int lm = 1; lm <= (lv + 1) * (lv + 1); ++lm)
                for (int i = 0; i <= s.nrad[sort]; ++i) h.layout().rad('D', i, lm, a, sp, 1) = cplx(n++, 1);
            for (int e = 1; e <= lblocked_length(s.lmaxb[sort]); ++e) h.layout().mat('D', e, a, sp, 1) = cplx(-n++, 2);
        }
    h.call(25, 'W', 'D');

    // The records as they stand in the file.
    RecordReader in(plz[25], "test");
    in.begin("header");
    EXPECT_EQ(in.get<std::int32_t>(), 2);
    EXPECT_EQ(in.get<std::int32_t>(), 2);
    EXPECT_EQ(in.get<std::int32_t>(), 2);
    EXPECT_EQ(in.get<std::int32_t>(), 1);
    EXPECT_EQ(in.get<std::int32_t>(), 6);
    EXPECT_EQ(in.get<std::int32_t>(), 4);
    EXPECT_EQ(in.get<std::int32_t>(), 2);
    EXPECT_EQ(in.get<std::int32_t>(), 1);
    for (double q : kQ) EXPECT_EQ(in.get<double>(), q);
    in.end();  // nothing else in the header: no axes, no iteration state
    EXPECT_EQ(in.peek(), (7u + 5u) * sizeof(double));  // the meshes of both sorts
    in.skip("mesh");
    EXPECT_EQ(in.peek(), 7u * 9u * sizeof(cplx));  // atom 1, spin 1: points 0..6, lm 1..9
    in.skip("sphere");
    EXPECT_EQ(in.peek(), 10u * sizeof(cplx));      // its l-blocked matrix, lmaxb 1: 1 + 9
    in.skip("matrix");
    EXPECT_EQ(in.peek(), 7u * 9u * sizeof(cplx));  // spin 2: no spin averaging

    PlzFiles r(DroLayout::polarizability(s, plz, kQ));
    r.call(25, 'R', 'D', 'A');
    EXPECT_EQ(r.layout().rad('D', 3, 5, 1, 2, 1), h.layout().rad('D', 3, 5, 1, 2, 1));
    EXPECT_NE(r.layout().rad('D', 3, 5, 1, 2, 1), r.layout().rad('D', 3, 5, 1, 1, 1));
    EXPECT_EQ(r.layout().mat('D', 1, 2, 2, 1), h.layout().mat('D', 1, 2, 2, 1));
    // Another unit: the file of the name table's entry, the same layout.
    h.call(27, 'I', 'D');
    r.call(27, 'R', 'D');
    EXPECT_EQ(r.layout().rad('D', 3, 5, 1, 2, 1), cplx{});
    // Delete, and delete again (a missing file is no error).
    h.call(25, 'D');
    h.call(25, 'D');
    EXPECT_FALSE(fs::exists(plz[25]));
}

TEST_F(PolarizabilityFiles, SphereFilesOfOtherSizesAndVectors) {
    SphereSizes small = spheres();
    small.lmaxv = {1, 1};
    {
        PlzFiles w(DroLayout::polarizability(small, plz, kQ));
        w.call(25, 'I', 'D', 'A');
        w.layout().rad('D', 2, 3, 1, 1, 1) = 7.0;
        w.call(25, 'W', 'D');
    }
    PlzFiles r(DroLayout::polarizability(spheres(), plz, kQ));
    r.call(25, ' ', ' ', 'A');
    r.layout().rad('D', 2, 7, 1, 1, 1) = 9.0;  // l = 2: not on the file
    r.call(25, 'R', 'D');
    EXPECT_EQ(r.layout().rad('D', 2, 3, 1, 1, 1), 7.0);
    EXPECT_EQ(r.layout().rad('D', 2, 7, 1, 1, 1), cplx{});

    struct Case {
        const char* what;
        std::array<double, 3> q;
        const char* text;  // empty: accepted
    } cases[] = {
        {"vector within 1e-10", {0.25 + 0.9e-10, 0.5, 0.0}, ""},
        {"another vector", {0.25, 0.5, 2e-10}, "<PLZFILES>: PERTURBATION VECTOR MISMATCHES"},
    };
    for (const Case& c : cases) {
        PlzFiles h(DroLayout::polarizability(spheres(), plz, c.q));
        h.call(25, ' ', ' ', 'A');
        const auto run = engine::testing::run_until_stop([&] { h.call(25, 'R', 'D'); });
        EXPECT_EQ(run.stopped, *c.text != '\0') << c.what;
        if (run.stopped) {
            EXPECT_EQ(run.message, c.text) << c.what;
            EXPECT_NE(run.printed.find(plz[25].string()), std::string::npos) << run.printed;
        }
    }
    SphereSizes other = spheres();
    other.nspin = 1;
    PlzFiles h(DroLayout::polarizability(other, plz, kQ));
    h.call(25, ' ', ' ', 'A');
    const auto run = engine::testing::run_until_stop([&] { h.call(25, 'R', 'D'); });
    EXPECT_EQ(run.message, "<PLZFILES>: # OF SPINS MISMATCH");
    EXPECT_NE(run.printed.find(plz[25].string()), std::string::npos) << run.printed;
    const auto missing = engine::testing::run_until_stop([&] { h.call(27, 'R', 'D'); });
    EXPECT_NE(missing.message.find("<PLZFILES>: FILE " + plz[27].string() + " MUST EXIST!"), std::string::npos);
}

TEST_F(PolarizabilityFiles, InterstitialFileLayoutAndSizes) {
    PlsFiles h(DpsLayout::polarizability(waves(3, 5), pls));
    h.call(26, 'I', 'D', 'A');
    for (int sp = 1; sp <= 2; ++sp)
        for (int i = 0; i <= 3; ++i) h.layout().at('D', i, sp, 1) = cplx(i, sp);
    h.call(26, 'W', 'D');
    h.call(28, 'W', 'D');

    RecordReader in(pls[26], "test");
    in.begin("header");
    EXPECT_EQ(in.get<std::int32_t>(), 3);
    for (int i = 0; i <= 3; ++i) {
        EXPECT_EQ(in.get<double>(), double(i));
        in.get<double>();
        in.get<double>();
    }
    EXPECT_EQ(in.get<double>(), 1.5);
    EXPECT_EQ(in.get<double>(), 2.5);
    EXPECT_EQ(in.get<double>(), 1.0);  // the primitive translations come first
    for (int k = 0; k < 8; ++k) in.get<double>();
    EXPECT_EQ(in.get<double>(), 2.0);  // then the reciprocal vectors
    for (int k = 0; k < 8; ++k) in.get<double>();
    in.end();
    EXPECT_EQ(in.peek(), 4u * sizeof(cplx));
    // Other units hold the data records only.
    RecordReader w(pls[28], "test");
    EXPECT_EQ(w.peek(), 4u * sizeof(cplx));

    // A bigger plane-wave set reads the file's waves and zeros beyond; the
    // spins are not averaged.
    PlsFiles r(DpsLayout::polarizability(waves(5, 5), pls));
    r.call(26, 'R', 'D', 'A');
    EXPECT_EQ(r.layout().at('D', 3, 2, 1), cplx(3, 2));
    EXPECT_EQ(r.layout().at('D', 3, 1, 1), cplx(3, 1));
    EXPECT_EQ(r.layout().at('D', 5, 1, 1), cplx{});
    EXPECT_EQ(r.layout().header().a[0][0], 1.0);
    EXPECT_EQ(r.layout().header().b[0][0], 2.0);
    // A file with more waves than the arrays' bound is refused naming it.
    PlsFiles tight(DpsLayout::polarizability(waves(2, 2), pls));
    tight.call(26, ' ', ' ', 'A');
    const auto run = engine::testing::run_until_stop([&] { tight.call(26, 'R', 'D'); });
    EXPECT_EQ(run.message, "<PLSFILES>: NPLW0>NPLWMEM");
    EXPECT_NE(run.printed.find(pls[26].string()), std::string::npos) << run.printed;
}

}  // namespace
}  // namespace lrt_chi
