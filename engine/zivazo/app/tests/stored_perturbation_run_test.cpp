// A phonon run on stored first-order densities (epimat on the stored
// q-points, dynmat at its own) reads each perturbation's DROFILE and
// DPSFILE under its name.  The headers carry q but not the perturbation, so
// a file of another polarisation copied into a file's place is told by its
// starting gradient: the run stops naming the file, what it holds and what
// the run expected, instead of giving another EPIFILE or PHNFILE with
// status 0.  Aluminium at L of the 2x2x2 q-mesh.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

int run_mode(const Folder& run, const std::string& runmode, std::string& out) {
    run.write("al.ctr", "al\nini+str+scs+lrt+pnt\n" + runmode + "\n");
    EngineRun child(run, "al", "al.ctr");
    const int status = child.wait();
    out = child.out();
    return status;
}

TEST(StoredPerturbation, AFileOfAnotherPolarisationInAStoredPlaceStopsTheRun) {
    Folder run("stored_perturbation");
    copy_example_files(run, "al-phonons", {"al.ini", "al.str", "al.lrt", "al.pnt"});
    run.write("al.ctr", "al\nini+str+scs\ncon+scf\n");
    {
        EngineRun ground(run, "al", "al.ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
    }
    fs::copy_file(run.path("al.scf"), run.path("al.scs"), fs::copy_options::overwrite_existing);
    std::string out;
    ASSERT_EQ(run_mode(run, "phonons: fstart+2+all", out), 0) << out;
    std::vector<std::string> stored;
    for (const char* kind : {"dro", "dps"})
        for (const char* pol : {"m", "z", "p"}) stored.push_back(std::string(kind) + "2" + pol + "01");
    std::vector<std::string> kept;
    for (const std::string& name : stored) kept.push_back(read_file(run.path(name)));
    auto restore = [&] {
        for (std::size_t i = 0; i < stored.size(); ++i) run.write(stored[i], kept[i]);
        fs::remove(run.path("epi2"));
        fs::remove(run.path("phn2"));
    };

    struct Case {
        const char* runmode;
        const char* place;   // empty: every file its own
        const char* copied;  // the file copied into it
        const char* said;
    };
    const Case cases[] = {
        {"phonons: epimat+2+all", "", "", ""},
        {"phonons: epimat+2+all", "dro2m01", "dro2p01",
         "Terminated in <INTFILES>:\nThe DROFILE dro2m01 holds the displacement polarisation p (1) of atom 1 (its starting "
         "gradient says so);\nthe run reads it as polarisation m (-1) of atom 1: a file of another perturbation stands in its "
         "place."},
        {"phonons: epimat+2+all", "dro2z01", "dro2m01", "holds the displacement polarisation m (-1) of atom 1"},
        {"phonons: epimat+2+all", "dps2p01", "dps2z01",
         "Terminated in <INTFILES>:\nThe DPSFILE dps2p01 holds polarisation z (0) (the phases of its starting gradient say "
         "so);\nthe run reads it as polarisation p (1) of atom 1"},
        {"phonons: dynmat+2+all", "", "", ""},
        {"phonons: dynmat+2+all", "dro2p01", "dro2z01", "Terminated in <STORAGE>:\nThe DROFILE"},
        {"phonons: dynmat+2+all", "dps2m01", "dps2p01", "holds polarisation p (1) (the phases of its starting gradient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runmode) + " " + c.place);
        restore();
        if (*c.place) run.write(c.place, read_file(run.path(c.copied)));
        const int status = run_mode(run, c.runmode, out);
        if (!*c.said) {
            EXPECT_EQ(status, 0) << out;
            continue;
        }
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_NE(out.find("FILE OF ANOTHER PERTURBATION"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(run.path("epi2")));
        EXPECT_FALSE(fs::exists(run.path("phn2")));
    }
}

}  // namespace
