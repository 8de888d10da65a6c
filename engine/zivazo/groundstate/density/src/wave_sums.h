#pragma once
// What the multipole moments and the auxiliary charge share in their sums
// over the plane waves: the components they run over, the complex products
// written out as the complex operators round them for finite values
// (re = ac − bd, im = ad + bc), so that the sums keep their bits, without
// the operators' check for a NaN result (the callers check the whole
// result), and the walk that takes a wave with its −G.

#include "density/moment_tables.h"
#include "density/representation.h"
#include "numkernels/complex_product.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace density {

// One allowed component of an atom: its l, its packed index and its
// harmonic slot in the moment tables.
struct UsedComponent {
    int l, c, slot;
};

// The allowed components of every atom in (l, m) order, all atoms in one
// list: atom a's are used[first[a]] .. used[first[a + 1] − 1].
struct ComponentList {
    std::vector<UsedComponent> used;
    std::vector<std::size_t> first;
};

inline ComponentList component_list(const Layout& lay, const SiteComponents& comps, const MomentTables& tab) {
    ComponentList list;
    list.first.assign(static_cast<std::size_t>(lay.NATOM) + 1, 0);
    for (int a = 0; a < lay.NATOM; ++a) {
        const int L = lay.lmaxv_of_atom(a);
        for (int l = 0; l <= L; ++l)
            for (int mm = -l; mm <= l; ++mm) {
                const int lm = l * (l + 1) + mm + 1;
                const int c = comps.component(lm, a);
                if (c >= 0) list.used.push_back({l, c, tab.slot(lm)});
            }
        list.first[static_cast<std::size_t>(a) + 1] = list.used.size();
    }
    return list;
}

// The partner −G of wave g when it comes later and `joins(g, h)` holds: it
// is marked taken and returned, −1 otherwise.  A walk over the waves skips
// the taken ones.
template <class Joins>
int take_partner(const MomentTables& tab, int g, std::vector<char>& taken, Joins joins) {
    const int h = tab.partner(g);
    if (h <= g || !joins(g, h)) return -1;
    taken[static_cast<std::size_t>(h)] = 1;
    return h;
}

// The walk over the waves, made before the sums: each wave not taken as an
// earlier wave's partner, in wave order, and the partner it takes (-1 for
// none).
struct WaveVisit {
    int g;
    int partner;
    bool pair() const { return partner >= 0; }
};

template <class Joins>
std::vector<WaveVisit> wave_visits(const MomentTables& tab, int nplw, Joins joins) {
    std::vector<WaveVisit> visits;
    std::vector<char> taken(static_cast<std::size_t>(nplw + 1), 0);
    for (int g = 0; g <= nplw; ++g) {
        if (taken[static_cast<std::size_t>(g)]) continue;
        visits.push_back({g, take_partner(tab, g, taken, joins)});
    }
    return visits;
}

// Runs body(first, end) for blocks of the atoms first .. end − 1 side by
// side, about `products` complex products in all.  The sums of each atom's
// components over the waves are that atom's own, each in the order of the
// waves, so the split leaves their bits as they are; each block walks the
// waves itself.
void by_atom_blocks(std::size_t natom, double products, const std::function<void(std::size_t first, std::size_t end)>& body);

// The written-out complex product of the inner loops (the band sums' own).
using numkernels::times;

// The waves G and −G of a real function f, f(−G) = f(G)*, summed with one
// factor each: x + (−1)^l x* is 2 Re x for even l and 2i Im x for odd l.
// Returns c times it for a complex c.
inline std::complex<double> pair_term(std::complex<double> c, std::complex<double> x, int l) {
    if (l % 2 == 0) {
        const double v = 2.0 * x.real();
        return {c.real() * v, c.imag() * v};
    }
    const double v = 2.0 * x.imag();
    return {-c.imag() * v, c.real() * v};
}

// The largest |f(G)| of a field over the waves, the scale of its rounding.
template <class Field>
double largest_value(const Field& f, int nplw, int s, int b) {
    double m = 0.0;
    for (int g = 0; g <= nplw; ++g) m = std::max(m, std::abs(f(g, s, b)));
    return m;
}

// f(h) = f(g)* to rounding of the field's scale.
inline bool conjugates(std::complex<double> fg, std::complex<double> fh, double scale) {
    return std::abs(fh - std::conj(fg)) <= 1e-13 * scale;
}

}  // namespace density
