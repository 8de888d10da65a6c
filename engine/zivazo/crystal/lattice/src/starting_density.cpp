/*
 * Builds the starting charge density of a crystal by superposing free-atom densities and writes
 * it, renormalised, when no density file exists yet. MAKESCF reads one atomic density per sort
 * into RHOAT, which MAKESCF_MTS then needs: it finds the neighbours of each atom, expands their
 * densities in harmonics about that atom on the library mesh, and splines the result onto the
 * atom's own mesh. MAKESCF then integrates the charge, scales it to the sum of nuclear charges and
 * hands it to the write callback. RHOAT follows the order of the sorts, and atom and sort numbers
 * count from one.
 */
#include "lattice/starting_density.h"

#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>

#include "atomdata/density_file_reader.h"
#include "engine/allocation.h"
#include "engine/memory_book.h"
#include "engine/run_stop.h"
#include "harmonics/spline_mesh.h"
#include "harmonics/ylm.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "lattice/sites.h"
#include "radial/quadrature.h"

namespace lattice {

namespace {

// Logarithmic step of the library mesh: neighbouring radii differ by the factor exp(1/32), so an
// integral over r becomes a sum over the index with an extra factor r.
constexpr double kH = 1.0 / 32.0;

// Spline of (x, y) evaluated at xo.
std::vector<double> spline_at(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& xo) {
    std::vector<double> d1(x.size()), d2(x.size()), yo(xo.size()), o1(xo.size()), o2(xo.size());
    harmonics::SPLIN3(x, y, d1, d2, xo, yo, o1, o2);
    return yo;
}

// The integral over all samples: the last value of the running integral.
double simpson_total(double h, std::span<const double> f) {
    std::vector<double> running(f.size());
    radial::LIB_SIMPSON(h, f, running);
    return running.empty() ? 0.0 : running.back();
}

// One group of neighbours that contribute the same radial integrals: dist is in a.u. (length times
// PAR), atom is the one-based index from isite, and ysum is indexed by the LMINDEX position less
// one.
struct Shell {
    double dist = 0.0;
    int atom = 0;
    std::vector<cplx> ysum;  // per allowed harmonic position
};

}  // namespace

// Index 0 stands for the origin, which a logarithmic mesh cannot reach. Code that divides by a
// radius or takes its logarithm must therefore start at index 1.
double rlib(int j) { return j == 0 ? 0.0 : atomdata::library_radius(j); }

// Expects RHOAT to hold one density per sort with values at 0..NRLIB. The result is per spin:
// RHOMT[atom][position][mesh point], with position 0 holding the coefficient of the constant
// harmonic, so LMINDEX must give L = 0 the position 1.
SphereDensity MAKESCF_MTS(const StartingDensityInput& in) {
    const int natom = static_cast<int>(in.TAU.size());
    const double sqrt4pi = std::sqrt(4.0 * M_PI);
    std::vector<double> rl(static_cast<std::size_t>(NRLIB) + 1);
    for (int j = 0; j <= NRLIB; ++j) rl[static_cast<std::size_t>(j)] = rlib(j);

    // Cluster of every atom, grown until each atom has a neighbour.
    double rmax = 10.0 / in.PAR + 0.00001;
    std::vector<SiteList> clusters;
    for (;;) {
        clusters.clear();
        bool lonely = false;
        for (int a = 0; a < natom; ++a) {
            std::vector<Vec3> w;
            // Moving the origin to atom a makes the length of each generated site its distance
            // from that atom; the atom itself appears at length zero.
            for (const Vec3& t : in.TAU) w.push_back(t - in.TAU[static_cast<std::size_t>(a)]);
            clusters.push_back(SITEGEN(rmax, in.A, w));
            lonely = lonely || clusters.back().last() <= 0;
        }
        if (!lonely) break;
        engine::warning_from("MAKESCF", {"Cluster size is too small. Trying to increase...", "New Rmax =" + kernels::list_directed_real(1.3 * rmax)});
        rmax *= 1.3;
        // Lengths are in units of PAR, so the search starts at about 10 a.u. and grows through 13,
        // 16.9, 22 and 28.6; the next step, 37.1, is past the limit of 30 and ends the search.
        if (rmax > 30.0 / in.PAR) no_nearest_neighbour(in.PAR);
    }

    SphereDensity out;
    out.RHOMT.resize(static_cast<std::size_t>(natom));
    // The expansions on the library mesh (RHOLIB), with the free-atom
    // densities, their splines and a work array, held while the step works.
    int nlm_max = 1;
    for (const auto& lmindex : in.LMINDEX)
        for (int k : lmindex) nlm_max = std::max(nlm_max, k);
    const double points = NRLIB + 1.0;
    // 16 bytes for each complex value, counted with the largest harmonic position of the atoms, so
    // it is an upper bound where atoms differ.
    const double rholib_mb = engine::MemoryBook::megabytes(16.0 * points * nlm_max * natom);
    const engine::MemoryCharge held(
        in.memory, rholib_mb + engine::MemoryBook::megabytes(8.0 * points * (5.0 * static_cast<double>(in.sorts.size()) + nlm_max)),
        "MAKESCF");
    std::vector<std::vector<std::vector<cplx>>> rholib(static_cast<std::size_t>(natom));
    // The free-atom density of each sort as a neighbour, fitted once for all
    // its shells and radii.
    std::vector<std::unique_ptr<harmonics::SplineFit>> fits(in.sorts.size());
    // The integrals over the distance t from a neighbour of sort sj at
    // distance R, for library radius i and l = 0..lmax: the same for every
    // shell of that distance and sort, of any atom, so each is made once.
    const double r0 = std::exp(std::log(60.0) - NRLIB * kH);
    // Keyed by the exact distance. A std::map keeps references to its elements valid while others
    // are inserted, so shell_integrals can return one.
    std::map<std::tuple<double, int, int, int>, std::vector<double>> made_integrals;
    const auto shell_integrals = [&](double R, int sj, int i, int lmax) -> const std::vector<double>& {
        std::vector<double>& il = made_integrals[{R, sj, i, lmax}];
        // A finished entry holds at least the l = 0 value, so an empty one has just been inserted
        // and is still to be computed.
        if (!il.empty()) return il;
        const double r = rl[static_cast<std::size_t>(i)];
        const double rp = R + r;
        // The distance t runs from |R - r| to R + r. The floor keeps the logarithm finite when the
        // radius equals the neighbour distance.
        const double rm = std::max(std::abs(R - r), 1e-12);
        const long span = std::lround(std::log(rp / r0) / kH) - static_cast<long>(std::trunc(std::log(rm / r0) / kH));
        // Simpson's rule wants an even number of intervals: a span of 37 becomes 38, and with ten
        // more kk = 48, that is 49 samples.
        const long nn = span % 2 == 0 ? span : span + 1;
        const long kk = nn + 10;
        const double delta = std::log(rp / rm) / static_cast<double>(kk);
        std::vector<double> t(static_cast<std::size_t>(kk) + 1), u(t.size());
        for (long k = 0; k <= kk; ++k) {
            t[static_cast<std::size_t>(k)] = rm * std::exp(static_cast<double>(k) * delta);
            // Law of cosines: u is the cosine of the angle at the central atom between the
            // neighbour and a point at radius r that lies t away from the neighbour. It falls from
            // 1 at t = |R - r| to -1 at t = R + r.
            u[static_cast<std::size_t>(k)] = (r * r + R * R - t[static_cast<std::size_t>(k)] * t[static_cast<std::size_t>(k)]) / (2.0 * r * R);
        }
        auto& fit = fits[static_cast<std::size_t>(sj)];
        if (!fit) fit = std::make_unique<harmonics::SplineFit>(rl, in.RHOAT[static_cast<std::size_t>(sj)]);
        std::vector<double> rho(t.size());
        fit->values(t, rho);
        // Legendre polynomials P_0..P_lmax of u at every t.
        std::vector<std::vector<double>> pl(static_cast<std::size_t>(lmax + 1), std::vector<double>(t.size(), 1.0));
        if (lmax >= 1) pl[1] = u;
        // Upward recurrence from P_0 = 1 and P_1 = u. For l = 1 and u = 0.5 it gives P_2 = (3 *
        // 0.25 - 1) / 2 = -0.125.
        for (int l = 1; l < lmax; ++l)
            for (std::size_t k = 0; k < t.size(); ++k)
                pl[static_cast<std::size_t>(l + 1)][k] =
                    ((2.0 * l + 1.0) * u[k] * pl[static_cast<std::size_t>(l)][k] - l * pl[static_cast<std::size_t>(l - 1)][k]) / (l + 1.0);
        std::vector<double> f(t.size());
        for (int l = 0; l <= lmax; ++l) {
            // One factor t comes from changing the variable from u to t (du = -t dt / (r R)), the
            // other from the logarithmic step dt = t dx. The 1 / (r R) is applied where the
            // integral is used.
            for (std::size_t k = 0; k < t.size(); ++k) f[k] = t[k] * t[k] * pl[static_cast<std::size_t>(l)][k] * rho[k];
            il.push_back(simpson_total(delta, f));
        }
        return il;
    };
    for (int a = 0; a < natom; ++a) {
        const auto ai = static_cast<std::size_t>(a);
        const int s = in.IS[ai] - 1;
        const DensitySort& so = in.sorts[static_cast<std::size_t>(s)];
        const auto& lmindex = in.LMINDEX[ai];
        int nlm = 0;
        for (int k : lmindex) nlm = std::max(nlm, k);
        const int nl = (so.LMAXV + 1) * (so.LMAXV + 1);

        // Shells of equal distance and atom, with the sums of conj(Y_L).
        std::vector<Shell> shells;
        std::vector<cplx> ylm(static_cast<std::size_t>(nl));
        const SiteList& c = clusters[ai];
        for (std::size_t k = 0; k < c.sites.size(); ++k) {
            const Vec3& v = c.sites[k];
            const double len = norm(v);
            // Skips the atom itself, whose own density is put in directly below; it would also
            // divide by zero in the direction.
            if (len <= 1e-10) continue;
            harmonics::LIB_YLM(v[0] / len, v[1] / len, v[2] / len, so.LMAXV, ylm);
            const double d = len * in.PAR;
            Shell* sh = nullptr;
            // Distances are compared exactly. Equivalent neighbours whose lengths differ by
            // rounding form separate shells, which costs time but leaves the sum the same.
            for (Shell& e : shells)
                if (e.dist == d && e.atom == c.isite[k]) sh = &e;
            if (!sh) {
                shells.push_back({d, c.isite[k], std::vector<cplx>(static_cast<std::size_t>(nlm), 0.0)});
                // Taken after push_back, which may move the shells and leave earlier pointers
                // dangling.
                sh = &shells.back();
            }
            for (int L = 0; L < nl && L < static_cast<int>(lmindex.size()); ++L)
                if (lmindex[static_cast<std::size_t>(L)] > 0) sh->ysum[static_cast<std::size_t>(lmindex[static_cast<std::size_t>(L)] - 1)] += std::conj(ylm[static_cast<std::size_t>(L)]);
        }

        auto& lib = rholib[ai];
        try {
            lib.assign(static_cast<std::size_t>(nlm), std::vector<cplx>(static_cast<std::size_t>(NRLIB) + 1, 0.0));
        } catch (const std::bad_alloc&) {
            engine::stop_on_allocation("MAKESCF", "RHOLIB", rholib_mb, engine::AllocationReport::complex_array_from);
        }
        // The atom's own density is spherical. The constant harmonic is 1 / sqrt(4 pi), so its
        // coefficient is the density times sqrt(4 pi).
        for (int j = 0; j <= NRLIB; ++j)
            lib[0][static_cast<std::size_t>(j)] = sqrt4pi * in.RHOAT[static_cast<std::size_t>(s)][static_cast<std::size_t>(j)];
        // j1 ends as the last index below half the sphere radius, j2 as the first one beyond the
        // full radius, since its loop runs downwards. j2 stays 0 when the mesh does not reach past
        // the sphere, and the shells are then skipped.
        int j1 = 0, j2 = 0;
        for (int j = 0; j <= NRLIB; ++j)
            if (rl[static_cast<std::size_t>(j)] < so.SMT / 2.0) j1 = j;
        for (int j = NRLIB; j >= 0; --j)
            if (rl[static_cast<std::size_t>(j)] > so.SMT) j2 = j;

        // Neighbour shells, through one-dimensional integrals over the
        // distance t from the neighbour.
        for (const Shell& sh : shells) {
            const int sj = in.IS[static_cast<std::size_t>(sh.atom - 1)] - 1;
            if (std::abs(in.sorts[static_cast<std::size_t>(sj)].ZNUC) <= 0.00001 || sh.dist == 0.0 || j2 == 0) continue;
            const double R = sh.dist;
            // Starts at 1 because the prefactor divides by r; the value at the origin is
            // extrapolated afterwards.
            for (int i = 1; i <= j2; ++i) {
                const double r = rl[static_cast<std::size_t>(i)];
                // Below j1 only the spherical part is integrated, as the power law further down
                // fills the other components there. It needs true values at j1 and j1 + 1, so the
                // full expansion starts at j1 itself.
                const int lmax = i < j1 ? 0 : so.LMAXV;
                const std::vector<double>& integrals = shell_integrals(R, sj, i, lmax);
                for (int l = 0; l <= lmax; ++l) {
                    bool allowed = false;
                    for (int m = -l; m <= l; ++m) allowed = allowed || lmindex[static_cast<std::size_t>(l * l + l + m)] > 0;
                    if (!allowed) continue;
                    const double il = integrals[static_cast<std::size_t>(l)];
                    cplx imi(1.0);
                    // The phase (-i)^l: -i for l = 1, -1 for l = 2, i for l = 3.
                    for (int p = 0; p < l; ++p) imi *= cplx(0.0, -1.0);
                    for (int m = -l; m <= l; ++m) {
                        const int k = lmindex[static_cast<std::size_t>(l * l + l + m)];
                        if (k > 0)
                            lib[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i)] +=
                                (2.0 * M_PI / (r * R)) * il * imi * sh.ysum[static_cast<std::size_t>(k - 1)];
                    }
                }
            }
        }

        // Straight line through the first two nonzero radii, carried to r = 0. It replaces the
        // origin value set from the atom's own density, which lacks the neighbours.
        lib[0][0] = lib[0][1] - rl[1] * (lib[0][2] - lib[0][1]) / (rl[2] - rl[1]);

        // Below half the sphere radius the non-spherical components follow a
        // power law matched in value and slope.
        if (so.LMAXV > 0 && j1 >= 1)
            for (int l = 1; l <= so.LMAXV; ++l)
                for (int m = -l; m <= l; ++m) {
                    const int k = lmindex[static_cast<std::size_t>(l * l + l + m)];
                    if (k <= 0) continue;
                    auto& v = lib[static_cast<std::size_t>(k - 1)];
                    const double r1 = rl[static_cast<std::size_t>(j1)], r2 = rl[static_cast<std::size_t>(j1 + 1)];
                    const cplx v1 = v[static_cast<std::size_t>(j1)], v2 = v[static_cast<std::size_t>(j1 + 1)];
                    const cplx slope = (v2 - v1) / (r2 - r1);
                    const double q = std::sqrt(1.0 - 5.3251352e-5 * so.ZNUC + l * (l + 1.0));
                    // Solves v = c1 r^q + c2 r^(q-1) for the value v1 and the slope at r1, so
                    // point j1 keeps its value. The test j1 >= 1 above keeps r1 from being zero.
                    // As q exceeds 1 for l >= 1, both powers vanish at the origin.
                    const cplx c1 = (slope - ((q - 1.0) / r1) * v1) / std::pow(r1, q - 1.0);
                    const cplx c2 = -(slope - (q / r1) * v1) / std::pow(r1, q - 2.0);
                    for (int j = 0; j <= j1; ++j) {
                        const double rj = rl[static_cast<std::size_t>(j)];
                        v[static_cast<std::size_t>(j)] = c1 * std::pow(rj, q) + c2 * std::pow(rj, q - 1.0);
                    }
                }

        // Onto the muffin-tin mesh.
        const std::vector<double> x(rl.begin(), rl.begin() + j2 + 1);
        auto& mt = out.RHOMT[ai];
        mt.resize(static_cast<std::size_t>(nlm));
        for (int k = 0; k < nlm; ++k) {
            std::vector<double> re(x.size()), im(x.size());
            for (std::size_t j = 0; j < x.size(); ++j) {
                re[j] = lib[static_cast<std::size_t>(k)][j].real();
                im[j] = lib[static_cast<std::size_t>(k)][j].imag();
            }
            const std::vector<double> a_re = spline_at(x, re, so.R), a_im = spline_at(x, im, so.R);
            mt[static_cast<std::size_t>(k)].resize(so.R.size());
            // The total density is shared equally between the spins; MAKESCF multiplies by NSPIN
            // again when it counts charge.
            for (std::size_t j = 0; j < so.R.size(); ++j) mt[static_cast<std::size_t>(k)][j] = cplx(a_re[j], a_im[j]) / static_cast<double>(in.NSPIN);
        }
    }
    return out;
}

