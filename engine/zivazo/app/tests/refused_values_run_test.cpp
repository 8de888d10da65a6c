// Settings whose values would give a wrong result, a hang or an allocation
// beyond the memory: each run stops at input with status 1, naming the key
// and the value, and the INIFILE is not rewritten.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

struct Refusal {
    std::string name;
    Edits ini;
    Edits str;
    std::vector<std::string> said;  // texts the listing holds
};

TEST(RefusedValues, EachStopsTheRunNamingTheKey) {
    const std::vector<Refusal> cases = {
        {"negative temperature", {{"kfrm = find", "kfrm = find\ntemp = -0.01"}}, {}, {"TEMP =", "-0.01"}},
        {"no lattice vectors", {}, {{"nvecs=500", "nvecs=-1"}}, {"NVECS = -1", "must be at least 1"}},
        {"zero lattice vectors", {}, {{"nvecs=500", "nvecs=0"}}, {"NVECS = 0", "must be at least 1"}},
        {"NaN Ewald split", {}, {{"evald= 1.00000", "evald= NaN"}}, {"NaN of key evald", "not a finite number"}},
        {"infinite lattice parameter", {{"par0 = 6.822", "par0 = inf"}}, {}, {"inf of key par0", "not a finite number"}},
        {"lattice parameter as a quotient", {{"par0 = 6.822", "par0 = 13.644/2"}}, {},
         {"Key par0 on line", "\"13.644/2\" goes on after its number."}},
        {"lattice parameter with a repeat count", {{"par0 = 6.822", "par0 = 2*3.411"}}, {},
         {"Key par0 on line", "\"2*3.411\" goes on after its number."}},
        {"overlap of the spheres with plane waves", {{"fulpot = PLW", "fulpot = PLW\novrmat = asas"}}, {},
         {"Terminated in <STORAGE>:\nINIFILE cu.ini, key ovrmat = asas with fulpot = PLW:\n", "goes with fulpot = ASA."}},
        {"huge lattice parameter", {{"par0 = 6.822", "par0 = 1e308"}}, {}, {"(key par0 of INIFILE ", "cu.ini, scaled by vv0)", "Cannot find nearest neighbor."}},
        {"NaN energy accuracy", {{"epstot = 1.0e-12", "epstot = NaN"}}, {}, {"NaN of key epstot"}},
        {"NaN mixing", {{"admix1 = 0.1", "admix1 = nan"}}, {}, {"nan of key admix1"}},
        {"NaN tail energy", {{"(-0.1,0.0) (-1.0,0.0)", "(NaN,0.0) (-1.0,0.0)"}}, {}, {"of key ek(:)"}},
        {"no tail energy", {{"nkap = 2", "nkap = 0"}, {"ek(:) = (-0.1,0.0) (-1.0,0.0)", ""}}, {},
         {"NKAP = 0", "must be at least 1"}},
        {"potential harmonics beyond memory", {{"lmaxv = 6", "lmaxv = 35710"}}, {}, {"LMAXV = 35710", "would need"}},
        {"basis harmonics beyond memory", {{"lmaxt = 6", "lmaxt = 6\nlmaxb = 35710"}}, {}, {"LMAXB = 35710"}},
        {"k-mesh beyond memory", {{"ndiv(:) = 16 16 16", "ndiv(:) = 100000 100000 100000"}}, {},
         {"NDIV(:) = 100000 100000 100000", "would need"}},
        {"k-mesh with no division", {{"ndiv(:) = 16 16 16", "ndiv(:) = 16 0 16"}}, {}, {"NDIV(:) = 16 0 16"}},
        {"FFT mesh beyond memory", {{"nfft(:) = 24 24 24", "nfft(:) = 100000 100000 100000"}}, {},
         {"NFFT(:) = 100000 100000 100000", "would need"}},
        {"negative FFT mesh", {{"nfft(:) = 24 24 24", "nfft(:) = 24 -24 24"}}, {}, {"NFFT(:) = 24 -24 24"}},
        // lmaxb = 3 asks four values of each tail energy's list; the second
        // mqn(:) has three, and the next key stops its continuation.
        {"short list of a later tail energy",
         {{"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"}, {"mqn(:) = 4 4 3", "mqn(:) = 4 4 3 4"}},
         {},
         {"Key mqn(:) on line 52 of ", "cu.ini:", "3 of the 4 values it needs were found."}},
    };
    for (const Refusal& c : cases) {
        Folder run("refused");
        copy_example(run, "cu", c.ini, c.str);
        const std::string ini = read_file(run.path("cu.ini"));
        EngineRun child(run, "cu", "cu.ctr");
        EXPECT_EQ(child.wait(), 1) << c.name << "\n" << child.out();
        const std::string out = child.out();
        for (const std::string& text : c.said) EXPECT_NE(out.find(text), std::string::npos) << c.name << ": " << text << "\n" << out;
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << c.name;
        // A run that stops in its set-up writes no settings file back.
        EXPECT_EQ(read_file(run.path("cu.ini")), ini) << c.name;
    }
}

// Spinor orbitals on each spin's own radial functions (radpot = Relax, as
// examples/fe has it) hold the spin along z: a moment or a field turned off
// z stops at set-up naming the sort and the axis, before any band pass.  A
// spin along -z is on the axis and starts.
TEST(RefusedValues, TurnedSpinOnEachSpinsOwnRadialFunctionsStopsAtSetUp) {
    const Edits spinor = {{"nspin = 2", "nspin = 2\nnorbs = 2"}, {"niter1 = 40", "niter1 = 1"}};
    struct Case {
        const char* name;
        const char* sort;  // lines after ispl of the sort section
        const char* said;  // empty: the run starts
    };
    const Case cases[] = {
        {"turned moment", "axmag = 0.1,0,1", "sort Fe: axmag along (0.0995037,0,0.995037) turns the spin off the z axis"},
        {"transverse field", "bext = 0.001\naxext = 0,1,0", "sort Fe: axext along (0,1,0) turns the spin off the z axis"},
        {"moment along -z", "axmag = 0,0,-1", ""},
    };
    for (const Case& c : cases) {
        Folder run("refused_turned_spin");
        Edits ini = spinor;
        ini.push_back({"ispl = none", std::string("ispl = none\nlsco = none\n") + c.sort});
        copy_example(run, "fe", ini);
        EngineRun child(run, "fe", "fe.ctr");
        const int status = child.wait();
        const std::string out = child.out();
        if (*c.said) {
            EXPECT_EQ(status, 1) << c.name << "\n" << out;
            EXPECT_NE(out.find(c.said), std::string::npos) << c.name << "\n" << out;
            EXPECT_NE(out.find("give radpot = RelaxP"), std::string::npos) << c.name;
            EXPECT_EQ(out.find("ITERATION"), std::string::npos) << c.name << ": stopped before the first iteration";
        } else {
            EXPECT_EQ(out.find("turns the spin off the z axis"), std::string::npos) << c.name << "\n" << out;
            EXPECT_NE(out.find("ITERATION"), std::string::npos) << c.name << "\n" << out;
        }
    }
}

}  // namespace
