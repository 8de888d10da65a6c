#include "scfsetup/interstitial_start.h"

#include "density/plane_wave_transform.h"
#include "engine/k_point_threads.h"
#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"
#include "numkernels/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <sstream>
#include <string>

namespace scfsetup {

using lattice::operator*;
using lattice::operator+;
using lattice::operator-;

namespace {

struct AtomSpline {
    std::vector<double> b, c, d;
    double gauss_exp = 0.0, gauss_amp = 0.0;
};

}  // namespace

std::array<int, 3> INI_MAKESCF_MESG01(const lattice::Vec3& x, const lattice::Mat3& ad, const lattice::Mat3& m,
                                      const std::array<int, 3>& n) {
    std::array<int, 3> k{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double t = lattice::dot(m[c], x);
        k[c] = static_cast<int>(std::lround(t));
        if (std::abs(k[c] - t) >= 0.00001) {
            std::string basis;
            for (const auto& col : ad)
                for (double v : col) basis += kernels::list_directed_real(v);
            engine::stop_in("INI_MAKESCF_MESG01",
                            {"Internal error detected. The point", "cannot be reduced to the first cell.",
                             "Point X (:)=" + kernels::list_directed_real(x[0]) + kernels::list_directed_real(x[1]) +
                                 kernels::list_directed_real(x[2]),
                             "Basis AD(:)=" + basis});
        }
        k[c] = ((k[c] % n[c]) + n[c]) % n[c];
    }
    return k;
}

std::vector<double> LIB_LEGENDRE(double x, int l) {
    std::vector<double> p(static_cast<std::size_t>(std::max(l, 0) + 1), 0.0);
    p[0] = 1.0;
    if (l >= 1) p[1] = x;
    for (int k = 1; k <= l - 1; ++k)
        p[static_cast<std::size_t>(k + 1)] =
            ((2.0 * k + 1.0) / (k + 1.0)) * x * p[static_cast<std::size_t>(k)] - (k / (k + 1.0)) * p[static_cast<std::size_t>(k - 1)];
    return p;
}

namespace {

// The sites in SITEGEN's order of length, in which the contributions are
// added, into `order`, with each site's length in `len`.  Sites of one
// length and one sort add equal terms, so any order among them gives the
// same sum to the bit: a sort by length serves unless some length is shared
// by sites of two sorts, where the exchange sort of SITEGEN decides.  With
// one sort only, the lengths themselves are put in order and no site list is
// formed at all (see sample_pseudo_density).  The buffers are reused from
// point to point.
struct SummationOrder {
    std::vector<double> len;
    std::vector<std::pair<double, std::size_t>> keyed;
    std::vector<std::size_t> order;

    void make(const lattice::SiteList& sites, bool sorted, const std::vector<int>& sort_of_site) {
        const std::size_t n = sites.sites.size();
        len.resize(n);
        order.resize(n);
        for (std::size_t k = 0; k < n; ++k) len[k] = lattice::norm(sites.sites[k]);
        if (sorted) {
            for (std::size_t k = 0; k < n; ++k) order[k] = k;
            return;
        }
        keyed.resize(n);
        for (std::size_t k = 0; k < n; ++k) keyed[k] = {len[k], k};
        // By length alone: the order within a run of equal lengths matters
        // only where the run mixes sorts, and then the exchange sort decides.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto sort_of = [&](std::size_t k) { return sort_of_site[static_cast<std::size_t>(sites.isite[k] - 1)]; };
        for (std::size_t k = 0; k < n; ++k) order[k] = keyed[k].second;
        std::size_t run = 0;  // first entry of the current run of equal lengths
        for (std::size_t k = 1; k < n; ++k) {
            if (keyed[k].first != keyed[run].first) {
                run = k;
            } else if (sort_of(order[k]) != sort_of(order[run])) {
                order = lattice::exchange_order(len);
                return;
            }
        }
    }

