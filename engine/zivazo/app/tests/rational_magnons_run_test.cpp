// The longitudinal spin response of bcc Fe at Gamma under rat-dmft.  The
// magnon run takes the correlated 3d shell through its static self-energy
// Sigma(0) - Vdc, which the band pass of the run carries in its states and
// Fermi level: the fields act on the bands of the Hamiltonian with a fixed
// potential Sigma(0) - Vdc on each spin of the shell.
//
// Without a self-energy (U = 0, no SRAT, no double counting) the run repeats
// the plain LSDA response.  With a static self-energy of 0.05 Ry (SRAT's
// Sigma(infinity), its one pole uncoupled) and a double counting of
// -0.05 Ry on both spins, the shell feels +0.1 Ry: the fixed potential of
// lda+c with a constraining potential of +0.1 Ry, whose response at Gamma
// is the derivative of the moment under a field (CorrelatedIronMagnons);
// from the lda+c ground state both runs give the same susceptibility, away
// from the LSDA one.

#include "engine_runs.h"
#include "rational_hub_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// The correlated shell of the cell.
const std::string kShell = "Fe@1::3d";
// The rat-dmft HUBFILE whose static self-energy 0.05 Ry and double counting
// -0.05 Ry put the shell at +0.1 Ry.
const std::string static_hub = rational_hub(kShell, static_sections(kShell, 0.05, -0.05, 2));

// The induced potentials, densities, charges and moments the listing gives
// for the last iteration of the response (every "= (re, im)" line from its
// heading to the convergence line), real and imaginary parts in order:
// seven digits each, where the susceptibility block prints four.
std::vector<double> last_iteration(const std::string& out) {
    std::vector<double> values;
    const auto begin = out.rfind(" ITERATION "), end = out.find("Density convergence reached");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return values;
    std::istringstream in(out.substr(begin, end - begin));
    static const std::regex pair(R"(= \(\s*([-+0-9.E]+),\s*([-+0-9.E]+)\s*\))");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, pair)) {
            values.push_back(std::stod(m[1]));
            values.push_back(std::stod(m[2]));
        }
    return values;
}

// The induced spin moment of the Fe sphere under the field n (the soft
// change of M(S)): chi_nn's sphere part.
double sphere_moment(const std::string& out) {
    const auto at = out.rfind("Soft  change in  M(S)   = (");
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + 27, 15));
}

// The iron magnon example on a 6^3 mesh; `hub` the HUBFILE of the ground
// state (none when empty), made with its result copy.
struct IronCell {
    Folder run;
    IronCell(const std::string& tag, const std::string& hub) : run("rational_magnons_" + tag) {
        copy_example_files(run, "fe-magnons", {"fe.str", "fe.lrt", "fe.pnt"});
        run.write("fe.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "fe-magnons" / "fe.ini"),
                                   {{"ndiv(:) = 12 12 12", "ndiv(:) = 6 6 6"}}));
        if (!hub.empty()) run.write("fe.hub", hub);
        run.write("fe.ctr", std::string("fe\n") + (hub.empty() ? "ini+str+scs" : "ini+str+scs+hub") + "\ncon+scf" +
                                (hub.empty() ? "" : "+hbr") + "\n");
        EngineRun scf(run, "fe", "fe.ctr");
        EXPECT_EQ(scf.wait(), 0) << scf.out();
        EXPECT_TRUE(converged(scf.out())) << scf.out();
        fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
        if (!hub.empty()) fs::copy_file(run.path("fe.hbr"), run.path("fe.hub"), fs::copy_options::overwrite_existing);
    }
    // The magnon run at Gamma in a folder of its own (the response files of
    // one Hamiltonian are not another's), from the cell's ground state, with
    // `hub` as HUBFILE (the ground state's result copy when empty, none when
    // the cell has none): the run's listing.
    std::string magnons_at_gamma(const std::string& hub = {}) const {
        Folder chi("rational_magnons_g");
        for (const char* name : {"fe.ini", "fe.str", "fe.lrt", "fe.pnt", "fe.scs"}) chi.write(name, read_file(run.path(name)));
        if (!hub.empty()) chi.write("fe.hub", hub);
        else if (fs::exists(run.path("fe.hub"))) chi.write("fe.hub", read_file(run.path("fe.hub")));
        const std::string inp = fs::exists(chi.path("fe.hub")) ? "ini+str+scs+hub+lrt+pnt" : "ini+str+scs+lrt+pnt";
        chi.write("chi.ctr", "fe\n" + inp + "\nmagnons: fstart+1+0+all+nv\n");
        EngineRun magnons(chi, "fe", "chi.ctr");
        EXPECT_EQ(magnons.wait(), 0) << magnons.out();
        EXPECT_NE(magnons.out().find("Density convergence reached"), std::string::npos) << magnons.out();
        return magnons.out();
    }
};

void expect_same(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_GT(a.size(), 40u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6 * std::max(1.0, std::abs(b[i]))) << "value " << i;
}

TEST(RationalDmftMagnons, StaticSelfEnergyOfTheShellIsTheResponseOfItsFixedPotential) {
    // Without a self-energy: the plain LSDA response.
    IronCell lsda("lsda", "");
    const std::string plain = lsda.magnons_at_gamma();
    const std::string said = lsda.magnons_at_gamma(rational_hub(kShell, ""));
    expect_same(last_iteration(said), last_iteration(plain));
    EXPECT_NE(said.find("HUBFILE scheme = rat-dmft: the magnon response takes the correlated shells through"),
              std::string::npos)
        << said;

    // +0.1 Ry on both spins of the shell: lda+c's constraining potential,
    // and rat-dmft's Sigma(0) - Vdc = 0.05 - (-0.05), from the same ground
    // state.
    IronCell constrained("lda+c", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = lda+c\nncrl = 1\n"
                                  "<section=corr>\ncstate = Fe@1::3d\nf0 = 0.0\n<section=vcns>\ncState=Fe@1::3d\n" +
                                      diagonal_d_blocks(0.1, 2));
    const std::string lda_c = constrained.magnons_at_gamma();
    const std::string rational = constrained.magnons_at_gamma(static_hub);
    expect_same(last_iteration(rational), last_iteration(lda_c));
    // The shell's potential moves the induced moment away from the LSDA one.
    const double m_plain = sphere_moment(plain), m_shifted = sphere_moment(rational);
    SCOPED_TRACE("induced sphere moment: LSDA " + std::to_string(m_plain) + ", +0.1 Ry " + std::to_string(m_shifted));
    EXPECT_GT(std::abs(m_shifted - m_plain), 0.05 * std::abs(m_plain));
}

}  // namespace
