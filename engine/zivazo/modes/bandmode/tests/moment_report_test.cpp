// The spin-orbit report on one sphere with densities whose integrals are
// known: moments, magnetisation, torque, their local components and layout.

#include "bandmode/moment_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace bandmode {
namespace {

using cplx = std::complex<double>;
// The square root of 4 pi: a density whose only harmonic is a constant monopole coefficient c
// integrates over a sphere of radius R to c * SQRT4PI * R^3 / 3.
constexpr double SQRT4PI = 3.5449077018110318;

// Every density and potential starts at zero, so a test replaces only the callbacks it needs
// before calling report(), and any other nonzero line is an error.
struct OneSphere {
    MomentReportInputs in;
    double R = 2.2;
    OneSphere(std::array<double, 3> axis = {0, 0, 1}, int lmaxv = 0) {
        ReportSort s;
        s.name = "Fe        ";
        s.lmaxv = lmaxv;
        const int n = 400;
        s.h = 0.025;
        // Scales the mesh so that its last point falls on R: with n * h = 10, b is 2.2 / (e^10 -
        // 1), about 1e-4. The derivative of r with respect to i * h is then r + b.
        const double b = R / (std::exp(n * s.h) - 1.0);
        for (int i = 0; i <= n; ++i) {
            s.r.push_back(b * (std::exp(i * s.h) - 1.0));
            s.dr.push_back(s.r.back() + b);
        }
        s.frame = local_frame(axis);
        in.sorts = {s};
        in.sort_of_atom = {0};
        in.orbital = [](int, int, int) { return cplx{}; };
        in.slot = [](int L, int) { return L == 1 ? 1 : 0; };
        in.rho = in.pot = [](int, int, int, int, int) { return cplx{}; };
        in.rho_pw = in.pot_pw = [](int, int, int) { return cplx{}; };
        in.step = [](int) { return cplx{1.0}; };
    }
    std::string report() const {
        std::ostringstream log;
        ORBMAG_REPORT(in, log);
        return log.str();
    }
};

// The value of the first line with this label and tail, checked for the
// line layout: blank, label, F14.7, ",", F14.7, ") ", tail.
cplx value(const std::string& text, const std::string& label, const std::string& tail) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        // The same label occurs for the sphere and for the interstitial region, so the tail must
        // match too. The length 51 is 1 + 9 + 14 + 1 + 14 + 2 + 10, which keeps the fixed offsets
        // below inside the line.
        if (l.rfind(" " + label, 0) != 0 || l.size() != 51 || l.substr(41) != tail) continue;
        EXPECT_EQ(l[24], ',');
        EXPECT_EQ(l.substr(39, 2), ") ");
        return {std::stod(l.substr(10, 14)), std::stod(l.substr(25, 14))};
    }
    // The zero returned next would satisfy an expected value of 0.0, so the failure has to be
    // recorded here.
    ADD_FAILURE() << "no line " << label << " ... " << tail << " in\n" << text;
    return {};
}

// The bound is absolute near zero and relative for large values: 12.58 allows about 1.4e-5, well
// above the rounding of seven printed decimals.
void expect_value(const std::string& text, const std::string& label, cplx v, const std::string& tail) {
    // Simpson on the exponential mesh: about 2e-7 relative here.
    EXPECT_NEAR(std::abs(value(text, label, tail) - v), 0.0, 1e-6 * (1.0 + std::abs(v))) << label << tail;
}

TEST(MomentReport, OrbitalMomentAndItsLocalComponents) {
    OneSphere s;
    s.in.orbital = [](int, int mu, int) { return mu == 0 ? cplx{1.0} : cplx{}; };
    const std::string text = s.report();
    // For R = 2.2 this is 3.5449 * 10.648 / 3, about 12.58.
    const double oz = SQRT4PI * std::pow(s.R, 3) / 3.0;
    expect_value(text, "O_z   = (", oz, "Fe        ");
    // Along z the local frame is the Cartesian one.
    expect_value(text, "O_rho = (", oz, "Fe        ");
    expect_value(text, "O_tet = (", 0.0, "Fe        ");
}

TEST(MomentReport, CollinearSpinsHaveNoTransverseMagnetisation) {
    OneSphere s;
    s.in.rho = [](int, int, int, int spin, int block) { return block == 1 ? cplx(spin == 1 ? 2.0 : 1.0) : cplx{}; };
    s.in.ng = 2;
    s.in.rho_pw = [](int, int spin, int block) { return block == 1 ? cplx(spin == 1 ? 0.3 : 0.1) : cplx{}; };
    s.in.step = [](int g) { return cplx(g == 0 ? 0.5 : 0.1); };
    const std::string text = s.report();
    const double mz = SQRT4PI * std::pow(s.R, 3) / 3.0;
    expect_value(text, "M_x   = (", 0.0, "Fe        ");
    expect_value(text, "M_z   = (", mz, "Fe        ");
    expect_value(text, "M_y   = (", 0.0, "int.region");
    // 0.2 is the spin difference 0.3 - 0.1, and 0.7 is 0.5 + 2 * 0.1, so the step coefficient 0.1
    // counts twice.
    expect_value(text, "M_z   = (", 0.2 * 0.7, "int.region");
}

TEST(MomentReport, TorqueOfALongitudinalFieldOnATransverseMoment) {
    // u = (1, -i, 0) and B = (0, 0, 1): T_tet = R^3/3, T_phi = -i R^3/3.
    OneSphere s;
    s.in.rho = [](int, int, int, int spin, int block) { return block == 2 && spin == 1 ? cplx(std::sqrt(2.0)) : cplx{}; };
    s.in.pot = [](int, int, int, int spin, int block) { return block == 1 && spin == 1 ? cplx(2.0) : cplx{}; };
    const std::string text = s.report();
    // No SQRT4PI here: the integrand is a product of two monopole terms, whose angular integral is
    // one.
    const double t = std::pow(s.R, 3) / 3.0;
    expect_value(text, "T_tet = (", t, "Fe        ");
    expect_value(text, "T_phi = (", cplx(0.0, -t), "Fe        ");
    expect_value(text, "T_tet = (", 0.0, "int.region");

    OneSphere none({0, 0, 1}, -1);  // no harmonics: no torque
    none.in.rho = s.in.rho;
    none.in.pot = s.in.pot;
    expect_value(none.report(), "T_tet = (", 0.0, "Fe        ");
}

TEST(MomentReport, SectionsInOrder) {
    const std::string text = OneSphere().report();
    const auto o = text.find("    Orbital magnetization:    \n"), m = text.find("    Transverse magnetization:    \n"),
               t = text.find("    Torque:\n");
    ASSERT_NE(o, std::string::npos);
    EXPECT_LT(o, m);
    EXPECT_LT(m, t);
    // A missing torque heading gives npos, the largest value, which would pass the order check
    // above.
    EXPECT_NE(t, std::string::npos);
}

}  // namespace
}  // namespace bandmode
