#pragma once
// The crystal of a run as the structure reader leaves it: lattice, atoms,
// strain, reciprocal lattice, Brillouin-zone cell and high-symmetry lines.
// Lengths are in units of the lattice parameter `par`, reciprocal vectors in
// units of 1/`par` without the factor 2 pi, the volume in cubic atomic units.

#include <array>
#include <string>
#include <vector>

namespace zivazo {

using Vec3 = std::array<double, 3>;
// A 3x3 matrix stored as m[row][col].
using Mat3 = std::array<Vec3, 3>;

inline constexpr Mat3 IDENTITY3{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// One high-symmetry line: labels and the two end points.
struct SymmetryLine {
    std::array<char, 2> labels{' ', ' '};
    std::array<Vec3, 2> points{};
};

struct StructureRecord {
    std::string slabl = "struc";  // title, 64 characters
    int natom = 0;
    double btoa = 1.0;
    double ctoa = 1.0;
    int istrn = 1;
    int nvecs = 500;
    double evald = 1.0;
    int isys = 0;                 // rotation system: 0 later, 1 cubic, 2 hexagonal, 3 from KOVFILE
    std::string kovfile;          // KOVFILE name
    int zonemode = 0;             // 0 zone = reciprocal cell, 1 zone from section zone

    Mat3 strn = IDENTITY3;
    Mat3 strninv = IDENTITY3;
    std::array<Vec3, 3> rbas{};   // strained primitive translations
    std::array<Vec3, 3> rlat{};   // reciprocal vectors of rbas: rbas[i] . rlat[j] = delta_ij
    double volume = 0.0;
    std::array<Vec3, 3> kbas{};   // Brillouin-zone cell of the k-point steps

    std::vector<Vec3> basis;      // strained positions, one per atom of the settings
    std::vector<Vec3> atpos;      // strained displaced positions: what the calculation uses

    int lattice_kind = 0;         // index into LATTICE_KIND_NAMES, 0 when none matched
    int ndirs = 0;
    std::vector<SymmetryLine> dirs;

    Vec3 kshift{};
    int nklist = 0;
};

// STR_VECPRD: result = u x v.
void STR_VECPRD(Vec3& result, const Vec3& u, const Vec3& v);

double dot(const Vec3& u, const Vec3& v);
Vec3 cross(const Vec3& u, const Vec3& v);

}  // namespace zivazo