    static bool single_sort(const std::vector<int>& sort_of_site) {
        return std::all_of(sort_of_site.begin(), sort_of_site.end(), [&](int s) { return s == sort_of_site.front(); });
    }
};

// Puts lengths in [0, r] (a few beyond r are allowed) in ascending order, as
// std::sort would: they are dealt into buckets of equal volume of the sphere
// of radius r, an order that never contradicts the order of the values (the
// bucket of a length rises with it, its cube and its scaling rounded
// monotonically), and each is then inserted behind the smaller ones, which
// lie in its own bucket or an earlier one.  About one length per bucket
// makes the insertion a short walk, where a general sort compares each
// length with many.  The buffers are the sorter's own, sized for the lists
// of any usual radius; a longer list is left to std::sort.
class LengthSorter {
public:
    void sort(std::vector<double>& len, double r) {
        const std::size_t n = len.size();
        if (n < 2) return;
        if (n > kRoom) {
            std::sort(len.begin(), len.end());
            return;
        }
        const std::size_t nb = n;
        const double scale = static_cast<double>(nb) / (r * r * r);
        std::fill(count_.begin(), count_.begin() + static_cast<std::ptrdiff_t>(nb + 1), std::size_t{0});
        for (std::size_t k = 0; k < n; ++k) {
            const double x = len[k];
            const double b = x * x * x * scale;
            // !(b < nb) also takes a NaN to the last bucket.
            bucket_[k] = !(b < static_cast<double>(nb)) ? nb - 1 : static_cast<std::size_t>(b);
            ++count_[bucket_[k] + 1];
        }
        for (std::size_t b = 1; b <= nb; ++b) count_[b] += count_[b - 1];
        for (std::size_t k = 0; k < n; ++k) dealt_[count_[bucket_[k]]++] = len[k];
        for (std::size_t k = 0; k < n; ++k) {
            const double x = dealt_[k];
            std::size_t j = k;
            for (; j > 0 && x < len[j - 1]; --j) len[j] = len[j - 1];
            len[j] = x;
        }
    }

private:
    static constexpr std::size_t kRoom = 512;
    std::array<std::size_t, kRoom + 1> count_;
    std::array<std::size_t, kRoom> bucket_;
    std::array<double, kRoom> dealt_;
};

// The translations of the crystal other than the lattice's that move the
// mesh onto itself, in steps of the mesh along a1, a2, a3 (from 0 to N - 1):
// those from one atom to another of its sort that take every atom onto an
// atom of the same sort.  The pseudo-density repeats under them.
std::vector<std::array<int, 3>> mesh_translations(const InterstitialStartInput& in, const std::array<int, 3>& n) {
    constexpr double tol = 1e-6;
    const auto fraction = [&](const lattice::Vec3& v, std::size_t c) { return lattice::dot(in.b[c], v); };
    const auto on_lattice = [&](const lattice::Vec3& v) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double f = fraction(v, c);
            if (std::abs(f - std::round(f)) > tol) return false;
        }
        return true;
    };
    std::vector<std::array<int, 3>> shifts;
    if (in.tau.empty()) return shifts;
    for (std::size_t b = 0; b < in.tau.size(); ++b) {
        if (in.is[b] != in.is[0]) continue;
        const lattice::Vec3 t = in.tau[b] - in.tau[0];
        if (on_lattice(t)) continue;
        std::array<int, 3> k{};
        bool fits = true;
        for (std::size_t c = 0; c < 3 && fits; ++c) {
            const double steps = fraction(t, c) * n[c];
            const double whole = std::round(steps);
            fits = std::abs(steps - whole) <= tol * n[c];
            k[c] = ((static_cast<int>(whole) % n[c]) + n[c]) % n[c];
        }
        for (std::size_t a = 0; a < in.tau.size() && fits; ++a) {
            bool found = false;
            for (std::size_t c = 0; c < in.tau.size() && !found; ++c)
                found = in.is[c] == in.is[a] && on_lattice(in.tau[a] + t - in.tau[c]);
            fits = found;
        }
        if (fits && std::find(shifts.begin(), shifts.end(), k) == shifts.end()) shifts.push_back(k);
    }
    return shifts;
}

}  // namespace

