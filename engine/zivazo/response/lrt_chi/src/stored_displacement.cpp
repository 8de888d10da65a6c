/*
 * Works out from the starting gradient in a stored file which perturbation it belongs to, and
 * stops the run when that is not the one asked for. For a DROFILE the weight of the gradient in
 * the atomic spheres gives both atom and polarisation. For a DPSFILE the phases between opposite
 * plane waves give the polarisation. Both searches may end undecided, and the two require
 * functions let an undecided file pass.
 */
#include "lrt_chi/stored_displacement.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <array>
#include <cstddef>
#include <vector>

namespace lrt_chi {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// For my = -1 and atom 3 this gives "polarisation m (-1) of atom 3".
std::string label(int my, int atom) {
    const char* letter = my < 0 ? "m" : my == 0 ? "z" : "p";
    return std::string("polarisation ") + letter + " (" + std::to_string(my) + ") of atom " + std::to_string(atom);
}

// A share below which a sphere or a channel counts as empty beside the
// largest: the other spheres' gradients are zero by construction, and the
// l = 1 channels of other m hold the non-spherical terms only.
constexpr double kEmptyShare = 0.1;

}  // namespace

// Sums the squared moduli of G for each sphere and for its three l = 1 channels, then takes the
// largest of each. The result is left as constructed when a second sphere or channel holds more
// than kEmptyShare of the largest: norms of 1.0 and 0.05 name the first atom, 1.0 and 0.2 name
// none.
DisplacementInFile displacement_in(DroLayout& layout) {
    const SphereSizes& s = layout.sizes();
    std::vector<double> atom_norm(at(s.natom), 0.0);
    std::vector<std::array<double, 3>> l1(at(s.natom), {0.0, 0.0, 0.0});
    for (int a = 1; a <= s.natom; ++a) {
        const int sort = s.sort_of[at(a - 1)];
        const int nrad = s.nrad[at(sort - 1)], nlm = (s.lmaxv[at(sort - 1)] + 1) * (s.lmaxv[at(sort - 1)] + 1);
        for (int v = 1; v <= s.norbs; ++v)
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int lm = 1; lm <= nlm; ++lm)
                    for (int i = 0; i <= nrad; ++i) {
                        const double x = std::norm(layout.rad('G', i, lm, a, sp, v));
                        atom_norm[at(a - 1)] += x;
                        // Channels 2, 3 and 4 go to slots 0, 1 and 2, which become my = -1, 0 and
                        // 1 at the end.
                        if (lm >= 2 && lm <= 4) l1[at(a - 1)][at(lm - 2)] += x;
                    }
    }
    DisplacementInFile d;
    const auto largest = std::max_element(atom_norm.begin(), atom_norm.end());
    // With no atoms max_element returns end(), which must not be dereferenced; the negated
    // comparison also turns back a NaN.
    if (largest == atom_norm.end() || !(*largest > 0.0)) return d;
    for (std::size_t a = 0; a < atom_norm.size(); ++a)
        if (a != at(static_cast<int>(largest - atom_norm.begin())) && atom_norm[a] > kEmptyShare * *largest) return d;
    const std::size_t a = at(static_cast<int>(largest - atom_norm.begin()));
    const auto& c = l1[a];
    const auto best = std::max_element(c.begin(), c.end());
    for (std::size_t m = 0; m < 3; ++m)
        if (m != at(static_cast<int>(best - c.begin())) && c[m] > kEmptyShare * *best) return d;
    // If the l = 1 channels are all zero the loop above lets them through, since 0 > 0 is false,
    // so the answer is marked unknown here.
    d.known = *best > 0.0;
    d.atom = static_cast<int>(a) + 1;
    d.my = static_cast<int>(best - c.begin()) - 1;
    return d;
}

void require_displacement(DroLayout& layout, int my, int iptb, const std::string& file, const std::string& routine) {
    const DisplacementInFile d = displacement_in(layout);
    if (!d.known || (d.atom == iptb && d.my == my)) return;
    engine::stop_in(routine,
                    {"The DROFILE " + file + " holds the displacement " + label(d.my, d.atom) +
                         " (its starting gradient says so);",
                     "the run reads it as " + label(my, iptb) +
                         ": a file of another perturbation stands in its place. Put back the file of that "
                         "perturbation, or run fstart of its q-point again."},
                    "<" + routine + ">:: DROFILE OF ANOTHER PERTURBATION");
}

