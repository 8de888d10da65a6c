#include "flex/chi_ftbchi.h"

#include "flex/ftb_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace flex {
namespace {

// A run of two classes and two irreducible points whose pairs are (1, 2)
// and (2, 1) only, on a mesh of two frequencies; every call leaves its mark.
FtbchiRun traced(int task, int iqmin, int iqmax, std::string& trace) {
    FtbchiRun r;
    r.task_code = task;
    r.iqmin = iqmin;
    r.iqmax = iqmax;
    r.nomgchi = 1;
    r.nkirr = 2;
    auto mark = [&trace](const std::string& s) { trace += (trace.empty() ? "" : " ") + s; };
    r.frame = [mark](const std::function<void()>& step) {
        mark("(");
        step();
        mark(")");
    };
    r.allocate = [mark](char m) { mark(std::string(1, m)); };
    r.prepare_run = [mark] { mark("S"); };
    r.prepare = [mark](int iq) {
        mark("q" + std::to_string(iq));
        return 2;
    };
    r.pairs = [](int k, int j) { return k != j; };
    r.weights = [mark](int, int n) { mark("w" + std::to_string(n)); };
    r.pair = [mark](int j, int k, int, int) { mark(std::to_string(j) + std::to_string(k)); };
    r.average = [mark](int, int n) { mark("m" + std::to_string(n)); };
    r.close_weights = [mark] { mark("x"); };
    r.write = [mark](int iq) { mark("W" + std::to_string(iq)); };
    return r;
}

// The order of the step's work: per q-point the mesh, per frequency the
// weights, the pairs of the table, the average and the weights file gone,
// then the q-point's files; the rest of the run's tasks do nothing at all.
TEST(ChiFtbchi, OrderOfTheStepByTaskAndQRange) {
    struct Case {
        int task, iqmin, iqmax;
        const char* trace;
    };
    const Case cases[] = {
        {1, 1, 1, "( A S q1 w0 21 12 m0 x w1 21 12 m1 x W1 D )"},
        {1, 2, 3, "( A S q2 w0 21 12 m0 x w1 21 12 m1 x W2 q3 w0 21 12 m0 x w1 21 12 m1 x W3 D )"},
        {1, 3, 2, "( A S D )"},
        {4, 1, 1, ""},
        {2, 1, 1, ""},
        {0, 1, 1, ""},
    };
    for (const Case& c : cases) {
        std::string trace;
        CHI_FTBCHI(traced(c.task, c.iqmin, c.iqmax, trace));
        EXPECT_EQ(trace, c.trace) << "task " << c.task << " q " << c.iqmin << ".." << c.iqmax;
    }
}

// In the pass's frame the sums see the joined-set window at the searched
// level (the flat band of count mu + 1 puts 1.5 electrons at 0.5), and the
// lattice window is back afterwards.
TEST(ChiFtbchi, SumsRunInsideTheFrame) {
    double chem = 0.0;
    BandWindow lattice{1, 10, 10};
    FtbFrame f;
    f.electrons = 1.5;
    f.count = [](double mu, int) { return tetrahedra::TrialCount{mu + 1.0, 1.0}; };
    f.lattice_velocities = [](double) {};
    f.dmft_velocities = [](double) {};
    f.joined_window = [](double) { return BandWindow{2, 4, 3}; };
    std::string trace;
    FtbchiRun r = traced(1, 1, 1, trace);
    double chem_in_sums = -1.0;
    BandWindow in_sums;
    r.frame = [&](const std::function<void()>& step) { run_in_ftb_frame(f, "CHI_FTBCHI", chem, lattice, step); };
    r.pair = [&](int, int, int, int) {
        chem_in_sums = chem;
        in_sums = lattice;
    };
    CHI_FTBCHI(r);
    EXPECT_NEAR(chem_in_sums, 0.5, 1e-9);
    EXPECT_EQ(in_sums.first, 2);
    EXPECT_EQ(in_sums.count, 3);
    EXPECT_EQ(lattice.first, 1);
    EXPECT_EQ(lattice.last, 10);
    EXPECT_EQ(lattice.count, 10);
}

}  // namespace
}  // namespace flex