std::vector<double> sample_pseudo_density(const InterstitialStartInput& in, const AtomicMesh& mesh, const FftMesh& fft) {
    const auto ns = in.rhoat.size();
    std::vector<AtomSpline> sp(ns);
    const int np = NRADAT + 1;
    for (std::size_t s = 0; s < ns; ++s) {
        auto& a = sp[s];
        a.b.assign(static_cast<std::size_t>(np), 0.0);
        a.c = a.b;
        a.d = a.b;
        numkernels::LIB_SPLINE(np, mesh.RATOM, in.rhoat[s], a.b, a.c, a.d);
        const double r = in.smt[s], h = r / 100.0;
        double f[5];
        for (int k = -2; k <= 2; ++k)
            f[k + 2] = numkernels::LIB_SPLVAL(np, r + k * h, mesh.RATOM, in.rhoat[s], a.b, a.c, a.d);
        if (std::abs(f[2]) > 1e-7) {
            const double slope = (f[0] - f[4] + 8.0 * (f[3] - f[1])) / (12.0 * h);
            a.gauss_exp = -0.5 * slope / (f[2] * r);
        }
        a.gauss_amp = f[2] * std::exp(a.gauss_exp * r * r);
    }
    // The spline's tables as views, formed once for the millions of calls.
    struct Views {
        std::span<const double> y, b, c, d;
    };
    std::vector<Views> views;
    for (std::size_t s = 0; s < ns; ++s) views.push_back({in.rhoat[s], sp[s].b, sp[s].c, sp[s].d});
    const std::span<const double> ratom(mesh.RATOM);

    const auto& n = fft.NFFTG;
    std::vector<double> samples(static_cast<std::size_t>(n[0] * n[1] * n[2]), 0.0);
    // One radius and lattice for every point: the translations are kept.
    const double rmax0 = 10.0 / in.par + 0.00001;
    // What one thread samples with.  The distances of one point come mostly
    // sorted: the cursor's remembered interval spares most searches.
    struct Sampler {
        explicit Sampler(double r, const lattice::Mat3& a) : sites_near(r, a) {}
        lattice::SiteGenerator sites_near;
        std::vector<lattice::Vec3> rel;
        lattice::SiteList sites;
        SummationOrder by_length;
        LengthSorter sorter;
        numkernels::SplineCursor cursor;
        bool overlap = false;
    };
    // The contribution of an atom of sort s (from 0) at distance d to a point
    // whose owner (from 1, 0 for none) is o.
    const auto term = [&](Sampler& w, std::size_t s, double d, int o) {
        const auto density = [&](std::size_t sort, double at) {
            const Views& v = views[sort];
            return numkernels::LIB_SPLVAL(np, at, ratom, v.y, v.b, v.c, v.d, w.cursor);
        };
        if (d <= in.smt[s]) {
            if (o != static_cast<int>(s) + 1) w.overlap = true;
            // A point inside a sphere that the mesh marks as
            // interstitial has no owner's Gaussian: the free atom stands.
            return o == 0 ? density(s, d)
                          : sp[static_cast<std::size_t>(o - 1)].gauss_amp *
                                std::exp(-sp[static_cast<std::size_t>(o - 1)].gauss_exp * d * d);
        }
        return density(s, d);
    };
    const bool single_sort = SummationOrder::single_sort(in.is);
    const std::size_t one_sort = in.is.empty() ? 0 : static_cast<std::size_t>(in.is.front() - 1);
    const auto sort_owning = [&](int p) {
        const int owner = fft.FFTATOM[static_cast<std::size_t>(p)];
        return owner == 0 ? 0 : in.is[static_cast<std::size_t>(owner - 1)];
    };
    // The sum at point p of the sites made for it (or, `grow`, of a cluster
    // grown until it holds a site, said so point by point); false when the
    // cluster must grow and `grow` is not set.
    const auto sample = [&](Sampler& w, int i1, int i2, int i3, bool grow) {
        const int p = fft.point(i1, i2, i3);
        const int o = sort_owning(p);
        const lattice::Vec3 x = double(i1) * fft.FFTSTEP[0] + double(i2) * fft.FFTSTEP[1] + double(i3) * fft.FFTSTEP[2];
        w.rel.resize(in.tau.size());
        for (std::size_t a = 0; a < in.tau.size(); ++a) w.rel[a] = in.tau[a] - x;
        // One sort: the sorted lengths alone make the sum.
        if (single_sort) {
            w.sites_near.lengths(w.rel, w.by_length.len);
            if (w.by_length.len.size() != 1) {
                w.sorter.sort(w.by_length.len, rmax0);
                double v = 0.0;
                for (double r : w.by_length.len) v += term(w, one_sort, in.par * r, o);
                samples[static_cast<std::size_t>(p)] = v;
                return true;
            }
        }
        double rmax = rmax0;
        w.sites_near.unsorted(w.rel, w.sites);
        bool sorted = false;
        if (w.sites.last() == 0 && !grow) return false;
        while (w.sites.last() == 0) {
            engine::warning_from("MAKESCF", {"Cluster size is too small. Trying to increase...",
                                             "New Rmax =" + kernels::list_directed_real(1.3 * rmax)});
            rmax *= 1.3;
            if (rmax > 30.0 / in.par) lattice::no_nearest_neighbour(in.par);
            w.sites = lattice::SITEGEN(rmax, in.a, w.rel);
            sorted = true;
        }
        w.by_length.make(w.sites, sorted, in.is);
        double v = 0.0;
        for (std::size_t k : w.by_length.order) {
            const auto s = static_cast<std::size_t>(in.is[static_cast<std::size_t>(w.sites.isite[k] - 1)] - 1);
            v += term(w, s, in.par * w.by_length.len[k], o);
        }
        samples[static_cast<std::size_t>(p)] = v;
        return true;
    };
    // A point that a translation of the crystal takes from one sampled
    // before it, with an owner of the same sort, has that point's value:
    // the point it is copied from, -1 for a point sampled itself.
    const std::vector<std::array<int, 3>> shifts = mesh_translations(in, n);
    std::vector<int> copy_of(samples.size(), -1);
    for (int i3 = 0; i3 < n[2]; ++i3)
        for (int i2 = 0; i2 < n[1]; ++i2)
            for (int i1 = 0; i1 < n[0]; ++i1) {
                const int p = fft.point(i1, i2, i3);
                const int o = sort_owning(p);
                for (const auto& t : shifts) {
                    const int q = fft.point((i1 + t[0]) % n[0], (i2 + t[1]) % n[1], (i3 + t[2]) % n[2]);
                    if (q < p && sort_owning(q) == o) {
                        copy_of[static_cast<std::size_t>(p)] = q;
                        break;
                    }
                }
            }
    // Each point's sum is its own: the lines of the mesh in fixed chunks on
    // the threads, each chunk with a fresh cursor, so that a value does not
    // depend on which points a thread took before.  A point whose cluster
    // must grow is left for the sweep after, which grows it and says so
    // point by point in mesh order.  A chunk keeps what it prints (a stop),
    // and it is printed in chunk order up to the first chunk that failed.
    const int lines = n[1] * n[2];
    constexpr int lines_per_chunk = 8;
    const int chunks = (lines + lines_per_chunk - 1) / lines_per_chunk;
    // A sample sums the atomic densities of every site of its cluster, each
    // through a spline: about a thousand products for each atom of the cell
    // (1.4 microseconds a sample for fcc Cu).
    constexpr double kSampleWork = 1024.0;
    const int threads =
        engine::threads_for_work(kSampleWork * static_cast<double>(samples.size()) * static_cast<double>(in.tau.size()), chunks);
    std::vector<std::unique_ptr<Sampler>> samplers(static_cast<std::size_t>(threads));
    std::vector<std::vector<int>> left(static_cast<std::size_t>(chunks));
    std::vector<std::string> printed(static_cast<std::size_t>(chunks));
    std::vector<char> failed(static_cast<std::size_t>(chunks), 0);
    std::ostream& out = engine::output();
    try {
        engine::parallel_tasks(chunks, threads, [&](int c, int slot) {
            auto& w = samplers[static_cast<std::size_t>(slot)];
            if (!w) w = std::make_unique<Sampler>(rmax0, in.a);
            w->cursor = numkernels::SplineCursor{};
            std::ostringstream said;
            std::ostream* const before = &engine::output();
            engine::set_output(&said);
            try {
                for (int line = c * lines_per_chunk; line < std::min(lines, (c + 1) * lines_per_chunk); ++line) {
                    const int i2 = line % n[1], i3 = line / n[1];
                    for (int i1 = 0; i1 < n[0]; ++i1) {
                        const int p = fft.point(i1, i2, i3);
                        if (copy_of[static_cast<std::size_t>(p)] < 0 && !sample(*w, i1, i2, i3, false))
                            left[static_cast<std::size_t>(c)].push_back(p);
                    }
                }
            } catch (...) {
                engine::set_output(before);
                printed[static_cast<std::size_t>(c)] = said.str();
                failed[static_cast<std::size_t>(c)] = 1;
                throw;
            }
            engine::set_output(before);
            printed[static_cast<std::size_t>(c)] = said.str();
        });
    } catch (...) {
        for (int c = 0; c < chunks; ++c) {
            out << printed[static_cast<std::size_t>(c)];
            if (failed[static_cast<std::size_t>(c)]) break;
        }
        out.flush();
        throw;
    }
    for (const std::string& said : printed) out << said;
    bool overlap = false;
    for (const auto& w : samplers) overlap = overlap || (w && w->overlap);
    Sampler grower(rmax0, in.a);
    for (const std::vector<int>& points : left)
        for (const int p : points) sample(grower, p % n[0], (p / n[0]) % n[1], p / (n[0] * n[1]), true);
    overlap = overlap || grower.overlap;
    for (std::size_t p = 0; p < samples.size(); ++p)
        if (copy_of[p] >= 0) samples[p] = samples[static_cast<std::size_t>(copy_of[p])];
    if (overlap)
        engine::warning_from("MAKESCF", {"Error during building interstitial density", "was detected. Probably MT spheres OVERLAP!",
                                         "If this is intended, ignore this message."});
    return samples;
}

