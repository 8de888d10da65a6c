#include "atomsmode/bath_configs.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "numlib/helpers.h"
#include "numlib/roots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

namespace atoms_mode {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

using Mask = std::uint32_t;  // bit p: energy-ordered position p occupied

// Patterns of k electrons in w slots in increasing integer order; k = 0 is
// the one empty pattern.  Nothing for w of 32 or more.
std::vector<Mask> patterns(int k, int w) {
    if (k == 0) return {0u};
    std::vector<Mask> out;
    if (w >= 32 || k > w) return out;
    const std::uint64_t top = std::uint64_t{1} << w;
    for (std::uint64_t v = 1; v < top; ++v)
        if (std::popcount(v) == k) out.push_back(static_cast<Mask>(v));
    return out;
}

bool occupied(Mask m, int p) { return ((m >> p) & 1u) != 0; }

// The ground filling: every group below the partly filled one occupied, the
// partly filled group filled in every way.
std::vector<Mask> ground_filling(const std::vector<int>& group, int nfill) {
    int before = 0, start = 0, d = 0, r = 0;
    bool partial = false;
    for (const int size : group) {
        if (before + size > nfill) {
            d = size;
            r = nfill - before;
            partial = true;
            break;
        }
        before += size;
        start += size;
    }
    if (!partial) d = r = 0;
    if (r > d) engine::TERMINATE("<RAT_CLSDIAG_BATH>: Wrong Filling");
    const Mask below = start >= 32 ? ~0u : ((Mask{1} << start) - 1u);
    std::vector<Mask> base;
    for (const Mask v : patterns(r, d)) base.push_back(below | (v << start));
    const double ngro = std::round(std::tgamma(d + 1.0) / (std::tgamma(r + 1.0) * std::tgamma(d - r + 1.0)));
    if (static_cast<double>(base.size()) != ngro) engine::TERMINATE("<RAT_CLSDIAG_BATH>::IGRO.NE.NGRO");
    return base;
}

struct RootSearch {
    double mu = 0.0, f = 0.0;
    int conv = numlib::kIntRootSearching;
    double xa = 0.0, xb = 0.0;  // the last trial interval
};

// LIB_INTROOT's search for the zero of residual(x) from [xmin, xmax], its
// messages to `unit`.
template <class F>
RootSearch search_root(F residual, double xmin, double xmax, std::ostream& unit) {
    RootSearch r;
    numlib::IntRootState state;
    int step = 0;
    numlib::LIB_INTROOT(state, r.mu, 0.0, xmin, xmax, step, r.conv, unit, 1.0e-5, 50);
    while (r.conv == numlib::kIntRootSearching) {
        ++step;
        r.f = residual(r.mu);
        numlib::LIB_INTROOT(state, r.mu, r.f, xmin, xmax, step, r.conv, unit, 1.0e-5, 50);
    }
    r.xa = state.xa;
    r.xb = state.xb;
    // Between two levels far apart on the scale of the temperature the
    // residual is flat to many digits: the steps in x then stay large while
    // the count already holds.  Such an x is a root of the count.
    if (r.conv == numlib::kIntRootNoConvergence) {
        const double f = residual(r.mu);
        if (std::fabs(f) <= 1.0e-5) {
            r.f = f;
            r.conv = numlib::kIntRootConverged;
        }
    }
    return r;
}

// The bath's chemical potential at the fictitious temperature t: the mu at
// which the Fermi occupations of the energy-ordered orbitals e hold nfill
// electrons to 1e-5, and the last residual.  The search starts on the levels' span
// widened by five times its width and widens it step by step; the
// occupations change only within 60 t of a level (the exponential is clipped
// there), so at a t of the order of the span or more the root lies beyond
// every interval that widening reaches.  Then the search runs again in
// mu / t over the whole range where the occupations change.  A search that
// finds no root stops the run: a thermal set built on a wrong mu would keep
// the wrong bath configurations.
RootSearch bath_chemical_potential(const std::vector<double>& e, int nfill, double t) {
    const double a = e.front(), b = e.back();
    double w = std::fabs(b - a);
    if (w <= 1.0e-10) w = 1.0;
    auto residual = [&](double mu) {
        double s = 0.0;
        for (const double x : e) s += 1.0 / (numlib::LIB_EXPCUT((x - mu) / t) + 1.0);
        return nfill - s;
    };
    std::ostringstream first_messages;
    RootSearch r = search_root(residual, a - 5.0 * w, b + 5.0 * w, first_messages);
    if (r.conv == numlib::kIntRootConverged) return r;
    RootSearch scaled = search_root([&](double u) { return residual(u * t); }, (a - 5.0 * w) / t - 60.0,
                                    (b + 5.0 * w) / t + 60.0, first_messages);
    if (scaled.conv == numlib::kIntRootConverged) {
        scaled.mu *= t;
        return scaled;
    }
    engine::output() << first_messages.str();
    engine::stop_in("RAT_CLSDIAG_BATH",
                    {"RATFILE <SECTION=CLUS>, exctemp = " + kernels::list_directed_real(t) + ":",
                     "no chemical potential of the bath levels holds " + std::to_string(nfill) + " of their " +
                         std::to_string(e.size()) + " electrons;",
                     "last interval searched: mu =" + kernels::list_directed_real(scaled.xa * t) + " .." +
                         kernels::list_directed_real(scaled.xb * t) + " Ry.",
                     "Set exctemp = 0 (the ground filling) or nexcpar = -1 (the complete sector)."});
}

// The thermal set at the fictitious temperature t over the energy-ordered
// orbitals e.
std::vector<Mask> thermal_set(const std::vector<double>& e, int nfill, double t, double epshub) {
    const int nb = static_cast<int>(e.size());
    // The empty and the full bath are one configuration each, whatever mu:
    // their count has no root to search (the residual keeps its sign).
    if (nfill == 0 || nfill == nb) return patterns(nfill, nb);
    const RootSearch root = bath_chemical_potential(e, nfill, t);
    const double mu = root.mu, f = root.f;
    // The window: the fewest lowest orbitals whose occupations hold the
    // filling to within the last residual.
    int m = nb;
    double s = 0.0;
    for (int k = 1; k <= nb; ++k) {
        s += 1.0 / (numlib::LIB_EXPCUT((e[z(k - 1)] - mu) / t) + 1.0);
        if (std::fabs(s - nfill) <= f) {
            m = k;
            break;
        }
    }
    std::vector<Mask> all = patterns(nfill, m);
    std::vector<double> en;
    std::vector<int> idx;
    for (std::size_t k = 0; k < all.size(); ++k) {
        double x = 0.0;
        for (int p = 0; p < nb; ++p)
            if (occupied(all[k], p)) x += e[z(p)];
        en.push_back(x);
        idx.push_back(static_cast<int>(k));
    }
    exchange_sort(en, idx);
    std::vector<double> wt(en.size(), 1.0);
    double sum = en.empty() ? 0.0 : 1.0;
    for (std::size_t k = 1; k < en.size(); ++k) {
        wt[k] = wt[k - 1] * numlib::LIB_EXPCUT(-(en[k] - en[k - 1]) / t);
        sum += wt[k];
    }
    double check = 0.0;
    for (double& x : wt) {
        x /= sum;
        check += x;
    }
    if (std::fabs(check - 1.0) > 1.0e-10) engine::TERMINATE("<RAT_CLSDIAG_BATH>:: Normalization error");
    std::vector<Mask> base;
    for (std::size_t k = 0; k < en.size(); ++k)
        if (wt[k] > epshub) base.push_back(all[z(idx[k])]);
    return base;
}

// Generations of one-electron moves out of the base configurations.
std::vector<Mask> excite(std::vector<Mask> list, int nb, int nexcpar) {
    int ilow = nb, ihigh = nb;
    if (!list.empty()) {
        ilow = 0;
        while (ilow < nb && std::all_of(list.begin(), list.end(), [&](Mask c) { return occupied(c, ilow); })) ++ilow;
        ihigh = 0;
        for (int p = nb; p >= 1; --p)
            if (std::any_of(list.begin(), list.end(), [&](Mask c) { return occupied(c, p - 1); })) {
                ihigh = p;
                break;
            }
        if (ihigh == 0) ihigh = nb;
    }
    std::vector<Mask> sources = list;
    for (int g = 1; g <= nexcpar && !sources.empty(); ++g) {
        std::vector<Mask> added;
        if (ilow < nb)
            for (const Mask src : sources)
                for (int i = 0; i < ihigh; ++i) {
                    if (!occupied(src, i)) continue;
                    const Mask emptied = src & ~(Mask{1} << i);
                    for (int j = ilow; j < nb; ++j) {
                        if (j == i || occupied(src, j)) continue;
                        const Mask v = emptied | (Mask{1} << j);
                        if (std::find(added.begin(), added.end(), v) != added.end()) continue;
                        if (std::find(list.begin(), list.end(), v) != list.end()) continue;
                        if (std::popcount(v) != std::popcount(src))
                            engine::TERMINATE("<RAT_CLSDIAG_BMAT>:: NFVEC.NE.NFILL");
                        added.push_back(v);
                    }
                }
        list.insert(list.end(), added.begin(), added.end());
        sources = std::move(added);
    }
    return list;
}

}  // namespace

