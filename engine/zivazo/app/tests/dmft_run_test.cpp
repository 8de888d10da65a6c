// LDA+DMFT runs of the band mode.  The tight-binding example
// examples/tb-hubbard1: the half-filled one-band Hubbard model with the
// Hubbard-I solver converges to the particle-hole symmetric atom, whose
// self-energy on the Matsubara axis is U/2 + (U/2)^2 / (i w); a run whose
// DMFT loop stops on its iteration limit ends with the not-converged
// status.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <complex>
#include <regex>
#include <sstream>

namespace {

using namespace zivazo_testing;

constexpr double kU = 0.5;  // hubbard.hub: f0

void copy_hubbard(const Folder& run, const Edits& hub_edits = {}) {
    const fs::path example = fs::path(SORVANE_EXAMPLES_DIR) / "tb-hubbard1";
    for (const char* ext : {"ini", "str", "hop", "ctr"})
        run.write(std::string("hubbard.") + ext, read_file(example / (std::string("hubbard.") + ext)));
    run.write("hubbard.hub", edited(read_file(example / "hubbard.hub"), hub_edits));
}

// The Matsubara frequencies and self-energies of the SIGW section of a
// HUBFILE: "iMsb = n ; wMsb = w" then the real and the imaginary part.
std::vector<std::pair<double, std::complex<double>>> matsubara_sigma(const std::string& text) {
    std::vector<std::pair<double, std::complex<double>>> out;
    const auto begin = text.find("<SECTION=SIGW>"), end = text.find("<SECTION=DELW>");
    std::istringstream in(text.substr(begin, end - begin));
    static const std::regex head(R"(wMsb =\s*([-0-9.E+]+))");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, head)) continue;
        const double w = std::stod(m[1]);
        double re = 0.0, im = 0.0;
        std::getline(in, line);
        in >> re;
        std::getline(in, line);
        std::getline(in, line);
        in >> im;
        out.push_back({w, {re, im}});
    }
    return out;
}

TEST(TightBindingHubbardOne, HalfFilledModelConvergesToTheSymmetricAtom) {
    Folder run("tbhubbard");
    copy_hubbard(run);
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    ASSERT_EQ(zivazo.wait(), 0) << zivazo.out();
    const std::string out = zivazo.out();
    EXPECT_NE(out.find("Total energy convergence reached"), std::string::npos);
    EXPECT_EQ(out.find("did not converge"), std::string::npos);
    // The atom of the converged cycle: its level -U/2 from the chemical
    // potential U/2, one electron, no charge lost by the lattice.
    const auto last_level = out.rfind("Eloc =");
    ASSERT_NE(last_level, std::string::npos);
    EXPECT_EQ(out.substr(last_level, 18), "Eloc = -0.25000   ");
    EXPECT_NE(out.find(" Total valence charge true/found=     1.00000       1.00000"), std::string::npos);
    {
        std::istringstream count(out.substr(out.rfind(" EF,TOS,DOS=") + 12));
        double ef = 0.0, tos = 0.0;
        count >> ef >> tos;
        EXPECT_EQ(ef, 0.25);
        EXPECT_NEAR(tos, 1.0, 2e-7);
    }

    const auto sigma = matsubara_sigma(read_file(run.path("hubbard.hbr")));
    ASSERT_EQ(sigma.size(), 41u);
    for (const auto& [w, s] : sigma) {
        const std::complex<double> hubbard_one = kU / 2.0 + kU * kU / 4.0 / std::complex<double>(0.0, w);
        // The file holds seven decimals of the self-energy and seven digits of
        // the frequency.
        EXPECT_NEAR(std::abs(s - hubbard_one), 0.0, 1e-7 + 5e-7 * std::abs(hubbard_one)) << w;
    }
}

TEST(TightBindingHubbardOne, AnUnconvergedDmftLoopIsReportedAndEndsTheRunAsNotConverged) {
    Folder run("tbhubbardlimit");
    copy_hubbard(run, {{" ndit = 40", " ndit = 3"}, {" chem = 0.25", " chem = 0.2"}});
    EngineRun zivazo(run, "hubbard", "hubbard.ctr");
    EXPECT_EQ(zivazo.wait(), 3) << zivazo.out();
    EXPECT_NE(zivazo.out().find("<MIXSIG>:: The DMFT iterations did not converge in ndit =   3 iterations"),
              std::string::npos)
        << zivazo.out();
}

}  // namespace
