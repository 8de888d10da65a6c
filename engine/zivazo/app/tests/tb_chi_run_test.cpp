// The susceptibility task on tight-binding bands through a whole engine
// run: the chain of examples/tb-chain-chi, whose bare static
// susceptibility has a closed form (checked against a direct sum on 2e6
// points by engine/zivazo/tasks/chiq/tests/reference/chain_chi.py).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using namespace zivazo_testing;

struct QValue {
    double qx, qy, qz, rehi, sum;
};

// Section REHI of the written HIQFILE: per q-mesh point its q line and the
// one record (one band, one spin: the value and its sum).
std::vector<QValue> real_part(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.find("<SECTION=REHI>") == std::string::npos) {
    }
    std::getline(in, line);  // the frequency
    std::vector<QValue> out;
    for (std::string q, r; std::getline(in, q) && q.find("<SECTION") == std::string::npos && std::getline(in, r);) {
        QValue v{};
        std::istringstream(q) >> v.qx >> v.qy >> v.qz;
        std::istringstream(r) >> v.rehi >> v.sum;
        out.push_back(v);
    }
    return out;
}

// Per spin, t = 0.25 Ry, k_F = 0.35 pi / a, q in 1/a.
double closed_form(double q) {
    const double t = 0.25, kf = 0.35 * std::numbers::pi;
    if (q == 0.0) return 1.0 / (2.0 * std::numbers::pi * t * std::sin(kf));
    return std::log(std::abs(std::tan((q / 2 + kf) / 2) / std::tan((q / 2 - kf) / 2))) / (4.0 * std::numbers::pi * t * std::sin(q / 2));
}

