// End-to-end runs with spin-orbit coupling: the density step of every
// iteration reports the orbital moment, the magnetisation and the torque of
// each sphere.  Iron is checked against the all-electron reference of
// tests/reference/lapw_fe_spin_orbit (orbital and spin moment along [001]);
// copper without spin polarisation must come out with no moment at all,
// since time reversal leaves a non-magnetic state no orbital moment to
// carry.  The staged zivazo runs as a child process on temporary copies of
// the examples.

#include "engine_runs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zivazo_testing;

// One printed report: its lines, trailing blanks kept.
using Report = std::vector<std::string>;

// The lines of one report of a single-atom cell, in the order printed:
// headings whole, value lines by their label (ending in "(").
const std::vector<std::string> kLabels = {
    "    Orbital magnetization:    ", " O_x   = (", " O_y   = (", " O_z   = (", " O_tet = (", " O_phi = (",
    " O_rho = (", "    Transverse magnetization:    ", " M_x   = (", " M_y   = (", " M_z   = (", " M_tet = (",
    " M_phi = (", " M_rho = (", " M_x   = (", " M_y   = (", " M_z   = (", "    Torque:", " T_tet = (",
    " T_phi = (", " T_tet = (", " T_phi = ("};
// The value lines that belong to the interstitial instead of the atom.
bool interstitial_line(std::size_t i) { return i == 14 || i == 15 || i == 16 || i == 20 || i == 21; }

std::vector<Report> reports(const std::string& out) {
    std::vector<Report> found;
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == kLabels[0]) {
            Report r;
            for (std::size_t j = i; j < lines.size() && j < i + kLabels.size(); ++j) r.push_back(lines[j]);
            found.push_back(r);
        }
    return found;
}

std::complex<double> value(const std::string& line) {
    const auto open = line.find('('), comma = line.find(',', open), close = line.find(')', comma);
    if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) return {std::nan(""), 0.0};
    return {std::stod(line.substr(open + 1, comma - open - 1)), std::stod(line.substr(comma + 1, close - comma - 1))};
}

// Each report is whole: the labels in order, every value line 51 characters
// (blank, label, two 14-column parts, the closing bracket and the
// 10-character tag), ending with the sort label or "int.region".
void expect_report_form(const Report& r, const std::string& sort) {
    ASSERT_EQ(r.size(), kLabels.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].substr(0, kLabels[i].size()), kLabels[i]) << i;
        if (kLabels[i].back() != '(') {
            EXPECT_EQ(r[i], kLabels[i]);
            continue;
        }
        EXPECT_EQ(r[i].size(), 51u) << r[i];
        EXPECT_EQ(r[i].substr(39), ") " + (interstitial_line(i) ? std::string("int.region") : sort)) << r[i];
        EXPECT_EQ(r[i][24], ',') << r[i];
        EXPECT_TRUE(std::isfinite(value(r[i]).real())) << r[i];
    }
}

// Every report stands inside the FullRHO step, before the renormalisation
// of the valence density that follows it in the step.
void expect_inside_density_step(const std::string& out, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const auto started = out.find("***** FullRHO  started", at);
        ASSERT_NE(started, std::string::npos) << n;
        const auto report = out.find(kLabels[0], started);
        const auto renorm = out.find(" Renormalization coefficient of the val.density", started);
        const auto finished = out.find("***** FullRHO  finished", started);
        ASSERT_NE(report, std::string::npos) << n;
        EXPECT_LT(report, renorm) << n;
        EXPECT_LT(renorm, finished) << n;
        at = finished;
    }
}

