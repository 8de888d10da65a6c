// The PolarZ step on its own band sums against the general response pass:
// the test program zivazo_polarizability_oracle makes the columns of every
// step a second time by handing each member's plane wave to the band-mode
// response pass as its first-order potential.  On copper and aluminium (fcc,
// the phonon basis with an f tail, an 8^3 mesh, the Taylor key of the
// examples) at the interior point q = (-1/4, 1/4, 1/4) 2 pi / a of a 4^3
// q-mesh, where the step computes its members, every member's sphere,
// local-matrix and interstitial column agrees to 1e-10 (measured: 2e-13 of
// 36 in copper's radial part, 3e-16 of 0.04 in its interstitial part).

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace zivazo_testing;

struct Metal {
    const char* project;
    const char* example;  // the folder whose INIFILE and STRFILE are taken
    Edits ini;
};

TEST(PolarizabilityOwnSums, AreTheGeneralResponsePassOnCopperAndAluminium) {
    const Edits al_phonon_basis{
        {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"},
        {"lmaxt = 6", "lmaxt = 6\nlmaxb = 3"},
        {"mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1",
         "mqn(:) = 3 3 3 4\nbas(:) = 1 1 1 0\nmqn(:) = 3 3 3 4\nbas(:) = 1 1 1 0"}};
    const Metal metals[] = {{"cu", "cu-phonons", {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}},
                            {"al", "al", al_phonon_basis}};
    for (const Metal& m : metals) {
        SCOPED_TRACE(m.project);
        const std::string p = m.project;
        Folder run("polarz_" + p);
        const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / m.example;
        run.write(p + ".ini", edited(read_file(example / (p + ".ini")), m.ini));
        run.write(p + ".str", read_file(example / (p + ".str")));
        run.write(p + ".ctr", p + "\nini+str+scs\ncon+scf\n");
        EngineRun ground(run, p, p + ".ctr");
        ASSERT_EQ(ground.wait(), 0) << ground.out();
        ASSERT_TRUE(converged(ground.out())) << ground.out();
        fs::copy_file(run.path(p + ".scf"), run.path(p + ".scs"), fs::copy_options::overwrite_existing);
        run.write(p + ".lrt", "<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n<section=iter>\n niter1=1\n"
                              "<section=file>\n outfile=STDOUT\n");
        run.write(p + ".pnt", "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n");
        run.write("ph.ctr", p + "\nini+str+scs+lrt+pnt\nphonons: fstart+2+all\n");
        EngineRun phonons(run, p, "ph.ctr", POLARIZABILITY_ORACLE_ZIVAZO);
        EXPECT_EQ(phonons.wait(), 3) << phonons.out();
        EXPECT_NE(phonons.out().find(" Symmetry analysis for q = (    -0.2500,     0.2500,     0.2500)"), std::string::npos);
        EXPECT_EQ(phonons.out().find("LPLZ=0 MODE IS USED"), std::string::npos) << phonons.out();

        std::ifstream check(run.path("polarizability_check"));
        std::string line;
        int members = 0;
        while (std::getline(check, line)) {
            ++members;
            std::istringstream in(line);
            const char* parts[] = {"radial", "local", "interstitial"};
            for (const char* part : parts) {
                double worst = -1.0, largest = 0.0;
                in >> worst >> largest;
                EXPECT_LE(worst, 1e-10) << part << " of member " << members;
                EXPECT_GE(worst, 0.0) << part << " of member " << members;
                EXPECT_GT(largest, 1e-3) << part << " of member " << members;
            }
        }
        EXPECT_GE(members, 1) << "no PolarZ member was compared";
    }
}

}  // namespace