TEST(TightBindingSusceptibility, ChainFollowsTheClosedForm) {
    Folder run("tbchi_chain");
    copy_example_files(run, "tb-chain-chi", {"chain.ini", "chain.str", "chain.hop", "chain.hiq", "chain.pnt", "chain.ctr"});
    EngineRun zivazo(run, "chain", "chain.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    EXPECT_NE(zivazo.out().find(" No SCF loop"), std::string::npos) << zivazo.out();
    const std::string hiq = read_file(run.path("chain.hiq"));
    EXPECT_EQ(hiq.rfind(" <FILE=HIQFILE,INPUT=MODERN>\n", 0), 0u) << hiq;
    EXPECT_NE(hiq.find("\n nDiv(:)=3030    1    1       ! Tetrahedron mesh"), std::string::npos) << hiq;
    for (const char* s : {"<SECTION=IMHI>", "<SECTION=HI-L>  ! Im[hi_lm(q,w)] DATA:      s(e) ", "<SECTION=IMTR>"})
        EXPECT_NE(hiq.find(s), std::string::npos) << s;
    for (const std::string& name : run.entries()) EXPECT_EQ(name.find(".wgt"), std::string::npos) << name;

    const auto v = real_part(hiq);
    // 31 x 2 x 2 points of the q-mesh, both ends of each direction.
    ASSERT_EQ(v.size(), 31u * 4u) << hiq;
    double peak = 0.0, at = -1.0;
    for (std::size_t i = 0; i <= 30; ++i) {
        const QValue& p = v[i];
        ASSERT_NEAR(p.qx, i / 30.0, 1e-5);
        const double q = 2.0 * std::numbers::pi * std::fmod(p.qx, 1.0);
        // Both spins of the band, with the weights' sign; five digits in
        // the file.  At q = 0 the tetrahedra give the density of states of
        // the cell that holds k_F (first order in the step).
        const double chi = -p.rehi / 2.0, ref = closed_form(q);
        EXPECT_NEAR(chi, ref, (q == 0.0 ? 1e-3 : 1e-4) * ref) << "q = " << p.qx;
        EXPECT_EQ(p.sum, p.rehi);
        if (chi > peak) peak = chi, at = p.qx;
        // The points across b and c repeat the line.
        for (std::size_t c = 1; c < 4; ++c) EXPECT_EQ(v[i + 31 * c].rehi, p.rehi) << i;
    }
    // The log peak at 2 k_F = 0.35 (2 pi / a) falls on its nearer neighbour.
    EXPECT_NEAR(at, 10.0 / 30.0, 1e-5);
}

// A weights mesh that refines the band mesh along the chain only (the
// other directions keep one cell): the fine tetrahedra cross the faces of
// the band mesh's, and the sums still take the whole zone.
TEST(TightBindingSusceptibility, UnevenlyRefinedMeshesTakeTheWholeZone) {
    Folder run("tbchi_uneven");
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-chain-chi";
    copy_example_files(run, "tb-chain-chi", {"chain.ini", "chain.str", "chain.hop", "chain.pnt", "chain.ctr"});
    run.write("chain.hiq", edited(read_file(example / "chain.hiq"), {{"ndiv(:) = 3030 1 1", "ndiv(:) = 1530 1 1"},
                                                                      {"ndiw(:) = 3030 1 1", "ndiw(:) = 3060 1 1"}}));
    EngineRun zivazo(run, "chain", "chain.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const auto v = real_part(read_file(run.path("chain.hiq")));
    ASSERT_EQ(v.size(), 31u * 4u);
    for (std::size_t i = 1; i <= 30; ++i) {
        const double q = 2.0 * std::numbers::pi * std::fmod(v[i].qx, 1.0);
        if (std::abs(q - 0.7 * std::numbers::pi) < 0.3) continue;  // the log peak at 2 k_F
        EXPECT_NEAR(-v[i].rehi / 2.0, closed_form(q), 1e-3 * closed_form(q)) << "q = " << v[i].qx;
    }
}

}  // namespace

// The task under the real-axis DMFT scheme without interaction (Hubbard-I
// with f0 = 0): its chemical potential and Fermi-surface norms come from
// the lattice Green function of the DMFT step, the band step's own, so at
// the lda task's level (kfrm = keep) HIQFILE is the lda run's, within the
// last of its five digits.  The chain on 300 points, at a temperature both
// runs share.
TEST(TightBindingSusceptibility, UnderTheRealAxisSchemeWithoutInteractionTheFileIsTheLdaOne) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-chain-chi";
    auto run_chain = [&](const std::string& tag, const std::string& hub) {
        auto run = std::make_unique<Folder>("tbchi_" + tag);
        copy_example_files(*run, "tb-chain-chi", {"chain.str", "chain.hop"});
        run->write("chain.ini", edited(read_file(example / "chain.ini"), {{"ndiv(:) = 3030 1 1", "ndiv(:) = 300 1 1"},
                                                                          {"temp = 0.0", "temp = 0.002"}}));
        run->write("chain.hiq", edited(read_file(example / "chain.hiq"), {{"ndiv(:) = 3030 1 1", "ndiv(:) = 300 1 1"},
                                                                          {"ndiw(:) = 3030 1 1", "ndiw(:) = 300 1 1"}}));
        run->write("chain.pnt", read_file(example / "chain.pnt"));
        run->write("chain.ctr", std::string("chain\nini+str+hop+pnt") + (hub.empty() ? "" : "+hub") + "\nhiq\n");
        if (!hub.empty()) run->write("chain.hub", hub);
        EngineRun zivazo(*run, "chain", "chain.ctr");
        EXPECT_EQ(zivazo.wait(), 0) << zivazo.out();
        if (!hub.empty()) {
            EXPECT_NE(zivazo.out().find(" Dmft Iteration   1"), std::string::npos) << zivazo.out();
        }
        return std::pair{real_part(read_file(run->path("chain.hiq"))), last_number_after(zivazo.out(), " EF,TOS,DOS==")};
    };
    const auto [lda, level] = run_chain("lda", "");
    ASSERT_EQ(lda.size(), 31u * 4u);
    std::ostringstream chem;
    chem.precision(17);
    chem << level;
    const auto [dmft, unused] =
        run_chain("rea", "<FILE=HUBFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = rea-dmft\n ncrl = 1\n<SECTION=MESH>\n"
                         " temp = 0.002\n chem = " + chem.str() + "\n kfrm = keep\n<SECTION=ITER>\n ndit = 1\n"
                         "<SECTION=CORR>\n cstate = X@1::1s\n solver = sunhub1\n f0 = 0.0\n implev = sunlev\n"
                         " sigmai = sunnimp\n");
    ASSERT_EQ(dmft.size(), lda.size());
    double largest = 0.0;
    for (const QValue& v : lda) largest = std::max(largest, std::abs(v.rehi));
    EXPECT_GT(largest, 0.1);
    for (std::size_t i = 0; i < lda.size(); ++i) {
        EXPECT_NEAR(dmft[i].rehi, lda[i].rehi, 2e-5 * largest) << i;
        EXPECT_NEAR(dmft[i].sum, lda[i].sum, 2e-5 * largest) << i;
    }
}