MakeScfResult MAKESCF(MakeScfInput in) {
    MakeScfResult res;
    res.LRWF = in.LRWF;
    // These methods get no starting density: only LRWF is passed back, and no file name is set.
    if (in.METHOD == 3 || in.METHOD == 4) return res;
    if (in.inpinfo.find(in.scs_identifier) == std::string::npos)
        engine::stop_in("MAKESCF", {"SCSFILE identificator << " + in.scs_identifier + " >>", "is not found in INPINFO string."});
    res.SCFFILE_PATH = in.project + "." + in.scs_identifier;
    // An existing file is left untouched, and LRWF stays as given.
    if (std::filesystem::exists(res.SCFFILE_PATH)) return res;
    res.DENSITY_MADE = true;
    engine::write_line(" Start building initial charge density:");
    engine::write_line("");

    StartingDensityInput& d = in.density;
    d.RHOAT.clear();
    for (const DensitySort& so : d.sorts) {
        const std::string file = atomdata::atomic_density_file(in.atomic_prefix.string(), so.ZNUC, "MAKESCF");
        std::vector<double> rho = atomdata::read_atomic_density(file, "MAKESCF");
        std::vector<double> f(static_cast<std::size_t>(NRLIB));
        // 4 pi r^2 rho dr with dr = r dx on the logarithmic mesh, hence the cube of r. The sum is
        // only printed beside ZNUC for comparison; the density read is not altered by it.
        for (int j = 0; j < NRLIB; ++j) f[static_cast<std::size_t>(j)] = 4.0 * M_PI * std::pow(rlib(j), 3) * rho[static_cast<std::size_t>(j)];
        const double q = simpson_total(1.0 / 32.0, f);
        std::string label = so.label;
        label.resize(10, ' ');
        engine::write_line(" Charge checking: " + kernels::format_F(so.ZNUC, 12, 5) + " " + kernels::format_F(q, 12, 5) + " " + label + ";" + file);
        d.RHOAT.push_back(std::move(rho));
    }
    SphereDensity sphere = MAKESCF_MTS(d);
    double qint = 0.0;
    if (in.METHOD == 2 && in.interstitial) qint = in.interstitial(d.RHOAT);

    double zcell = 0.0, qsph = 0.0;
    for (std::size_t a = 0; a < d.TAU.size(); ++a) {
        const DensitySort& so = d.sorts[static_cast<std::size_t>(d.IS[a] - 1)];
        zcell += so.ZNUC;
        std::vector<double> g(so.R.size());
        // Dividing by sqrt(4 pi) turns the coefficient back into a density. Without DRDX the mesh
        // is taken as logarithmic, where dR/dx equals R.
        for (std::size_t j = 0; j < so.R.size(); ++j)
            g[j] = sphere.RHOMT[a][0][j].real() / std::sqrt(4.0 * M_PI) * 4.0 * M_PI * so.R[j] * so.R[j] *
                   (so.DRDX.empty() ? so.R[j] : so.DRDX[j]);
        qsph += d.NSPIN * simpson_total(so.RSTEP, g);
        // The charge between the two radii is estimated with the density constant at its last mesh
        // value. With SASA = 3 and SMT = 2 the volume is 4 pi / 3 * (27 - 8), about 79.6.
        if (in.METHOD == 1)
            qint += d.NSPIN * (4.0 * M_PI / 3.0) * (std::pow(so.SASA, 3) - std::pow(so.SMT, 3)) * sphere.RHOMT[a][0].back().real() /
                    std::sqrt(4.0 * M_PI);
    }
    if (qsph + qint == 0.0) engine::stop_in("MAKESCF", {"The starting density holds no charge: nothing to renormalise."});
    // For example, 29 nuclear charges against 28.5 electrons found give a factor of about 1.0175.
    const double t = zcell / (qsph + qint);
    res.renormalisation = t;
    engine::write_line(" Charge in elementary cell must be " + kernels::format_F(zcell, 14, 7));
    engine::write_line(" Charge  found in elementary  cell " + kernels::format_F(qsph + qint, 14, 7));
    engine::write_line(" Renormalization of the density is " + kernels::format_F(t, 14, 7));
    engine::write_line(" Charge in the interstitial region " + kernels::format_F(qint, 14, 7));
    engine::write_line("");
    for (auto& atom : sphere.RHOMT)
        for (cplx& v : atom[0]) v *= t;
    // The interstitial part was counted in t, so it takes the same factor, and it must do so
    // before the density is written.
    if (in.METHOD == 2 && in.scale_interstitial) in.scale_interstitial(t);
    if (in.write) in.write(res.SCFFILE_PATH, sphere);
    if (res.LRWF == 0) {
        engine::warning_from("MAKESCF", {"Since initial density is just made, no frozing", "potential key LRWF=0 avaiable. LRWF is set to 2,",
                                         "i.e. to fully adjusted potential."});
        res.LRWF = 2;
    }
    return res;
}

}  // namespace lattice