void exchange_sort(std::vector<double>& key, std::vector<int>& index) {
    const std::size_t n = key.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (key[j] < key[i]) {
                std::swap(key[i], key[j]);
                std::swap(index[i], index[j]);
            }
}

int BathConfigs::find(std::uint32_t c) const {
    const auto it = std::find(code.begin(), code.end(), c);
    return it == code.end() ? -1 : static_cast<int>(it - code.begin());
}

BathConfigs RAT_CLSDIAG_BATH(std::span<const double> ebat, int nfill, const BathSelection& sel) {
    const int nb = static_cast<int>(ebat.size());
    BathConfigs out;
    if (nfill < 0 || nfill > nb) return out;
    if (sel.nexcpar == -1) {
        const std::vector<Mask> all = patterns(nfill, nb);
        const double k = std::round(std::tgamma(nb + 1.0) / (std::tgamma(nfill + 1.0) * std::tgamma(nb - nfill + 1.0)));
        if (static_cast<double>(all.size()) != k) engine::TERMINATE("<SPECBATH>::IFOC.NE.NFOCBATH");
        out.code = all;
    } else {
        std::vector<double> e(ebat.begin(), ebat.end());
        std::vector<int> indx(z(nb));
        for (int i = 0; i < nb; ++i) indx[z(i)] = i;
        exchange_sort(e, indx);
        for (int p = 0; p < nb; ++p)
            if (std::fabs(ebat[z(indx[z(p)])] - e[z(p)]) > 1.0e-8)
                engine::TERMINATE("<RAT_CLSDIAG_BATH>:: Wrong ordering!");
        std::vector<int> group;
        for (int p = 0; p < nb; ++p) {
            if (p == 0 || std::fabs(e[z(p - 1)] - e[z(p)]) > sel.epsdeg)
                group.push_back(1);
            else
                ++group.back();
        }
        int total = 0;
        for (const int g : group) total += g;
        if (total != nb) engine::TERMINATE("<RAT_CLSDIAG_BATH>: Wrong degeneracy");
        std::vector<Mask> base = std::fabs(sel.exctemp) <= 1.0e-10 ? ground_filling(group, nfill)
                                                                   : thermal_set(e, nfill, sel.exctemp, sel.epshub);
        for (const Mask m : excite(std::move(base), nb, sel.nexcpar)) {
            std::uint32_t c = 0;
            for (int p = 0; p < nb; ++p)
                if (occupied(m, p)) c |= std::uint32_t{1} << indx[z(p)];
            out.code.push_back(c);
        }
    }
    std::vector<double> en;
    std::vector<int> order;
    for (std::size_t k = 0; k < out.code.size(); ++k) {
        double x = 0.0;
        for (int j = 0; j < nb; ++j)
            if ((out.code[k] >> j) & 1u) x += ebat[z(j)];
        en.push_back(x);
        order.push_back(static_cast<int>(k));
    }
    exchange_sort(en, order);
    std::vector<std::uint32_t> sorted;
    for (const int k : order) sorted.push_back(out.code[z(k)]);
    out.code = std::move(sorted);
    out.energy = std::move(en);
    return out;
}

}  // namespace atoms_mode
