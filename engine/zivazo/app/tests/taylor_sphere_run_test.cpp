// The Taylor sphere of the pseudo-LMTO sums is counted in the cell's own
// zone radii: where its cut-off energy lies below the largest Ecut of the
// envelopes' table the set-up warns, naming bzm and the value that holds
// them; at that value it is silent.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

TEST(TaylorSphere, ACutOffBelowTheEnvelopesIsWarnedNamingBzm) {
    struct Case {
        std::string bzm;  // INIFILE line in section ffts, empty: the preset
        std::string said;  // empty: no warning
    };
    const std::vector<Case> cases = {
        {"", "Warning from <MAKETEI>:\nThe Taylor cut-off energy 21.2 Ry lies below the largest Ecut 27.1 Ry of the "
             "envelopes' table,\nso the plane-wave sums stop short of the envelopes (INIFILE bzm = 5.0). bzm = 5.7 holds them.\n"},
        {"bzm = 4", "(INIFILE bzm = 4.0). bzm = 5.7 holds them."},
        {"bzm = 5.7", ""},
        {"bzm = 10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bzm);
        Folder run("taylor");
        Edits edits{{"lift = SCF", "lift = Struc"}};
        if (!c.bzm.empty()) edits.push_back({"<section=ffts>", "<section=ffts>\n" + c.bzm});
        copy_example(run, "cu", edits);
        EngineRun child(run, "cu", "cu.ctr");
        EXPECT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        if (c.said.empty())
            EXPECT_EQ(out.find("Warning from <MAKETEI>"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
}

}  // namespace
