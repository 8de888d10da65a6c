// Copper's phonons at X (and on the [111] line) under rat-dmft.  The phonon run takes the correlated
// 3d shell through its static self-energy Sigma(0) - Vdc, which the band
// pass of the run (its states and Fermi level) and the response's sphere
// records carry alike: the response is that of the Hamiltonian with a fixed
// potential Sigma(0) - Vdc on the shell, moving with the atom.
//
// Without a self-energy (U = 0, no SRAT, no double counting) the run repeats
// the plain LDA run's dynamical matrix.  With a static self-energy of 0.2 Ry
// (SRAT's Sigma(infinity), its one pole uncoupled) and a double counting of
// -0.1 Ry, the shell feels +0.3 Ry: the same fixed potential as lda+c with a
// constraining potential of +0.3 Ry, whose phonons are those of the
// displaced cells' forces and energies (docs/response.md); from the lda+c
// ground state both runs give the same dynamical matrix, far from the
// LDA one.

#include "engine_runs.h"
#include "rational_hub_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// The correlated shell of the cell.
const std::string kShell = "Cu@1::3d";
// The rat-dmft HUBFILE whose static self-energy 0.2 Ry and double counting
// -0.1 Ry put the shell at +0.3 Ry.
const std::string static_hub = rational_hub(kShell, static_sections(kShell, 0.2, -0.1, 1));

// The elements of PHNFILE's dynamical matrix, real and imaginary parts in
// order.
std::vector<double> dynamical_matrix(const std::string& phn) {
    std::vector<double> out;
    const auto begin = phn.find("<SECTION=DMAT>"), end = phn.find("<SECTION=PHNS>");
    if (begin == std::string::npos || end == std::string::npos) return out;
    const std::string block = phn.substr(begin, end - begin);
    static const std::regex pair(R"(\(\s*([-0-9.E+]+),\s*([-0-9.E+]+)\))");
    for (std::sregex_iterator it(block.begin(), block.end(), pair), stop; it != stop; ++it) {
        out.push_back(std::stod((*it)[1]));
        out.push_back(std::stod((*it)[2]));
    }
    return out;
}

