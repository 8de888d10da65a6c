#pragma once
// FLO_READFLO: the drive of the floquet mode from FLOFILE, with the file
// written back in normalised form unless record 1 holds "overwrite=false".

#include "structure/structure_record.h"

#include <string>

namespace zivazo {

struct FloquetSettings {
    int nfzone = 0;          // Floquet zones to diagonalise
    double omgflo = 0.0;     // frequency of the external field, Ry
    int rfa = 0;             // rotating-field approximation: 0 off, 1 on
    double phivec = 0.0;     // phase of the vector potential's sin(wt+phi) term
    double phimag = 0.0;     // phase of the magnetic field's sin(wt+phi) term
    Vec3 vp1{1.0, 0.0, 0.0};
    Vec3 vp2{0.0, 1.0, 0.0};
    Vec3 mf1{1.0, 0.0, 0.0};
    Vec3 mf2{0.0, 1.0, 0.0};
    double bndlow = -1.0e14;  // always minus its absolute value
    double bndtop = 1.0e14;   // always its absolute value
    int numlow = 0;
    int numtop = 0;
};

struct FloquetFiles {
    std::string project;            // project string, blank-free
    std::string INPINFO;
    std::string flo_code = "flo";   // FLOFILE identifier
};

// Fills `flo` or ends the run through TERMINATE.
void FLO_READFLO(const FloquetFiles& files, FloquetSettings& flo);

}  // namespace zivazo
