// The order of the magnon band pass's steps by start mode.

#include "lrt_loop/magnon_band_pass.h"

#include "pass_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lrt_chi {
namespace {

using lrt_kernel::pass_trace::str;

// Every step notes its name and arguments.
MagnonPassSteps tracing(std::vector<std::string>& t) {
    MagnonPassSteps s = lrt_kernel::pass_trace::tracing_steps<MagnonPassSteps>(t, {"getcoef", "dpv", "drobnd"});
    const lrt_kernel::pass_trace::TraceHooks h{t};
    // The five values noted are MY, IPTB, J, K and the panel; the sums over a k-point below note
    // only J, K and the panel, since they run once for all pairs.
    s.dos_change = h.p5("deltos");
    s.kpoint_sums = h.p3("delbnd_k");
    return s;
}

// The pass written out as the magnon DelBnd step orders it: two
// perturbations, two panels of 2 and 1 points, a reduced mesh of two
// points with the entry (K, J) = (2, 1) below zero.
std::vector<std::string> expected(int mode, const std::vector<std::pair<int, int>>& active, int flag) {
    // Must agree with nkpan in the test's shape, as the loops below take their J range from it.
    const std::vector<int> nk{2, 1};
    // Mode 5 drops the clear, deltos, drobnd and delete steps; the potentials, kernel and bloch
    // steps stay.
    const bool eei = mode == 5;
    std::vector<std::string> t;
    if (!eei)
        for (auto [my, p] : active) t.push_back("clear" + str({my, p}));
    t.push_back("allocate");
    for (int ipan = 1; ipan <= 2; ++ipan) {
        t.push_back("panel" + str({ipan}));
        for (auto [my, p] : active) {
            t.push_back("potentials" + str({my, p}));
            t.push_back("setup" + str({my, p, ipan}));
        }
        // J runs fastest. Panel 1 visits (K, J) = (1, 1), (1, 2), (2, 2); panel 2 has J = 1 only,
        // so (2, 1) drops out and just (1, 1) is left.
        for (int K = 1; K <= 2; ++K)
            for (int J = 1; J <= nk[static_cast<std::size_t>(ipan - 1)]; ++J) {
                // With no active pair even getcoef and delbnd_k are left out, while the panels are
                // still opened and closed.
                if ((K == 2 && J == 1) || active.empty()) continue;
                t.push_back("getcoef" + str({J, K, ipan}));
                for (auto [my, p] : active) {
                    t.push_back("dpv" + str({my, p}));
                    t.push_back("kernel" + str({my, p, J, K, ipan}));
                    if (!eei) t.push_back("deltos" + str({my, p, J, K, ipan}));
                }
                t.push_back("delbnd_k" + str({J, K, ipan}));
            }
        // All pairs finish drobnd and delete before the first bloch step, so the two loops can't
        // be merged without changing the order.
        if (!eei)
            for (auto [my, p] : active) {
                t.push_back("drobnd" + str({my, p, ipan}));
                t.push_back("delete" + str({my, p, ipan}));
            }
        for (auto [my, p] : active) t.push_back("bloch" + str({my, p, ipan}));
        t.push_back("close" + str({ipan}));
    }
    t.push_back("symmetrise");
    t.push_back("free");
    // Flags 1 and 2 both keep the constants; 0 deletes them.
    t.push_back(flag > 0 ? "keep constants" : "delete constants");
    return t;
}

TEST(MagnonBandPass, StepsByStartMode) {
    // Active: (2, 1), (-1, 2), (1, 2) in the pass's order (IPTB outer, MY inner).
    auto some = [](int my, int iptb) { return (iptb == 1 && my == 2) || (iptb == 2 && (my == -1 || my == 1)) ? 1 : 0; };
    // Gives -1 where the lambda above gives 0 for an inactive pair, so both zero and negative
    // values must count as inactive.
    auto none = [](int, int) { return -1; };
    const std::vector<std::pair<int, int>> act{{2, 1}, {-1, 2}, {1, 2}};
    const struct {
        const char* name;
        int mode;
        std::function<int(int, int)> activity;
        std::vector<std::pair<int, int>> active;
        int flag;
    } cases[] = {
        {"fstart", 1, some, act, 0},
        {"rstart, structure constants kept", 2, some, act, 1},
        {"eeimat", 5, some, act, 2},
        {"nothing active", 1, none, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> trace;
        MagnonPassShape shape;
        shape.mode = c.mode;
        shape.nptb = 2;
        shape.activity = c.activity;
        shape.nkpan = {2, 1};
        shape.nreduced = 2;
        // Arguments come as (K, J), the reverse of the J, K order in the trace. Only a negative
        // entry skips the point; 0 is still visited.
        shape.reduction = [](int k, int j) { return k == 2 && j == 1 ? -1 : 0; };
        shape.constants_flag = c.flag;
        MAG_DELBND(shape, tracing(trace));
        EXPECT_EQ(trace, expected(c.mode, c.active, c.flag)) << c.name;
    }
}

}  // namespace
}  // namespace lrt_chi
