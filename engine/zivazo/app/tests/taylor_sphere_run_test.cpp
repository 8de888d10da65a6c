// The Taylor sphere of the pseudo-LMTO sums is counted in the cell's own
// zone radii: where its cut-off energy lies below 0.7 of the Ecut of the
// valence heads' envelopes (where the total energy moved by a quarter of a
// mRy per atom or more) the set-up warns, naming the sort and l, bzm and
// the value that holds the whole table; above it (fcc Cu, Al, MgO at their
// settings: 0.01 to 0.03 mRy) it is silent.  A phonon or magnon run is
// warned whenever the sphere leaves part of an envelope outside: off q = 0
// the response's sums take the states at k + q on other plane waves than
// their band problem, and the response parts from its own ground state.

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

TEST(TaylorSphere, APhononRunIsWarnedWheneverTheSphereLeavesAnEnvelopeOutside) {
    struct Case {
        std::string tag, ffts, said;  // said empty: no warning
    };
    const std::vector<Case> cases = {
        {"Cu at the preset (21.2 of 27.1 Ry)", "",
         "Warning from <LRT_SETUP>:\nThe Taylor sphere (INIFILE bzm = 5.0, 21.2 Ry) does not hold the envelopes "
         "(largest Ecut 27.1 Ry): off q = 0 the\n"},
        {"Cu at bzm 5.7, which it names", "bzm = 5.7", ""},
        {"Cu with keyt off", "keyt = off", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Folder run("taylor_phonon");
        Edits ini{{"ndiv(:) = 16 16 16", "ndiv(:) = 2 2 2"}};
        if (!c.ffts.empty()) ini.push_back({"keyt = on", c.ffts == "keyt = off" ? c.ffts : "keyt = on\n" + c.ffts});
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "cu-phonons";
        run.write("cu.ini", edited(read_file(example / "cu.ini"), ini));
        copy_example_files(run, "cu-phonons", {"cu.str", "cu.lrt", "cu.pnt", "fstart-g.ctr"});
        run.write("cu.ctr", "cu\nini+str+scs\ncon+scf\n");
        EngineRun ground(run, "cu", "cu.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        EXPECT_EQ(ground.out().find("Warning from <LRT_SETUP>"), std::string::npos) << "the ground state alone";
        fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        EngineRun child(run, "cu", "fstart-g.ctr");
        EXPECT_EQ(child.wait(), 0) << child.out();
        const std::string out = child.out();
        if (c.said.empty())
            EXPECT_EQ(out.find("Warning from <LRT_SETUP>"), std::string::npos) << out;
        else
            EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
}

}  // namespace
