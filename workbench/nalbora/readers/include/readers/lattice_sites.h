// Cell reduction and lists of the atom sites of the infinite crystal, and the
// sites that fall into a box.  Lengths are in units of the lattice constant.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

namespace nalbora::readers {

using Vec3 = std::array<double, 3>;

// The translation vectors a1, a2, a3 as one block of nine reals.
struct Translations {
    Vec3 a1{}, a2{}, a3{};
    static Translations from_block(std::span<const double> nine);
    double volume() const;  // a1 . (a2 x a3)
};

// VIZ_CELLVEC: mode < 0 gives the fractional coordinates of p; mode 1 the
// point brought into the cell (each coordinate reduced into [0, 1)); any
// other mode the shortest of the eight corners p' - i a1 - j a2 - k a3.
Vec3 VIZ_CELLVEC(const Translations& t, const Vec3& p, int mode);

// A fractional coordinate reduced into [0, 1): its integer part toward zero
// subtracted, 1 added to a negative rest.
double reduce_fraction(double f);

struct SiteList {
    std::vector<Vec3> positions;
    std::vector<int> atoms;  // 1-based atom each site is an image of
    int capacity = 0;        // natom * max(100, volume ratio)
    int last_index() const { return static_cast<int>(positions.size()) - 1; }
};

// VIZ_SITELIST: every site within R of the origin, nearest first.  The list
// holds at most capacity + 1 sites and uses at most f + 1 translations.
SiteList VIZ_SITELIST(double R, std::span<const Vec3> atom_positions, const Translations& t);

// The search radius of the site lists: 0.1 + 2 W + sqrt(M), W the greatest
// sphere radius over a and M the greatest squared length of the 27 cell
// corners i e1 + j e2 + k e3 (i, j, k = -1, 0, 1).
double search_radius(double greatest_radius_over_a, const Vec3& e1, const Vec3& e2, const Vec3& e3);

// VIZ_SITEFIND: the site whose sphere holds p.  The site list is rebuilt
// when `first_call` is set and kept between calls otherwise.
struct SiteFound {
    Vec3 reduced{};       // p brought into the cell
    Vec3 displacement{};  // reduced point - site
    int atom = 0;         // 1-based; 0 when no sphere holds the point
};
SiteFound VIZ_SITEFIND(std::span<const int> sort_of_atom, const Translations& t, std::span<const double> reciprocal,
                       std::span<const Vec3> atom_positions, double alat, std::span<const double> radii_bohr,
                       const Vec3& p, bool first_call);

// VIZ_SCFSITES: the sites of the crystal in the box A, B, C, D, read from a
// density, potential or atomic-data file.  Mode 1 counts only; any other
// mode also fills positions (3 per site, box coordinates times the edge
// lengths), radii (sphere radius over a) and atoms, which must hold `count`
// entries from an earlier mode-1 call.  error = 1 on a bad file or too
// small arrays.
void VIZ_SCFSITES(const Vec3& A, const Vec3& B, const Vec3& C, const Vec3& D, std::span<double> site_positions,
                  std::span<double> site_radii, std::span<int> site_atoms, int& count, int& natom, int& nsort,
                  int mode, int& error, const std::string& path, std::string* why = nullptr);

}  // namespace nalbora::readers
