// LMTBND_LPROJ on small band files written here: which record a band state
// is read from, and the l-resolved sums against values worked out by hand.

#include "numerics/band_projections.h"

#include "engine/testing/run_until_stop.h"
#include "engine/testing/unique_temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace devuzu6 {
namespace {

class OlderBandProjection : public ::testing::Test {
protected:
    std::filesystem::path dir = engine::testing::unique_temp_path("devuzu6-lproj");
    BandProjectionSetup s;
    std::vector<cplx> t1, t2, t3, t4;

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // One sort of lmaxb = lmaxt = 1 with `natom` atoms, nk tail energies,
    // all flags set, the tables constant per kind.
    void one_sort(int natom, int nk, cplx a1, cplx a2, cplx a3, cplx a4) {
        s.sort_of_atom.assign(static_cast<std::size_t>(natom), 1);
        s.lmaxb = {1};
        s.lmaxt = {1};
        s.lmax_w = 1;
        s.nk1 = s.nk = nk;
        const std::size_t n = static_cast<std::size_t>(nk * nk * 2 * s.nspin);
        t1.assign(n, a1);
        t2.assign(n, a2);
        t3.assign(n, a3);
        t4.assign(n, a4);
        s.t1 = t1;
        s.t2 = t2;
        s.t3 = t3;
        s.t4 = t4;
        s.basis.assign(static_cast<std::size_t>(2 * nk), 1);
    }
    // `count` records; record n holds fill(n, i) at value i.
    template <class Fill>
    std::filesystem::path file(const std::string& name, int count, Fill fill) {
        const auto p = dir / name;
        std::ofstream out(p, std::ios::binary);
        const long per = band_record_values(s);
        for (int n = 1; n <= count; ++n)
            for (long i = 0; i < per; ++i) {
                const cplx v = fill(n, i);
                out.write(reinterpret_cast<const char*>(&v), sizeof v);
            }
        return p;
    }
    cplx w_at(const std::vector<cplx>& w, int l, int k, int k2) const {
        const auto lw = static_cast<std::size_t>(s.lmax_w + 1), ns = static_cast<std::size_t>(s.nsort());
        return w[static_cast<std::size_t>(l) +
                 lw * ns * (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(s.nk1) * static_cast<std::size_t>(k2 - 1))];
    }
};

// Every record holds its own number as X(1) = Y(1); with T1 = 1 and the
// others 0 the l = 0 result is (record number)^2, so it names the record.
TEST_F(OlderBandProjection, EachBandStateIsReadFromItsRecord) {
    struct Case {
        int norbs, nspin, selector, p, q, r, kpt;
        long record;  // of the single tail energy
    };
    // below: ((norbs-1) nspin (b-1) + q-1) nb + p-1) nk + 1 with nb = 3, nk = 1
    // kept: (((norbs-1)(b-1) + (kpt-1) norbs) nspin M + p-first + (q-1) M) nk1 + 1,
    //       M = nb1 - first + 1 = 5 - 3 + 1 = 3
    const std::vector<Case> cases = {
        {1, 1, 0, 1, 1, 1, 1, 1},  {1, 2, 0, 2, 2, 1, 1, 5},  {1, 2, 0, 3, 1, 2, 1, 3},  // r has no effect
        {2, 2, 0, 2, 1, 2, 1, 8},  {2, 2, 0, 1, 2, 2, 1, 10}, {1, 2, 1, 3, 1, 1, 1, 1},
        {1, 2, 1, 4, 2, 1, 3, 17}, {2, 2, 1, 5, 2, 2, 2, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("norbs " + std::to_string(c.norbs) + " selector " + std::to_string(c.selector) + " p " +
                     std::to_string(c.p) + " q " + std::to_string(c.q));
        s = {};
        s.norbs = c.norbs;
        s.nspin = c.nspin;
        s.nb = 3;
        s.nb1 = 5;
        s.first1 = 3;
        one_sort(1, 1, 1.0, 0.0, 0.0, 0.0);
        const auto numbered = [&](int n, long i) { return i == 0 || i == 8 ? cplx(n, 0.0) : cplx(0.0); };
        s.below_file = file("below.bin", 40, numbered);
        s.kept_file = file("kept.bin", 40, numbered);
        std::vector<cplx> w(2);
        LMTBND_LPROJ(w, c.p, c.q, c.r, c.kpt, s, c.selector);
        EXPECT_EQ(w[0], cplx(static_cast<double>(c.record * c.record), 0.0));
    }
}

// One atom, l = 1 of one tail energy: X = (1, i, 2), Y = (1, 1, -i) on
// m = -1..1 and T1..T4 = 2, i, 1, 3.  By hand:
//   sum conj X T4 X = 3 (1 + 1 + 4) = 18
//   sum conj Y T3 X = 1 + i + 2i = 1 + 3i
//   sum conj X T2 Y = i (1 - i - 2i) = 3 + i
//   sum conj Y T1 Y = 2 (1 + 1 + 1) = 6
// so W = 18 - (1 + 3i) - (3 + i) + 6 = 20 - 4i, and with no basis flags only
// the Y-Y term, 6, is left.  Two equal atoms give the same average.
TEST_F(OlderBandProjection, SumsOverMAndAtomsWithTheBasisFlags) {
    const cplx i(0.0, 1.0);
    for (const int natom : {1, 2}) {
        for (const bool in_basis : {true, false}) {
            SCOPED_TRACE(std::to_string(natom) + " atoms, flags " + (in_basis ? "set" : "clear"));
            s = {};
            s.nb = 1;
            one_sort(natom, 1, 2.0, i, 1.0, 3.0);
            if (!in_basis) s.basis.assign(s.basis.size(), 0);
            const std::vector<cplx> x{7.0, 1.0, i, 2.0}, y{5.0, 1.0, 1.0, -i};
            const auto rec = [&](int, long v) {
                const long per_atom = 4, xs = per_atom * natom * 2;
                if (v < per_atom * natom) return x[static_cast<std::size_t>(v % per_atom)];
                if (v >= xs) return y[static_cast<std::size_t>((v - xs) % per_atom)];
                return cplx(99.0, 99.0);  // the unused second block
            };
            s.below_file = file("b.bin", 1, rec);
            std::vector<cplx> w(4, cplx(-1.0));
            LMTBND_LPROJ(w, 1, 1, 1, 1, s, 0);
            EXPECT_NEAR(std::abs(w_at(w, 1, 1, 1) - (in_basis ? cplx(20.0, -4.0) : cplx(6.0))), 0.0, 1e-13);
            // l = 0: X = 7, Y = 5: 3*49 - 35 - 35i + 2*25 or the Y-Y term alone
            EXPECT_NEAR(std::abs(w_at(w, 0, 1, 1) - (in_basis ? cplx(162.0, -35.0) : cplx(50.0))), 0.0, 1e-13);
        }
    }
}

// With T2 = T3 = 0 and Hermitian T1, T4 in the tail pair, W(k, k') is the
// conjugate of W(k', k); without tail energies nothing is read or written.
TEST_F(OlderBandProjection, HermitianTablesGiveAHermitianForm) {
    s.nb = 1;
    one_sort(1, 2, 0.0, 0.0, 0.0, 0.0);
    const cplx i(0.0, 1.0);
    for (int l = 0; l < 2; ++l) {
        const auto at = [&](int k, int k2) { return static_cast<std::size_t>(k + 2 * k2 + 4 * l); };
        t1[at(0, 0)] = 1.5; t1[at(1, 1)] = 0.5; t1[at(0, 1)] = 0.3 + 0.7 * i; t1[at(1, 0)] = 0.3 - 0.7 * i;
        t4[at(0, 0)] = 2.0; t4[at(1, 1)] = 1.0; t4[at(0, 1)] = -0.2 + 0.4 * i; t4[at(1, 0)] = -0.2 - 0.4 * i;
    }
    s.below_file = file("h.bin", 2, [](int n, long v) { return cplx(0.1 * (v + 1), 0.05 * n - 0.3 * v); });
    std::vector<cplx> w(8);
    LMTBND_LPROJ(w, 1, 1, 1, 1, s, 0);
    for (int l = 0; l < 2; ++l) {
        EXPECT_NEAR(std::abs(w_at(w, l, 1, 2) - std::conj(w_at(w, l, 2, 1))), 0.0, 1e-14) << l;
        EXPECT_NE(w_at(w, l, 1, 2), cplx(0.0));
        EXPECT_NEAR(w_at(w, l, 1, 1).imag(), 0.0, 1e-14);
    }
    s.nk = 0;
    std::vector<cplx> untouched(8, cplx(4.0, 4.0));
    s.below_file = dir / "missing.bin";
    LMTBND_LPROJ(untouched, 1, 1, 1, 1, s, 0);
    EXPECT_EQ(untouched, std::vector<cplx>(8, cplx(4.0, 4.0)));
}

TEST_F(OlderBandProjection, UnreadableRecordsAndBadFlagsStop) {
    s.nb = 2;
    one_sort(1, 1, 1.0, 0.0, 0.0, 0.0);
    s.below_file = file("short.bin", 1, [](int, long) { return cplx(1.0); });
    std::vector<cplx> w(2);
    auto r = engine::testing::run_until_stop([&] { LMTBND_LPROJ(w, 2, 1, 1, 1, s, 0); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("Record 2 of the band file " + s.below_file.string() + " cannot be read."),
              std::string::npos)
        << r.printed;
    r = engine::testing::run_until_stop([&] { LMTBND_LPROJ(w, 1, 1, 1, 1, s, 2); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("selector 2"), std::string::npos) << r.printed;
    s.lmaxb = {0};  // the flag of l = 1 is still set
    s.below_file = file("l.bin", 1, [](int, long) { return cplx(1.0); });
    r = engine::testing::run_until_stop([&] { LMTBND_LPROJ(w, 1, 1, 1, 1, s, 0); });
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.printed.find("l=1 above its lmaxb"), std::string::npos) << r.printed;
}

}  // namespace
}  // namespace devuzu6
