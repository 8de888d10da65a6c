// The Fermi-surface velocity sums take the form the crystal's point group
// gives a second-rank tensor once they are averaged over the group: equal
// diagonal elements for cubic bcc iron, xx = yy for hexagonal cobalt, and
// no off-diagonal element in either.  Each case checks the three places that
// print such a sum: the band pass's plasma frequencies (one self-consistent
// iteration), OPTFILE's tetrahedron plasma tensor and TRAFILE's AVEL.

#include "engine_runs.h"
#include "optfile_text.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace zivazo_testing {
namespace {

struct Crystal {
    std::string name;
    Edits one_iteration;  // INIFILE edits for a single iteration
    bool cubic;           // else hexagonal: only xx = yy
};

// A Cartesian tensor, xx, xy, ... zz in the order of `v` (either order: the
// checks hold for the transpose too).
void expect_point_group_form(const std::array<double, 9>& v, bool cubic, double tol, const std::string& where) {
    for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(v[static_cast<std::size_t>(i)], 0.0, tol) << where << " element " << i;
    EXPECT_NEAR(v[4], v[0], tol) << where;
    if (cubic) {
        EXPECT_NEAR(v[8], v[0], tol) << where;
    }
    EXPECT_GT(v[0], 0.0) << where;
}

TEST(PointGroupVelocities, TensorsHaveTheCrystalsForm) {
    const std::vector<Crystal> crystals = {
        {"fe", {{"niter1 = 40", "niter1 = 1"}}, true},
        {"co", {{"<section=main>", "<section=iter>\nniter1 = 1\n<section=main>"}}, false},
    };
    for (const Crystal& c : crystals) {
        Folder run("velocities_" + c.name);
        copy_example(run, c.name, c.one_iteration);
        EngineRun scf(run, c.name, c.name + ".ctr");
        EXPECT_EQ(scf.wait(), 3) << c.name << "\n" << scf.out();
        const std::string out = scf.out();
        std::array<double, 9> om{};
        om[0] = last_number_after(out, "om_p^x=");
        om[4] = last_number_after(out, "; om_p^y=");
        om[8] = last_number_after(out, "; om_p^z=");
        if (!c.cubic) om[8] = om[0];
        expect_point_group_form(om, c.cubic, 1e-6, c.name + " om_p");
        // The spin channels separately.
        EXPECT_NEAR(last_number_after(out, "om_u^x="), last_number_after(out, "; om_u^y="), 1e-6) << c.name;
        EXPECT_NEAR(last_number_after(out, "om_d^x="), last_number_after(out, "; om_d^y="), 1e-6) << c.name;

        // The tasks on the bands of the starting density.
        run.write(c.name + ".opt",
                  "<FILE=OPTFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = optics\n nomgopt = 4\n wminopt = 0.0\n"
                  " wmaxopt = 1.0\n meshopt = linear\n k-grid = gbas\n ndiv(:) = 8 8 8\n");
        run.write("opt.ctr", c.name + "\nini+str+scs\nopt\n");
        EngineRun optics(run, c.name, "opt.ctr");
        ASSERT_EQ(optics.wait(), 0) << c.name << "\n" << optics.out();
        const Optfile f = read_optfile_text(read_file(run.path(c.name + ".opt")));
        expect_point_group_form(f.plasma_velocities, c.cubic, 1e-6, c.name + " OPTFILE");

        run.write(c.name + ".tra",
                  "<FILE=TRAFILE,INPUT=MODERN>\n<SECTION=CTRL>\n scheme = tra\n nomgtra = 0\n wmintra = 0.0\n"
                  " wmaxtra = 0.0\n damtra = 0.02\n winbot = 0.1\n wintop = 0.1\n k-grid = gbas\n ndiv(:) = 8 8 8\n");
        run.write("tra.ctr", c.name + "\nini+str+scs\ntra\n");
        EngineRun transport(run, c.name, "tra.ctr");
        ASSERT_EQ(transport.wait(), 0) << c.name << "\n" << transport.out();
        std::istringstream in(read_file(run.path(c.name + ".tra")));
        std::string line;
        while (std::getline(in, line) && line.find("<SECTION=AVEL>") == std::string::npos) {
        }
        ASSERT_TRUE(in) << c.name << ": no AVEL section";
        std::getline(in, line);  // the mesh record
        std::array<double, 11> avel{};
        for (double& v : avel) in >> v;
        std::array<double, 9> tensor{};
        for (std::size_t i = 0; i < 9; ++i) tensor[i] = avel[i + 2];
        expect_point_group_form(tensor, c.cubic, 1e-6 * std::max(1.0, tensor[0]), c.name + " AVEL");
    }
}

}  // namespace
}  // namespace zivazo_testing
