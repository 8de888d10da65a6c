#pragma once
// Plane-wave cut-offs of the pseudo-Hankel envelopes of the plane-wave
// method (MakeHAN) and the Teilor sphere of the plane-wave Fourier sums
// (MakeTEI).

#include <complex>
#include <string>
#include <string_view>
#include <vector>

#include "lattice/vec3.h"

namespace lattice {

using cplx = std::complex<double>;

struct HankelSort {
    int LMAXB = 0, LMAXV = 0;
    double SMT = 0.0;           // atomic units
    std::string label;          // 10 characters
};

struct MakeHanInput {
    double EPSR = 0.02, EPSG = 0.04;
    std::vector<std::vector<cplx>> EK;                 // per panel, Rydberg
    std::vector<HankelSort> sorts;
    // LBASIS(l, sort, ikap, panel): [panel][ikap][sort][l]
    std::vector<std::vector<std::vector<std::vector<bool>>>> LBASIS;
    double PAR = 1.0;
    bool strained = false;                              // ISTRN = 1
    Mat3 STRAIN{};                                      // STRAIN(j, i) at STRAIN[j][i]
    std::vector<Vec3> GPLW;                             // plane waves 0..NPLW, by length
    double EPLW = 0.0;                                  // Rydberg
    std::vector<Vec3> TAU;
    std::vector<int> IS;
    // The stop text when a smoothing root has no sign change; empty: each
    // root search names itself.
    std::string no_root_text;
};

struct PseudoHankel {
    // [panel][ikap][sort][l]
    std::vector<std::vector<std::vector<std::vector<double>>>> ETAB, CUT;
    std::vector<std::vector<std::vector<std::vector<int>>>> NPLWB;
    int NPLWHAN = 0;
    std::vector<std::vector<double>> ETAV;  // [sort][l]
};

// Larger root of x^2 - b ln x + a (the smoothing equations).
// `no_root`, when given, replaces the root search's own stop text.
double INI_MAKEHAN_GAROOT(double a, double b, std::string_view no_root = {});
// Root of ln p + m ln(h/x) - (h/x)^2 - n ln(q x) + (q x)^2, h = d/2.
double INI_MAKEHAN_GAROOT1(double p, double d, double q, int n, int m, std::string_view no_root = {});

PseudoHankel MAKEHAN(const MakeHanInput& in);

struct TeilorSphere {
    double BZM = 0.0;   // rewritten: 5 when it was zero
    double RBZ = 0.0;   // Brillouin-zone radius, 2 pi / PAR
    double RTEI = 0.0;
    int NTEI = -1;
};
// b: reciprocal translations; keyt: "on" 1, "off" 0.
TeilorSphere MAKETEI(const Mat3& b, bool strained, const Mat3& strain, const std::vector<Vec3>& gplw, double bzm, int keyt,
                     double par);

}  // namespace lattice