void MAKESCF_INT(const InterstitialStartInput& in, const AtomicMesh& mesh, const FftMesh& fft, const PlaneWaves& pw,
                 density::DensityArrays& rho) {
    if (pw.NPLW < 0) return;
    const auto samples = sample_pseudo_density(in, mesh, fft);
    std::vector<lattice::Vec3> g;
    for (const auto& k : pw.KVEC) {
        const lattice::Vec3 v = double(k[0]) * in.b[0] + double(k[1]) * in.b[1] + double(k[2]) * in.b[2];
        INI_MAKESCF_MESG01(v, in.b, in.a, fft.NFFTG);
        g.push_back(v);
    }
    std::vector<density::cplx> w(samples.begin(), samples.end()), work(samples.size()), t(g.size());
    density::REDFCEL_PT(t, w, work, fft.NFFTG, fft.FFTSTEP, in.a, g, {0, 0, 0});
    for (std::size_t ig = 0; ig < g.size(); ++ig) {
        rho.RHO_PW(static_cast<int>(ig), 0, 0) = t[ig] / static_cast<double>(in.nspin);
        rho.RHO_PW(static_cast<int>(ig), in.nspin - 1, 0) = t[ig] / static_cast<double>(in.nspin);
    }
}

}  // namespace scfsetup