// Copper with two spin channels, spin-orbit coupling and no splitting, two
// iterations of a coarse atomic-sphere run: a report in each density step,
// every moment, magnetisation and torque zero.  The same run without
// spin-orbit coupling prints no report.
TEST(OrbitalMomentRuns, NonMagneticCopperHasNoOrbitalMoment) {
    struct Case {
        const char* norbs;
        std::size_t reports;
    };
    for (const Case c : {Case{"norbs = 2", 2}, Case{"norbs = 1", 0}}) {
        Folder run("orbcu");
        copy_example(run, "cu",
                     {{"fulpot = PLW", "fulpot = ASA"}, {"nspin = 1", "nspin = 2"}, {"norbs = 1", c.norbs},
                      {"name = Cu", "name = Cu\nsplit = 0.0"}, {"niter1 = 30", "niter1 = 2"},
                      {"ndiv(:) = 16 16 16", "ndiv(:) = 8 8 8"}});
        EngineRun scf(run, "cu", "cu.ctr");
        EXPECT_EQ(scf.wait(), 3) << c.norbs;  // the iteration bound, as asked
        const std::string out = scf.out();
        const auto found = reports(out);
        ASSERT_EQ(found.size(), c.reports) << c.norbs << "\n" << out;
        expect_inside_density_step(out, c.reports);
        for (const Report& r : found) {
            expect_report_form(r, "Cu        ");
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (kLabels[i].back() != '(') continue;
                EXPECT_LE(std::abs(value(r[i])), 1e-7) << r[i];
            }
        }
    }
}

// Iron, spin-polarised, with spin-orbit coupling, converged on a 12x12x12
// mesh (the orbital moment moves by 0.0005 uB from 12 to 20 divisions; the
// example's 20 would double the time).  The orbital moment lies along the
// spin moment on the [001] axis, in Cartesian and local components alike,
// and its size agrees with the all-electron value.  Published LSDA values
// for bcc Fe lie near 0.05 uB; the atomic sphere here is larger than the
// reference's muffin-tin (2.662 against 2.322 bohr) and holds a little more
// of the d states' moment, the linear basis a little less: 0.01 uB covers
// both.  No transverse magnetisation, no torque on a collinear state, and
// no interstitial in the atomic-sphere approximation.
TEST(OrbitalMomentRuns, IronOrbitalMomentAgreesWithTheAllElectronReference) {
    const auto ref = named_values(SORVANE_FE_SPIN_ORBIT_REFERENCE);
    Folder run("orbfe");
    copy_example(run, "fe",
                 {{"nspin = 2", "nspin = 2\nnorbs = 2"},
                  {"ndiv(:) = 20 20 20", "ndiv(:) = 12 12 12"}});
    EngineRun scf(run, "fe", "fe.ctr");
    EXPECT_EQ(scf.wait(), 0);
    const std::string out = scf.out();
    ASSERT_TRUE(converged(out)) << out;
    const auto found = reports(out);
    const auto iterations = numbers_after(out, "                ITERATION ").size();
    ASSERT_EQ(found.size(), iterations) << out;
    expect_inside_density_step(out, found.size());
    for (const Report& r : found) expect_report_form(r, "Fe        ");

    const Report& last = found.back();
    auto v = [&](std::size_t i) { return value(last[i]); };
    const double orbital = v(3).real(), spin = v(10).real();
    EXPECT_NEAR(orbital, ref.at("fe_so.k20.orbital_moment_mt"), 0.01);
    EXPECT_NEAR(spin, ref.at("fe_so.k20.spin_moment_mt"), 0.05);
    EXPECT_GT(orbital * spin, 0.0);  // parallel, as in the reference
    for (std::size_t i : {1, 2, 8, 9, 14, 15, 16, 18, 19, 20, 21}) EXPECT_LE(std::abs(v(i)), 1e-6) << last[i];
    for (std::size_t i : {3, 10}) EXPECT_LE(std::abs(v(i).imag()), 1e-6) << last[i];
    // The default axis is z: the local components are the Cartesian ones.
    for (std::size_t i : {1, 2, 3, 8, 9, 10}) EXPECT_EQ(v(i), v(i + 3)) << last[i];
}

}  // namespace
