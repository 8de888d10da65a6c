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

namespace {

// bcc Fe of examples/fe-magnons with correlated 3d shells: the magnon
// run's longitudinal spin field at Gamma against the ground state's own
// moment under an applied field (bext), as the example checks it without
// HUBFILE (1.6 %).  The fields move the occupations of the shells, whose
// first-order potential the response adds; with lda+c the constraining
// potential stays fixed in the field, in the ground state and the response
// alike.  Measured (dM/dh of the frozen fields, chi_nn(0) of the response,
// muB per Ry): lda+u, U = 4 eV, J = 0.95 eV: -8.262 / -8.166 (1.2 %; with
// the first-order LDA+U potential left out of the response -7.052);
// lda+c, +0.1 Ry on the shell: -11.62 / -11.48 (1.2 %).  Before it runs,
// a magnon run on a HUBFILE without the ground state's occupations stops.
double cell_moment(const std::string& out) {
    return last_number_after(out, "Total magnetization found in elementary cell is");
}

// Row n, column n (real part) of the last susceptibility block.
double chi_nn(const std::string& out) {
    const auto block = out.rfind("COMPLEX SUSCEPTIBILITY");
    if (block == std::string::npos) return std::nan("");
    std::istringstream in(out.substr(block));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(" n ", 0) == 0 && line.size() > 38) return std::stod(line.substr(26, 11));
    return std::nan("");
}

std::string d_shell_hub(const std::string& scheme, const std::string& shell) {
    return "<FILE=HUBFILE,INPUT=MODERN>\n<section=ctrl>\nscheme = " + scheme + "\nncrl = 1\n<section=corr>\ncstate = Fe@1::3d\n" +
           shell;
}

std::string constraining_potential(double v) {
    std::ostringstream rows, zeros;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            rows << (i == j ? v : 0.0) << ' ';
            zeros << "0.0 ";
        }
        rows << '\n';
        zeros << '\n';
    }
    return "f0 = 0.0\n<section=vcns>\ncState=Fe@1::3d\n! REAL,Up-Up\n" + rows.str() + "! IMAG,Up-Up\n" + zeros.str() +
           "! REAL,Dn-Dn\n" + rows.str() + "! IMAG,Dn-Dn\n" + zeros.str();
}

TEST(CorrelatedIronMagnons, ResponseAtGammaIsTheDerivativeOfTheMomentUnderAField) {
    const std::pair<const char*, std::string> hubs[] = {
        {"lda+u", d_shell_hub("lda+u", "f0 = 0.294\nf2 = 0.60155\nf4 = 0.37597\nsigmai = matnscf\ndcount = u(ns-a)\n"
                                       "aconst = 0.5\n")},
        {"lda+c", d_shell_hub("lda+c", constraining_potential(0.1))},
    };
    for (const auto& [scheme, hub] : hubs) {
        SCOPED_TRACE(scheme);
        Folder run(std::string("fe_correlated_magnons_") + scheme[4]);
        copy_example_files(run, "fe-magnons", {"fe.ini", "fe.str", "fe.lrt", "fe.pnt"});
        const std::string ini = read_file(run.path("fe.ini"));
        run.write("fe.hub", hub);
        run.write("scf.ctr", "fe\nini+str+scs+hub\ncon+scf+hbr\n");
        double moment = 0.0;
        {
            EngineRun ground(run, "fe", "scf.ctr");
            ASSERT_EQ(ground.wait(), 0) << ground.out();
            ASSERT_TRUE(converged(ground.out())) << ground.out();
            moment = cell_moment(ground.out());
        }
        fs::copy_file(run.path("fe.scf"), run.path("fe.scs"), fs::copy_options::overwrite_existing);
        run.write("chi.ctr", "fe\nini+str+scs+hub+lrt+pnt\nmagnons: fstart+1+0+all+nv\n");
        {
            EngineRun stale(run, "fe", "chi.ctr");
            EXPECT_EQ(stale.wait(), 1);
            EXPECT_NE(stale.out().find("Terminated in <MAGNONS>:\nHUBFILE fe.hub, key scheme = " + std::string(scheme) +
                                       ": its occupation matrices (section dhub) are not those of the stored density;\n"),
                      std::string::npos)
                << stale.out();
        }
        for (const auto& f : fs::directory_iterator(run.dir))
            if (f.path().filename().string().rfind("d", 0) == 0 && f.path().extension().empty()) fs::remove(f.path());
        fs::copy_file(run.path("fe.hbr"), run.path("fe.hub"), fs::copy_options::overwrite_existing);
        std::vector<double> moments;
        for (const char* b : {"0.002", "-0.002"}) {
            run.write("fe.ini", edited(ini, {{"bext = 0.0", std::string("bext = ") + b}}));
            run.write("field.ctr", "fe\nini+str+scs+hub\nscf\n");
            EngineRun field(run, "fe", "field.ctr");
            ASSERT_EQ(field.wait(), 0) << field.out();
            ASSERT_TRUE(converged(field.out())) << field.out();
            moments.push_back(cell_moment(field.out()));
        }
        run.write("fe.ini", ini);
        EngineRun magnons(run, "fe", "chi.ctr");
        ASSERT_EQ(magnons.wait(), 0) << magnons.out();
        ASSERT_NE(magnons.out().find("Density convergence reached"), std::string::npos) << magnons.out();
        const double frozen = (moments[0] - moments[1]) / 0.004, chi = chi_nn(magnons.out());
        SCOPED_TRACE("moment " + std::to_string(moment) + ", dM/dh " + std::to_string(frozen) + ", chi_nn " +
                     std::to_string(chi));
        EXPECT_NEAR(chi, frozen, 0.02 * std::abs(frozen));
    }
}

}  // namespace
