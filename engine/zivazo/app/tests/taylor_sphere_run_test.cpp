// The Taylor sphere of the pseudo-LMTO sums is counted in the cell's own
// zone radii: where its cut-off energy lies below 0.7 of the Ecut of the
// valence heads' envelopes (where the total energy moved by a quarter of a
// mRy per atom or more) the set-up warns, naming the sort and l, bzm and
// the value that holds the whole table; above it (fcc Cu, Al, MgO at their
// settings: 0.01 to 0.03 mRy) it is silent.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// fcc copper's cell of doubled translations: 8 atoms, the k-mesh halved.
const Edits kCu8Ini = {{"natom = 1", "natom = 8"},
                       {"is(:) = 1", "is(:) = 1 1 1 1 1 1 1 1"},
                       {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"},
                       {"nfft(:) = 24 24 24", "nfft(:) = 48 48 48"}};
const Edits kCu8Str = {{"natom=1", "natom=8"},
                       {"  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n", "  0, 1, 1\n  1, 0, 1\n  1, 1, 0\n"},
                       {" <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0\n",
                        " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0\n  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0\n"
                        "  1/2, 1/2, 1\n  1/2, 1, 1/2\n  1, 1/2, 1/2\n  1, 1, 1\n"}};

TEST(TaylorSphere, ACutOffWellBelowTheEnvelopesIsWarnedNamingBzm) {
    struct Case {
        std::string tag;
        std::string example;
        std::string ffts;  // INIFILE line in section ffts, empty: the presets
        bool cu8;         // copper's 8-atom cell
        std::string said;  // empty: no warning
    };
    const std::vector<Case> cases = {
        {"Cu at the preset (0.78 of the d envelopes' Ecut)", "cu", "", false, ""},
        {"Al at the preset (1.04 of the p envelopes')", "al", "", false, ""},
        {"MgO at its bzm 10 (0.74 of O p, 0.54 of the table's largest, O d)", "mgo", "", false, ""},
        {"Cu at bzm 10", "cu", "bzm = 10", false, ""},
        {"Cu at bzm 4 (0.50)", "cu", "bzm = 4", false,
         "Warning from <MAKETEI>:\nThe Taylor cut-off energy 13.6 Ry lies below 0.7 of the Ecut 27.1 Ry of sort Cu's d "
         "envelopes (a valence d shell),\nso the plane-wave sums stop short of the envelopes (INIFILE bzm = 4.0). bzm = 5.7 "
         "holds every envelope of the table (largest Ecut 27.1 Ry).\n"},
        {"Cu with sharper envelopes (epsg 0.004: 0.49)", "cu", "epsg = 0.004", false,
         "lies below 0.7 of the Ecut 43.3 Ry of sort Cu's d envelopes"},
        {"Cu 8-atom cell at the preset (0.20)", "cu", "", true,
         "The Taylor cut-off energy 5.3 Ry lies below 0.7 of the Ecut 27.1 Ry of sort Cu's d envelopes"},
        {"Cu 8-atom cell at bzm 10 (0.78)", "cu", "bzm = 10", true, ""},
        {"Si at the preset (0.43)", "si", "", false,
         "The Taylor cut-off energy 9.4 Ry lies below 0.7 of the Ecut 22.1 Ry of sort Si's p envelopes (a valence p shell),\n"
         "so the plane-wave sums stop short of the envelopes (INIFILE bzm = 5.0). bzm = 11.1 holds every envelope of the "
         "table (largest Ecut 46.1 Ry)."},
        {"Co at the preset (0.67)", "co", "", false, "Ecut 28.1 Ry of sort Co's d envelopes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Folder run("taylor");
        Edits ini{{"lift = SCF", "lift = Struc"}};
        if (!c.ffts.empty()) ini.push_back({"<section=ffts>", "<section=ffts>\n" + c.ffts});
        if (c.cu8) ini.insert(ini.end(), kCu8Ini.begin(), kCu8Ini.end());
        copy_example(run, c.example, ini, c.cu8 ? kCu8Str : Edits{});
        EngineRun child(run, c.example, c.example + ".ctr");
        EXPECT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        if (c.said.empty())
            EXPECT_EQ(out.find("Warning from <MAKETEI>"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
}

}  // namespace