// Returns -1, 0 or 1, or 2 when the file does not settle it. If the gradient on g is a = i k c,
// and the coefficient on -g is the conjugate of c, then the gradient there is b = conj(a) k /
// conj(k). The factor c drops out, so the phase tells which component k was used. Each m is scored
// by how far the stored pairs miss this relation.
int polarisation_in(DpsLayout& layout, int nspin, int norbs) {
    const PlaneWaveHeader& h = layout.header();
    // Bounded by the vectors really present; an empty list gives -1 and so an undecided result.
    const int n = std::min(h.nplw0, static_cast<int>(h.gplw0.size()) - 1);
    if (n < 1) return 2;
    // The wave of each vector, by its components rounded to 1e-6.
    auto key = [](const std::array<double, 3>& g) {
        // Integer keys let g and -g find each other although their last digits may differ; llround
        // treats both signs alike.
        return std::array<long long, 3>{std::llround(g[0] * 1e6), std::llround(g[1] * 1e6), std::llround(g[2] * 1e6)};
    };
    std::map<std::array<long long, 3>, int> wave;
    for (int i = 0; i <= n; ++i) wave.emplace(key(h.gplw0[at(i)]), i);
    const double s = std::sqrt(0.5);
    std::array<double, 3> misfit{0.0, 0.0, 0.0};
    double total = 0.0;
    for (int i = 1; i <= n; ++i) {
        const std::array<double, 3>& g = h.gplw0[at(i)];
        const auto minus = wave.find(key({-g[0], -g[1], -g[2]}));
        // A vector without its opposite in the list, or one that is its own opposite such as zero,
        // has no phase to compare.
        if (minus == wave.end() || minus->second == i) continue;
        const double size = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        for (int v = 1; v <= norbs; ++v)
            for (int sp = 1; sp <= nspin; ++sp) {
                const cplx a = layout.at('G', i, sp, v), b = layout.at('G', minus->second, sp, v);
                // A pair met from both ends counts twice here and in misfit alike, so the shares
                // compared below do not change.
                total += std::norm(a) + std::norm(b);
                for (int m = -1; m <= 1; ++m) {
                    // For g = (1, 1, 0) the ratio k / conj(k) is -i for m = -1 and i for m = 1, so
                    // the two are told apart. For g = (1, 0, 0) it is 1 for both, and such waves
                    // alone decide nothing.
                    const cplx k = m == 0 ? cplx(g[2]) : m < 0 ? cplx(g[0], -g[1]) * s : -cplx(g[0], g[1]) * s;
                    // A component that vanishes on this wave leaves its gradient zero there.
                    misfit[at(m + 1)] += std::abs(k) <= 1e-9 * size ? std::norm(a) + std::norm(b)
                                                                     : std::norm(b - std::conj(a) * (k / std::conj(k)));
                }
            }
    }
    if (!(total > 0.0)) return 2;
    const auto best = std::min_element(misfit.begin(), misfit.end());
    // Its own component fits to rounding; another misses by a share of the whole.
    if (!(*best <= 1e-6 * total)) return 2;
    // A good fit is not enough: each other component must clearly fail. With total = 1 and misfits
    // of 0, 0.5 and 0.05 the third is too close, and the result is 2.
    for (std::size_t m = 0; m < 3; ++m)
        if (m != at(static_cast<int>(best - misfit.begin())) && !(misfit[m] > kEmptyShare * total)) return 2;
    return static_cast<int>(best - misfit.begin()) - 1;
}

// Compares the polarisation alone, as the phases do not name an atom; iptb is used for the
// message.
void require_polarisation(DpsLayout& layout, int nspin, int norbs, int my, int iptb, const std::string& file,
                          const std::string& routine) {
    const int found = polarisation_in(layout, nspin, norbs);
    if (found == 2 || found == my) return;
    const auto letter = [](int m) { return std::string(m < 0 ? "m" : m == 0 ? "z" : "p") + " (" + std::to_string(m) + ")"; };
    engine::stop_in(routine,
                    {"The DPSFILE " + file + " holds polarisation " + letter(found) +
                         " (the phases of its starting gradient say so);",
                     "the run reads it as polarisation " + letter(my) + " of atom " + std::to_string(iptb) +
                         ": a file of another perturbation stands in its place. Put back the file of that "
                         "perturbation, or run fstart of its q-point again."},
                    "<" + routine + ">:: DPSFILE OF ANOTHER PERTURBATION");
}

}  // namespace lrt_chi
