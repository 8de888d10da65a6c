#pragma once
// The angular tables of the set-up: Gaunt coefficients (the harmonics
// library's table, same layout) and the double-factorial coefficients of the
// re-expansion of solid harmonics about another centre, with the
// Clebsch-Gordan coefficient of Racah's formula behind them.

#include "engine/memory_book.h"
#include "harmonics/gaunt.h"

#include <vector>

namespace scfsetup {

// MAKEGNT_FACT: <j1 m1 j2 m2 | j3 m3>; 0 when a selection rule fails.  The
// factorial table ends at 99!, so j1 + j2 + j3 must stay below 99.
double MAKEGNT_FACT(double j1, double j2, double m1, double m2, double j3, double m3);

struct GauntTables {
    int LGNT = -1;
    int NLMGNT = 0;
    harmonics::GauntTable GAUNT;        // (k, lm1, lm2), k = l div 2
    std::vector<double> DFCOEF;         // (0:LGNT, 0:LGNT, 0:LGNT): (k, a, b)

    double dfcoef(int k, int a, int b) const {
        return DFCOEF[static_cast<std::size_t>(k + (LGNT + 1) * (a + (LGNT + 1) * b))];
    }
};

// MAKEGNT.  lgnt above 24 would need factorials beyond the table and stops
// the run.
GauntTables MAKEGNT(int lgnt, engine::MemoryBook* book = nullptr);

}  // namespace scfsetup
