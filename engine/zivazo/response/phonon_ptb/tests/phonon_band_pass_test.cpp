// The order of the phonon band pass's steps by run mode.

#include "phonon_ptb/phonon_band_pass.h"

#include "pass_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phonon_ptb {
namespace {

using lrt_kernel::pass_trace::str;

// Every step notes its name and arguments.
PhononPassSteps tracing(std::vector<std::string>& t) {
    // The names and argument orders recorded here must match the strings that expected() builds,
    // since the two traces are compared as text. The hooks hold a reference to t, so the trace has
    // to outlive the steps.
    PhononPassSteps s = lrt_kernel::pass_trace::tracing_steps<PhononPassSteps>(t, {"coefficients", "interstitial", "accumulate"});
    const lrt_kernel::pass_trace::TraceHooks h{t};
    s.dos_change = h.p5("dos");
    s.dynamical_terms = h.p5("dynk");
    s.band_sums = h.p3("dynbnd");
    s.coupling_sums = h.p3("epibnd");
    s.taylor_setup = [&t](int mu, int a, int p) { t.push_back("tsetup" + str({mu, a, p})); };
    s.taylor_kpoint = h.p5("tk");
    s.taylor_terms = [&t](int mu, int a, int p) { t.push_back("tdyn" + str({mu, a, p})); };
    s.taylor_close = [&t](int p) { t.push_back("tclose" + str({p})); };
    return s;
}

// The pass written out step by step: two atoms, two panels of 2 and 1
// k-points, a star of two members with (s, j) = (2, 1) skipped.
std::vector<std::string> expected(int mode, const std::vector<std::pair<int, int>>& selected, int flag, bool taylor) {
    // These panel sizes repeat shape.nkpan of the test below, and the two must be changed
    // together.
    const std::vector<int> nk{2, 1};
    const bool epi = mode == 5, dyn = mode == 4;
    std::vector<std::string> t;
    // A mode 5 run has no clear, dos, accumulate or delete steps; it adds its own band sums
    // instead.
    if (!epi)
        for (auto [mu, a] : selected) t.push_back("clear" + str({mu, a}));
    t.push_back("allocate");
    for (int p = 1; p <= 2; ++p) {
        t.push_back("panel" + str({p}));
        for (auto [mu, a] : selected) {
            t.push_back("potentials" + str({mu, a}));
            t.push_back("setup" + str({mu, a, p}));
        }
        for (int s = 1; s <= 2; ++s)
            for (int j = 1; j <= nk[static_cast<std::size_t>(p - 1)]; ++j) {
                // The skip depends on s and j but not on the panel. Panel 1 therefore visits (s,
                // j) = (1, 1), (1, 2), (2, 2), and panel 2, with one k-point, only (1, 1).
                if ((s == 2 && j == 1) || selected.empty()) continue;
                // The coefficients are made once per k-point and star member, ahead of the loop
                // over components that share them.
                t.push_back("coefficients" + str({j, s, p}));
                for (auto [mu, a] : selected) {
                    t.push_back("interstitial" + str({mu, a}));
                    t.push_back("kernel" + str({mu, a, j, s, p}));
                    if (!epi) t.push_back("dos" + str({mu, a, j, s, p}));
                    if (dyn) t.push_back("dynk" + str({mu, a, j, s, p}));
                }
                // The band sums come once per k-point, after the kernels of all selected
                // components, not inside the component loop.
                if (dyn) t.push_back("dynbnd" + str({j, s, p}));
                if (epi) t.push_back("epibnd" + str({j, s, p}));
            }
        if (!epi)
            for (auto [mu, a] : selected) {
                t.push_back("accumulate" + str({mu, a, p}));
                t.push_back("delete" + str({mu, a, p}));
            }
        // The Taylor second pass: only dynmat, and only with something to delete after it.
        // An atom's components share each k-point.
        if (dyn && taylor && !selected.empty()) {
            // For the three-component case atom 1 has mus -1 and +1: both are set up first, then
            // each visited k-point serves both in turn, then both get their tdyn step. Only then
            // does atom 2 start. An atom without a selected component leaves mus empty and adds
            // nothing to the trace.
            for (int atom = 1; atom <= 2; ++atom) {
                std::vector<int> mus;
                for (auto [mu, a] : selected)
                    if (a == atom) mus.push_back(mu);
                for (int mu : mus) t.push_back("tsetup" + str({mu, atom, p}));
                for (int s = 1; s <= 2; ++s)
                    for (int j = 1; j <= nk[static_cast<std::size_t>(p - 1)]; ++j)
                        if (!(s == 2 && j == 1))
                            for (int mu : mus) t.push_back("tk" + str({mu, atom, j, s, p}));
                for (int mu : mus) t.push_back("tdyn" + str({mu, atom, p}));
            }
            // The second pass is closed once per panel, after both atoms and before the bloch
            // steps.
            t.push_back("tclose" + str({p}));
        }
        for (auto [mu, a] : selected) t.push_back("bloch" + str({mu, a, p}));
        t.push_back("close" + str({p}));
    }
    // These closing steps run once after the last panel, even when nothing is selected.
    t.push_back("symmetrise");
    t.push_back("free");
    t.push_back(flag > 0 ? "keep constants" : "delete constants");
    return t;
}

TEST(PhononBandPass, StepsByRunMode) {
    // The entry for component mu of atom a is (mu + 1) + 3 (a - 1), so index 2 is (+1, 1) and
    // index 3 is (-1, 2). The value 2 there checks that an entry above 1 selects a component just
    // as 1 does.
    const std::vector<int> two{0, 0, 1, 2, 0, 0}, none(6, 0);  // (+1, 1) and (-1, 2)
    const std::vector<int> three{1, 0, 1, 0, 1, 0};              // (-1, 1), (+1, 1) and (0, 2)
    const std::vector<std::pair<int, int>> sel{{1, 1}, {-1, 2}}, sel3{{-1, 1}, {1, 1}, {0, 2}};
    const struct {
        const char* name;
        int mode;
        const std::vector<int>* task;
        // This list has to name the positive entries of task in index order, atom by atom with mu
        // rising, because the expected trace follows it literally.
        std::vector<std::pair<int, int>> selected;
        int flag;
        bool taylor = false;
    } cases[] = {
        {"fstart", 1, &two, sel, 1},
        {"update", 3, &two, sel, 2},
        {"dynmat", 4, &two, sel, 1},
        {"epimat", 5, &two, sel, 1},
        // Nothing selected: the k-steps have nothing to work on and are skipped.
        {"dynmat, nothing selected", 4, &none, {}, 1},
        {"constants not kept", 1, &two, sel, 0},
        // The Taylor key adds the second pass to dynmat runs alone.
        {"dynmat, Taylor key on", 4, &two, sel, 1, true},
        {"dynmat, Taylor key on, nothing selected", 4, &none, {}, 1, true},
        {"dynmat, Taylor key on, two components of one atom", 4, &three, sel3, 1, true},
        {"fstart, Taylor key on", 1, &two, sel, 1, true},
        {"epimat, Taylor key on", 5, &two, sel, 1, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> trace;
        PhononPassShape shape;
        shape.LRTMODE = c.mode;
        shape.natom = 2;
        shape.TASK = *c.task;
        shape.nkpan = {2, 1};
        shape.NSTARQ = 2;
        // A negative value drops the star member at that k-point, while 0 still counts as a valid
        // choice and is visited.
        shape.KQSEL = [](int s, int j) { return s == 2 && j == 1 ? -1 : 0; };
        shape.constants_flag = c.flag;
        shape.taylor = c.taylor;
        PHN_DELBND(shape, tracing(trace));
        // The whole trace is compared, so a missing, extra or misplaced step fails. The case name
        // tells which run it was, and the remaining cases still run.
        EXPECT_EQ(trace, expected(c.mode, c.selected, c.flag, c.taylor)) << c.name;
    }
}

}  // namespace
}  // namespace phonon_ptb
