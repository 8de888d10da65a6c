#pragma once
// Muffin-tin and atomic-sphere radii.  For the impurity and tight-binding
// methods every sphere is the average Wigner-Seitz sphere; otherwise the
// maximum of the superposed free-atom potentials on the line to the nearest
// neighbour gives a first radius, the spheres grow in proportion until they
// touch, are averaged over the atoms of a sort and give way to radii given
// in the settings.

#include "lattice/vec3.h"

#include <string>
#include <vector>

namespace scfsetup {

struct RadiiInput {
    int method = 2;                    // 1 ASA, 2 PLW, 3 IMP, 4 FTB
    int nsort = 0;
    std::vector<int> is;               // sort of each atom, from 1
    std::vector<double> znuc;          // per sort
    std::vector<std::string> name;     // per sort, 10 characters
    std::vector<double> smts;          // per sort, 0 when not given (a.u.)
    double ovrl = 1.22;
    double par = 1.0, vcell = 0.0;
    lattice::Mat3 tran{};
    std::vector<lattice::Vec3> tau;    // units of PAR
    std::string den_prefix;            // atomic-data directory + "den."
    std::string ini_name = "INIFILE";  // where PAR comes from, for a message

    int natom() const { return static_cast<int>(is.size()); }
};

struct SphereRadii {
    std::vector<double> SMT, SMTS, SASA;  // per sort, a.u.
    double RWS = 0.0;
    bool SMT_AUTO = false;
    std::vector<double> RH, RB;           // per atom: first and touching radius (a.u.)
};

// The radius cut to the precision of its printed form: the first six
// characters of its 10-character text read back (2.3456789 -> 2.345).
double cut_to_printed_precision(double r);

// MAKESMT.  A sort without atoms is refused: no radius could be found for
// it and its mesh would be undefined.
SphereRadii MAKESMT(const RadiiInput& in);

}  // namespace scfsetup
