// LDA+U on the antiferromagnet NiO (examples/nio, atomic spheres): the
// textbook result of the method is that the Hubbard term on the Ni d shells
// opens the charge-transfer gap that the local spin density leaves nearly
// closed and makes the Ni moment grow towards the d^8 ion's 2 muB.  The
// staged zivazo converges the example without its HUBFILE (plain LSDA), then
// from that density with it (U = 8 eV, J = 0.95 eV, fully localised limit),
// and the gaps and moments are compared with each other and with an
// all-electron LAPW program run on the same crystal with the same U, J and
// double counting (tests/reference/lapw_nio/).  The full-potential example
// (examples/nio-fp, the program's spheres) is converged and compared too.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

constexpr double kRyInEv = 13.605693;

struct NioRun {
    std::string out;
    double gap_ev = std::nan("");
    double moment1 = std::nan(""), moment2 = std::nan("");
};

// The sphere moment M(S) of the last potential step of an atom.
double sphere_moment(const std::string& out, const std::string& atom) {
    const auto block = out.rfind(" Input data " + atom);
    if (block == std::string::npos) return std::nan("");
    return first_number_after(out.substr(block), "    M(S)=");
}

NioRun converge(const Folder& run, const std::string& control) {
    EngineRun scf(run, "nio", control);
    NioRun r;
    EXPECT_EQ(scf.wait(), 0) << scf.out();
    r.out = scf.out();
    EXPECT_TRUE(converged(r.out)) << r.out;
    r.gap_ev = last_number_after(r.out, " dielectric gap value is") * kRyInEv;
    r.moment1 = sphere_moment(r.out, "Ni1");
    r.moment2 = sphere_moment(r.out, "Ni2");
    return r;
}

// The d occupation of the Ni1 sphere that the band sums give, up and down.
std::vector<double> d_occupation(const std::string& out) {
    const auto at = out.rfind(" Summed over tail energies partial states Ni1");
    if (at == std::string::npos) return {};
    return {numbers_after(out.substr(at), " spdf up-TOS =", 2).front(), numbers_after(out.substr(at), " spdf dn-TOS =", 2).front()};
}

// The trace of the spin-diagonal blocks of the last printed Ni1 occupation
// matrix (the listing's l-blocked rows, real parts first).
std::vector<double> occupation_traces(const std::string& out) {
    const auto at = out.rfind(" <SECTION=DHUB>");
    if (at == std::string::npos) return {};
    std::istringstream in(out.substr(at));
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line) && rows.size() < 15;) {
        if (line.empty() || line[0] != ' ' || line.find('!') == std::string::npos || line.find("cState") != std::string::npos)
            continue;
        std::istringstream numbers(line.substr(0, line.find('!')));
        std::vector<double> row;
        for (double x; numbers >> x;) row.push_back(x);
        if (row.size() == 5) rows.push_back(row);
    }
    if (rows.size() < 15) return {};
    double up = 0.0, down = 0.0;
    for (std::size_t m = 0; m < 5; ++m) {
        up += rows[m][m];            // real part, spin up
        down += rows[10 + m][m];     // real part, spin down
    }
    return {up, down};
}

TEST(LdaUNickelOxide, HubbardTermOpensTheGapAndRaisesTheMoment) {
    const auto lapw = named_values(SORVANE_NIO_LAPW_REFERENCE);
    ASSERT_EQ(lapw.size(), 4u);
    Folder run("nio");
    copy_example_files(run, "nio", {"nio.ini", "nio.str", "nio.hub", "nio.ctr"});
    run.write("lsda.ctr", "nio\nini+str+scs\ncon+scf\n");
    const NioRun lsda = converge(run, "lsda.ctr");
    fs::copy_file(run.path("nio.scf"), run.path("nio.scs"), fs::copy_options::overwrite_existing);
    const NioRun ldau = converge(run, "nio.ctr");
    for (const double e : numbers_after(lsda.out, "*       LDA+U CORRECTION=")) EXPECT_EQ(e, 0.0);
    EXPECT_GT(last_number_after(ldau.out, "*       LDA+U CORRECTION="), 0.1);
    EXPECT_EQ(ldau.out.find("is not available in this build."), std::string::npos);

    // The antiferromagnetic order: opposite moments on the two Ni.
    EXPECT_NEAR(lsda.moment1, -lsda.moment2, 1e-4);
    EXPECT_NEAR(ldau.moment1, -ldau.moment2, 1e-4);
    // The textbook trend: the gap opens by several eV and the moment grows.
    EXPECT_LT(lsda.gap_ev, 1.2);
    EXPECT_GT(ldau.gap_ev, lsda.gap_ev + 2.0);
    EXPECT_GT(ldau.moment1, lsda.moment1 + 0.3);
    EXPECT_LT(ldau.moment1, 2.0);
    // Side by side with the all-electron program (its moment is that of a
    // smaller sphere, its gap the indirect one of its k-mesh).
    EXPECT_NEAR(lsda.gap_ev, lapw.at("nio.lsda.gap_ev"), 0.5);
    EXPECT_NEAR(ldau.gap_ev, lapw.at("nio.ldau.gap_ev"), 1.0);
    EXPECT_NEAR(lsda.moment1, lapw.at("nio.lsda.moment"), 0.3);
    EXPECT_NEAR(ldau.moment1, lapw.at("nio.ldau.moment"), 0.2);

    // The occupation matrices the Hubbard potential is made of hold the d
    // charge of the band sums, spin by spin.
    const std::vector<double> traces = occupation_traces(ldau.out), charge = d_occupation(ldau.out);
    ASSERT_EQ(traces.size(), 2u) << ldau.out;
    ASSERT_EQ(charge.size(), 2u) << ldau.out;
    EXPECT_NEAR(traces[0], charge[0], 2e-3);
    EXPECT_NEAR(traces[1], charge[1], 2e-3);
}

}  // namespace

// The same crystal in the full potential on the all-electron program's own
// muffin-tin spheres (examples/nio-fp): the Ni moments are those of the same
// spheres on both sides, and with the example's conduction basis the gap
// lies within a few hundredths of an eV of the program's.  The atomic-sphere
// example above is 0.65 eV wider; the default basis on these spheres 0.25 eV.
TEST(LdaUNickelOxide, FullPotentialExampleMatchesTheAllElectronGapAndMoment) {
    const auto lapw = named_values(SORVANE_NIO_LAPW_REFERENCE);
    ASSERT_EQ(lapw.size(), 4u);
    Folder run("nio-fp");
    copy_example_files(run, "nio-fp", {"nio.ini", "nio.str", "nio.hub", "nio.ctr"});
    const NioRun ldau = converge(run, "nio.ctr");
    EXPECT_GT(last_number_after(ldau.out, "*       LDA+U CORRECTION="), 0.1);
    EXPECT_NE(ldau.out.find("MT-sphere is now set to the  value =   2.222857"), std::string::npos) << ldau.out;
    EXPECT_NE(ldau.out.find("MT-sphere is now set to the  value =   1.667143"), std::string::npos) << ldau.out;
    EXPECT_NEAR(ldau.moment1, -ldau.moment2, 1e-4);
    EXPECT_NEAR(ldau.gap_ev, lapw.at("nio.ldau.gap_ev"), 0.1);
    EXPECT_NEAR(ldau.moment1, lapw.at("nio.ldau.moment"), 0.02);
}