// The copper phonon example on an 8^3 mesh; `hub` the HUBFILE of the
// ground state (none when empty), made with its result copy.
struct CopperCell {
    Folder run;
    explicit CopperCell(const std::string& tag, const std::string& hub) : run("rational_phonons_" + tag) {
        copy_example_files(run, "cu-phonons", {"cu.str", "cu.lrt", "cu.pnt"});
        run.write("cu.ini", edited(read_file(fs::path(SORVANE_EXAMPLES_DIR) / "cu-phonons" / "cu.ini"),
                                   {{"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}}));
        const std::string inp = hub.empty() ? "ini+str+scs" : "ini+str+scs+hub";
        if (!hub.empty()) run.write("cu.hub", hub);
        run.write("cu.ctr", "cu\n" + inp + "\ncon+scf" + (hub.empty() ? "" : "+hbr") + "\n");
        EngineRun scf(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 0) << scf.out();
        fs::copy_file(run.path("cu.scf"), run.path("cu.scs"), fs::copy_options::overwrite_existing);
        if (!hub.empty()) fs::copy_file(run.path("cu.hbr"), run.path("cu.hub"), fs::copy_options::overwrite_existing);
    }
    // fstart and dynmat at X, in a folder of their own (the response files,
    // weights and polarizabilities of one Hamiltonian are not another's),
    // from the cell's ground state, with `hub` as HUBFILE (the ground
    // state's result copy when empty, none when the cell has none):
    // PHNFILE's dynamical matrix.
    std::vector<double> phonons_at_x(const std::string& hub = {}, std::string* fstart_out = nullptr) const {
        return phonons_at(read_file(run.path("cu.pnt")), 3, hub, fstart_out);
    }
    // The same at q-point `iq` of the PNTFILE text `pnt`.
    std::vector<double> phonons_at(const std::string& pnt, int iq, const std::string& hub,
                                   std::string* fstart_out = nullptr) const {
        Folder ph("rational_phonons_q");
        for (const char* name : {"cu.ini", "cu.str", "cu.lrt", "cu.scs"}) ph.write(name, read_file(run.path(name)));
        ph.write("cu.pnt", pnt);
        if (!hub.empty()) ph.write("cu.hub", hub);
        else if (fs::exists(run.path("cu.hub"))) ph.write("cu.hub", read_file(run.path("cu.hub")));
        const std::string inp = fs::exists(ph.path("cu.hub")) ? "ini+str+scs+lrt+pnt+hub" : "ini+str+scs+lrt+pnt";
        for (const char* task : {"fstart", "dynmat"}) {
            ph.write("ph.ctr", "cu\n" + inp + "\nphonons: " + task + "+" + std::to_string(iq) + "+all\n");
            EngineRun run_ph(ph, "cu", "ph.ctr");
            EXPECT_EQ(run_ph.wait(), 0) << run_ph.out();
            if (std::string(task) == "fstart") {
                EXPECT_NE(run_ph.out().find("Density convergence reached"), std::string::npos);
                if (fstart_out) *fstart_out = run_ph.out();
            }
        }
        return dynamical_matrix(read_file(ph.path("phn" + std::to_string(iq))));
    }
};

void expect_same(const std::vector<double>& a, const std::vector<double>& b, double tolerance = 1e-6) {
    ASSERT_EQ(a.size(), 18u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i / 2;
}

TEST(RationalDmftPhonons, StaticSelfEnergyOfTheShellIsTheResponseOfItsFixedPotential) {
    // Without a self-energy: the plain run's matrix.
    CopperCell lda("lda", "");
    const std::vector<double> plain = lda.phonons_at_x();
    std::string said;
    const std::vector<double> rational_zero = lda.phonons_at_x(rational_hub(kShell, ""), &said);
    expect_same(rational_zero, plain);
    EXPECT_NE(said.find("HUBFILE scheme = rat-dmft: the phonon response takes the correlated shells through"),
              std::string::npos) << said;

    // +0.3 Ry on the shell: lda+c's constraining potential, and rat-dmft's
    // Sigma(0) - Vdc = 0.2 - (-0.1), from the same ground state.
    CopperCell constrained("lda+c", "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = lda+c\nncrl = 1\n"
                                    "<section=corr>\ncstate = Cu@1::3d\nf0 = 0.0\n<section=vcns>\ncState=Cu@1::3d\n" +
                                        diagonal_d_blocks(0.3, 1));
    const std::vector<double> lda_c = constrained.phonons_at_x();
    const std::vector<double> rational = constrained.phonons_at_x(static_hub);
    expect_same(rational, lda_c);
    // The shell's potential stiffens the longitudinal mode by more than half.
    ASSERT_EQ(plain.size(), 18u);
    EXPECT_GT(rational[16], 1.5 * plain[16]);

    // Away from the zone's edge (q-point 2 of a 4^3 mesh, on the [111]
    // line) the first-order potential has a spherical part on the moving
    // atom, which changes the radial functions: the records' change then
    // carries Sigma(0) - Vdc times the overlaps' change, as lda+c's carry
    // its constraining potential.  Measured: D_xx 0.0987650 against lda+c's
    // 0.0987631 Ry/bohr^2 (with epsrho = 1e-11 both move by 6e-5 and keep
    // the gap of 1.9e-6); without that term 0.100956, 2.2 % off.
    const std::string pnt = "input=modern\n<section=ctrl>\n nqdiv(:)= 4 4 4\n";
    const std::vector<double> lda_c_q = constrained.phonons_at(pnt, 2, {});
    const std::vector<double> rational_q = constrained.phonons_at(pnt, 2, static_hub);
    expect_same(rational_q, lda_c_q, 1e-5);
}

}  // namespace
