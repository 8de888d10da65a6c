#pragma once
// Site lists and short images of vectors.
//
// SITEGEN lists every point "translation + centre" within a radius of the
// origin, sorted by length with the exchange sort below.  The order among
// sites of equal length is part of what later files hold (clusters, FTRFILE,
// the hopping environments), so it is reproduced exactly: translations in the
// order i1 outer, i2, i3 inner, centres innermost, then for i = 0..n-1 and
// j = i+1..n-1 an exchange whenever |s_i| > |s_j| strictly.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lattice/vec3.h"

namespace lattice {

struct SiteList {
    std::vector<Vec3> sites;  // SITES(:, 0..NSITE)
    std::vector<int> isite;   // ISITE: centre of each site, from 1
    int last() const { return static_cast<int>(sites.size()) - 1; }  // NSITE; -1 when empty
};

// r: radius; t: three translations (columns); centres: the centres.  A list
// that outgrows the capacity of the volume estimate stops the run with the
// "Subscript out of bounds detected." lines.
SiteList SITEGEN(double r, const Mat3& t, std::span<const Vec3> centres);

// The order SITEGEN's exchange sort puts these lengths in: entry k of the
// sorted list is entry order[k] of the input.
std::vector<std::size_t> exchange_order(std::vector<double> len);

// SITEGEN for many sets of centres with one radius and one lattice: the
// translations are generated once and reused while they cover the radius a
// set of centres needs.  The lists are SITEGEN's, element for element.
class SiteGenerator {
public:
    SiteGenerator(double r, const Mat3& t);
    SiteList operator()(std::span<const Vec3> centres);
    // The same sites in the order they were generated, before the sort.
    SiteList unsorted(std::span<const Vec3> centres);
    // The same into `out`, whose storage is reused from call to call.
    void unsorted(std::span<const Vec3> centres, SiteList& out);
    // The lengths of the same sites into `len` (reused), norm(site) to the
    // bit, in an order of their own: for callers that need no more of a site
    // and put the lengths in order themselves.
    void lengths(std::span<const Vec3> centres, std::vector<double>& len);

private:
    // Calls keep(site, its square length, centre index from 0) for each site,
    // in the order of generation or, when any order will do, translation by
    // translation shortest first.
    template <class Keep>
    void sweep(std::span<const Vec3> centres, bool any_order, Keep&& keep);

    double r_;
    Mat3 t_;
    double covered_ = -1.0;  // radius the translations below were generated for
    std::vector<Vec3> translations_;
    std::vector<double> lengths_;
    struct Translation {
        Vec3 vector;
        double length;
    };
    // The same translations by length, made by the first sweep that wants
    // them and emptied whenever the translations are generated anew.
    std::vector<Translation> shortest_first_;
    // For the centres, reduced into the cell, that fall into one cube of a
    // grid: the positions in shortest_first_ of the translations that can
    // bring such a centre within the radius, made when first needed and
    // emptied with shortest_first_.
    struct CandidateCubes {
        double side = 0.0, low = 0.0;
        long per_axis = 0;
        std::vector<std::vector<std::uint32_t>> lists;
        std::vector<char> made;
    } cubes_;
    std::vector<Vec3> reduced_;  // the centres of the last call, reduced into the cell
};

// The shortest of v and v + translations[i] (strictly shorter replaces; the
// first of equally short images wins).  `shift` receives the translation used.
Vec3 LIB_SHORTVEC(const Vec3& v, std::span<const Vec3> translations, Vec3& shift);

// Reduction of x into the cell of t1, t2, t3.  mode < 0: fractional
// coordinates; mode 1: the position with each coordinate reduced into [0, 1)
// (integer part truncated, 1 added when negative); otherwise the shortest of
// that position minus 0 or 1 times each translation (k outer, l, m inner,
// strictly shorter replaces).
Vec3 LIB_MINDIST(const Vec3& t1, const Vec3& t2, const Vec3& t3, const Vec3& x, int mode);

// out = u x v (the library's own copy of the vector product).
inline Vec3 LIB_CROSSR(const Vec3& u, const Vec3& v) { return cross(u, v); }

// The end of a neighbour search that reached 30 a.u.: the lattice parameter
// is named, since a huge one is the usual cause.
[[noreturn]] void no_nearest_neighbour(double par, std::string_view ini_name = "INIFILE");

}  // namespace lattice
