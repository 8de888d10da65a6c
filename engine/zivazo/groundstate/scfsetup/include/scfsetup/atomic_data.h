#pragma once
// The fixed logarithmic mesh of the atomic-data library and the spherical
// potential of a free atom with its spline table (the density files are
// read by atomdata/density_file_reader.h).

#include <string>
#include <vector>

namespace scfsetup {

inline constexpr int NRADAT = 421;

// RATOM(0) = 0 and RATOM(i) = 60 exp((i - 421)/32), i = 1..421; dr/dx equals
// RATOM (0 at the origin).  The same for every sort, so it is kept once.
struct AtomicMesh {
    double HATOM = 0.0;
    std::vector<double> RATOM;   // 0..NRADAT
    std::vector<double> DRATOM;  // 0..NRADAT
};

// MAKESMT_ATMESH.
AtomicMesh MAKESMT_ATMESH();

struct FreeAtom {
    double charge = 0.0;                 // Qtot of the charge check
    std::vector<double> RHOAT, VAT;      // 0..NRADAT
    std::vector<double> b, c, d;         // spline coefficients of VAT over RATOM
    // The potential (Ry) at distance r (a.u.).
    double potential(const AtomicMesh& mesh, double r) const;
};

// The charge check line and the potential of one sort's free atom.  name:
// the sort's 10-character label, path: the density file.
FreeAtom build_free_atom(const AtomicMesh& mesh, std::vector<double> rhoat, double znuc, const std::string& name,
                         const std::string& path);

}  // namespace scfsetup
