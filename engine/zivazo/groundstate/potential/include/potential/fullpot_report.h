#pragma once
// The diagnostic block of the potential step: per atom the potential and
// density on the sphere boundary and at the centre, from the sphere side and
// from the plane-wave side, with their magnetic parts and the moments; then
// the cell-wide charge, renormalisation and magnetisation checks.

#include "density/multipoles.h"
#include "density/representation.h"
#include "potential/completion.h"

#include <memory>
#include <string>
#include <vector>

namespace potential {

// Each sort's sphere factors sin(GS)/(GS) of the waves: the same at every
// potential of a run, so kept from the first report (made by
// make_fullpot_report_tables).  The atoms' phases e^(2πi G·τ) are made at
// each report: a table of them would hold atoms times waves.
struct FullpotReportTables;
std::shared_ptr<FullpotReportTables> make_fullpot_report_tables();

struct FullpotReportInputs {
    const density::Layout* layout = nullptr;
    std::vector<std::string> NAME;    // per sort
    std::vector<double> SMT, SASA;    // per sort
    double PAR = 1.0, VCELL = 1.0, FILL = 0.0, ZVTOT = 0.0;
    std::vector<lattice::Vec3> TAU;   // per atom
    std::vector<lattice::Vec3> GPLW;  // 0..NPLW
    std::shared_ptr<FullpotReportTables> tables;  // kept between calls; empty: made for each call
    // The older engine's listing: numbers in E14.7 instead of G14.7 (NAME
    // then holds its sort tags, "for " and six characters of the name).
    bool exponent_form = false;
};

// FULLPOT_AUX1.  Prints only; the renormalisation line is left out when
// the cell has no auxiliary charge to renormalise.
void FULLPOT_AUX1(const FullpotReportInputs& in, const density::DensityArrays& d, const density::PotentialArrays& p,
                  const density::Moments& m, const PotentialZero& zero);

}  // namespace potential
