#pragma once
// Screening constants of the screened LMTO representation: per orbital
// moment l, sort, tail energy and panel the constant alpha_l, its derivative
// with respect to the tail energy (lattice units) and the screening
// logarithmic derivative D_l it is matched to at the atomic sphere.

#include <complex>
#include <functional>
#include <vector>

namespace lattice {

using cplx = std::complex<double>;

// LMTO representation codes (INIFILE ctrl key "lmto").
enum LmtoRepresentation { kBare = 1, kScreened = 2, kRspace = 3 };

struct ScreeningSort {
    double SASA = 0.0;  // atomic-sphere radius, atomic units
    double SMT = 0.0;   // muffin-tin radius, atomic units
    int LMAXB = 0, LMAXT = 0, LMAXV = 0;
};

struct ScreeningConstants {
    int lmx = 0;     // l runs 0..lmx+1
    int nsort = 0, nkap = 0, npan = 0;
    std::vector<cplx> ALPHA, ALPHADOT, LOGDER;

    // sort, ikap and ipan from 1, l from 0.
    std::size_t at(int l, int sort, int ikap, int ipan) const {
        return static_cast<std::size_t>(l + (lmx + 2) * (sort + (nsort + 1) * ((ikap - 1) + nkap * (ipan - 1))));
    }
    cplx alpha(int l, int sort, int ikap, int ipan = 1) const { return ALPHA[at(l, sort, ikap, ipan)]; }
    cplx alphadot(int l, int sort, int ikap, int ipan = 1) const { return ALPHADOT[at(l, sort, ikap, ipan)]; }
    cplx logder(int l, int sort, int ikap, int ipan = 1) const { return LOGDER[at(l, sort, ikap, ipan)]; }
};

// ek: tail energies per panel in Rydberg; par: lattice parameter (a.u.).
// A screened sort with LMAXB above 3 stops the run.
ScreeningConstants ALPCON(const std::vector<ScreeningSort>& sorts, const std::vector<std::vector<cplx>>& ek, double par,
                          int lmto, const std::function<void()>& check_abort = {});

}  // namespace lattice
