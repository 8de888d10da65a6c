// The interaction sums of one k-point against the Fermi-surface double sum
// written out with band and spin labels: for every pair of components,
// sum over the window pairs of the weight times G_my(k+q band, k band) times
// (-1)^my' conj(G_{-my'}) -- the charge component paired with itself --
// with G = dV - e_k dO, two spins (window index spin fastest, window not
// starting at band 1) and two perturbations.  Only plane 3 of the
// Fermi-surface matrix and planes 1..3 of the velocity matrix change; the
// pair's weight record is read by its number; other tasks and panels do
// nothing and read nothing.

#include "lrt_kernel/interaction_sums.h"

#include "lrt_chi/wgtfile.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace lrt_kernel {
namespace {

struct Fixture {
    std::mt19937 gen{108};
    double uni() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
    std::map<std::tuple<int, int, int, int>, cplx> dv, dov;  // (j2, j1, my, iptb)
    std::vector<double> e;                                   // by J
    std::vector<double> record;
    lrt_chi::WeightRecordLayout layout{4, 1};
    std::vector<std::int64_t> read;
    InteractionSumsInput in;

    Fixture() {
        // Bands 1..3, window 2..3, two spins: J = 1..6, window states 1..4.
        for (int j2 = 1; j2 <= 6; ++j2)
            for (int j1 = 1; j1 <= 6; ++j1)
                for (int my = -1; my <= 2; ++my)
                    for (int p = 1; p <= 2; ++p) {
                        dv[{j2, j1, my, p}] = {uni(), uni()};
                        dov[{j2, j1, my, p}] = {uni(), uni()};
                    }
        for (int j = 1; j <= 6; ++j) e.push_back(uni());
        record.resize(static_cast<std::size_t>(layout.reals));
        for (auto& x : record) x = uni();
        in.runtask_state = 5;
        in.ipan = 1;
        in.ik = 3;
        in.iw = 2;
        in.nkpt = 5;
        in.nspin = 2;
        in.nb_empty = 2;
        in.nb_filled = 3;
        in.natef = 2;
        in.lwav = 1;
        in.nptb = 2;
        in.dvmat = [this](int j2, int j1, int my, int p) { return dv.at({j2, j1, my, p}); };
        in.dovmat = [this](int j2, int j1, int my, int p) { return dov.at({j2, j1, my, p}); };
        in.enr = [this](int j) { return e[static_cast<std::size_t>(j - 1)]; };
        in.read_record = [this](std::int64_t n, std::span<double> v) {
            read.push_back(n);
            ASSERT_EQ(v.size(), record.size());
            std::copy(record.begin(), record.end(), v.begin());
        };
    }
};

TEST(InteractionSums, FermiSurfaceDoubleSumWithTheComponentPartners) {
    Fixture f;
    InteractionMatrices m(3);
    for (auto& v : m.fs) v = 0.5;
    for (auto& v : m.vel) v = -0.25;
    const auto start = m;
    MAG_EEIKPT(f.in, m);
    EXPECT_EQ(f.read, (std::vector<std::int64_t>{(2 - 1) * 5 + 3 + 1}));
    auto G = [&](int b2, int s2, int b1, int s1, int my, int p) {
        const int j2 = (b2 - 1) * 2 + s2, j1 = (b1 - 1) * 2 + s1;
        return f.dv.at({j2, j1, my, p}) - f.e[static_cast<std::size_t>(j1 - 1)] * f.dov.at({j2, j1, my, p});
    };
    const int partner[4] = {1, 0, -1, 2};  // of my' = -1, 0, 1, 2
    const double sign[4] = {-1.0, 1.0, -1.0, 1.0};
    for (int my = -1; my <= 2; ++my)
        for (int p = 1; p <= 2; ++p)
            for (int myp = -1; myp <= 2; ++myp)
                for (int pp = 1; pp <= 2; ++pp) {
                    cplx fs, vel[3];
                    for (int b1 = 2; b1 <= 3; ++b1)
                        for (int s1 = 1; s1 <= 2; ++s1)
                            for (int b2 = 2; b2 <= 3; ++b2)
                                for (int s2 = 1; s2 <= 2; ++s2) {
                                    const int i1 = (b1 - 2) * 2 + s1, i2 = (b2 - 2) * 2 + s2;
                                    const cplx t = sign[myp + 1] * G(b2, s2, b1, s1, my, p) *
                                                   std::conj(G(b2, s2, b1, s1, partner[myp + 1], pp));
                                    fs += f.record[static_cast<std::size_t>(f.layout.s(i1, i2))] * t;
                                    for (int k = 1; k <= 3; ++k)
                                        vel[k - 1] += (f.record[static_cast<std::size_t>(f.layout.v(i1, i2, k, 1, 1))] +
                                                       f.record[static_cast<std::size_t>(f.layout.v(i1, i2, k, 2, 2))] +
                                                       f.record[static_cast<std::size_t>(f.layout.v(i1, i2, k, 3, 3))]) * t;
                                }
                    for (int plane = 1; plane <= 4; ++plane) {
                        const auto k = m.index(my, p, myp, pp, plane);
                        const cplx dfs = plane == 3 ? fs : cplx(), dvel = plane <= 3 ? vel[plane - 1] : cplx();
                        EXPECT_NEAR(std::abs(m.fs[k] - (start.fs[k] + dfs)), 0.0, 1e-12);
                        EXPECT_NEAR(std::abs(m.vel[k] - (start.vel[k] + dvel)), 0.0, 1e-12);
                    }
                }
    // The third perturbation slot is not computed: untouched.
    for (int plane = 1; plane <= 4; ++plane)
        EXPECT_EQ(m.fs[m.index(0, 3, 0, 1, plane)], start.fs[m.index(0, 3, 0, 1, plane)]);
}

TEST(InteractionSums, OtherTasksPanelsAndEmptyWindows) {
    struct Row {
        int task, ipan, nb_filled, nptb;
        bool reads;
    };
    for (const Row r : {Row{1, 1, 3, 2, false}, {5, 2, 3, 2, false}, {5, 1, 1, 2, true}, {5, 1, 3, 0, true}}) {
        Fixture f;
        f.in.runtask_state = r.task;
        f.in.ipan = r.ipan;
        f.in.nb_filled = r.nb_filled;
        f.in.nptb = r.nptb;
        InteractionMatrices m(2);
        MAG_EEIKPT(f.in, m);
        EXPECT_EQ(f.read.size(), r.reads ? 1u : 0u) << r.task << " " << r.ipan;
        for (const auto& v : m.fs) ASSERT_EQ(v, cplx());
        for (const auto& v : m.vel) ASSERT_EQ(v, cplx());
    }
}

}  // namespace
}  // namespace lrt_kernel
