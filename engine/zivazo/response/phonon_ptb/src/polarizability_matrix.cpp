#include "phonon_ptb/polarizability_matrix.h"

#include "engine/run_stop.h"
#include "harmonics/ylm.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "lattice/envelopes.h"
#include "radial/quadrature.h"
#include "scfsetup/plane_waves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace phonon_ptb {
namespace {

using lattice::Vec3;
using lattice::operator+;
using lattice::operator-;
constexpr double kPi = std::numbers::pi;
const double kSqrt4Pi = std::sqrt(4.0 * kPi);

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// exp(i 2 pi v.tau), v in units 2 pi / a and tau in units of a.
cplx phase(const Vec3& v, const Vec3& tau, double sign) {
    const double x = sign * 2.0 * kPi * lattice::dot(v, tau);
    return {std::cos(x), std::sin(x)};
}

// Y_lm of the direction of v up to lmax; the zero vector has Y_00 alone.
void harmonics_of(const Vec3& v, int lmax, std::vector<cplx>& y) {
    y.assign(at((lmax + 1) * (lmax + 1)), cplx{});
    const double n = std::sqrt(lattice::dot(v, v));
    if (n >= 1e-10)
        harmonics::LIB_YLM(v[0] / n, v[1] / n, v[2] / n, lmax, y);
    else
        y[0] = 1.0 / kSqrt4Pi;
}

std::string pair_text(cplx z) {
    const cplx c = kernels::CMP_CUT(z, 1e-7);
    return "(" + kernels::format_E(c.real(), 12, 5) + "," + kernels::format_E(c.imag(), 12, 5) + ")";
}

struct Layout {
    int natom, nspin, norbs, nradmax, nlmv, nplw;
    std::size_t sphere(int n, int lm, int a, int s, int o) const {
        return at(n) + at(nradmax + 1) * at((lm - 1) + nlmv * ((a - 1) + natom * ((s - 1) + nspin * (o - 1))));
    }
    std::size_t plane(int g, int s, int o) const { return at(g) + at(nplw + 1) * at((s - 1) + nspin * (o - 1)); }
    std::size_t moment(int lm, int a, int s, int o) const {
        return at((lm - 1) + nlmv * ((a - 1) + natom * ((s - 1) + nspin * (o - 1))));
    }
};

}  // namespace

void PLZ_DIELEC(const PolarizabilityMatrixInput& in, int& lplz, std::vector<cplx>& plzmat) {
    if (lplz == 0) return;
    const PolarizabilitySet& set = *in.set;
    const int nplz = set.nplz, ld = in.nplzmem, natom = static_cast<int>(in.atom_sort.size());
    const int nplw = in.pw == nullptr ? -1 : in.pw->NPLW;
    const Layout L{natom, in.nspin, in.norbs, in.nradmax, in.nlmv, nplw};
    const std::size_t block = at(ld) * at(ld);
    if (plzmat.size() < block * at(in.nspin)) plzmat.assign(block * at(in.nspin), cplx{});
    auto sort_of = [&](int a) -> const PolarizabilitySort& { return in.sorts[at(in.atom_sort[at(a - 1)] - 1)]; };
    int lmax_all = 0;
    for (int a = 1; a <= natom; ++a) lmax_all = std::max(lmax_all, sort_of(a).lmaxv);
    const std::size_t nmom = at(in.nlmv) * at(natom) * at(in.nspin) * at(in.norbs);
    std::vector<cplx> mom(nmom), pwmom(nmom), y, f, proj(block * at(in.nspin) * at(in.norbs));
    std::vector<double> bj(at(lmax_all + 2)), dbj(at(lmax_all + 2));
    InducedDensity d;

    auto bessel = [&](double x, int lmax) { lattice::LIB_BESSR(x, bj, dbj, lmax); };
    auto wave = [&](int g) { return in.q + in.pw->GPLW[at(g)]; };
    auto read_member = [&](int i) {
        in.read(i, d);
        if (d.sphere.size() < at(in.nradmax + 1) * nmom || d.plane.size() < at(nplw + 1) * at(in.nspin) * at(in.norbs))
            engine::stop_in("PLZ_DIELEC", {"The induced density of member " + std::to_string(i) +
                                           " does not cover the spheres and plane waves of the run."});
        // The multipole moments sqrt(4 pi) int n_lm (r / S)^l r^2 dr.
        for (int o = 1; o <= in.norbs; ++o)
            for (int s = 1; s <= in.nspin; ++s)
                for (int a = 1; a <= natom; ++a) {
                    const PolarizabilitySort& t = sort_of(a);
                    f.assign(at(t.nrad + 1), cplx{});
                    for (int l = 0; l <= t.lmaxv; ++l)
                        for (int m = -l; m <= l; ++m) {
                            const int lm = l * l + l + m + 1;
                            for (int n = 0; n <= t.nrad; ++n)
                                f[at(n)] = d.sphere[L.sphere(n, lm, a, s, o)] * std::pow(t.r[at(n)] / t.smt, l) *
                                           t.rwgt[at(n)] / kSqrt4Pi;
                            mom[L.moment(lm, a, s, o)] = radial::csimpson_total(t.hmesh, f);
                        }
                }
    };

    // The direct projection, for the hermiticity check only.
    for (int i = 1; i <= nplz; ++i) {
        read_member(i);
        for (int o = 1; o <= in.norbs; ++o)
            for (int s = 1; s <= in.nspin; ++s)
                for (int j = 1; j <= nplz; ++j) {
                    cplx& p = proj[at((j - 1) + ld * (i - 1)) + block * at((s - 1) + in.nspin * (o - 1))];
                    p = 0.0;
                    const Vec3& qg = set.qgplz[at(j - 1)];
                    const double k = 2.0 * kPi / in.alat * std::sqrt(lattice::dot(qg, qg));
                    harmonics_of(qg, lmax_all, y);
                    for (int a = 1; a <= natom; ++a) {
                        const PolarizabilitySort& t = sort_of(a);
                        const double x = k * t.smt;
                        bessel(x, t.lmaxv + 1);
                        const cplx ph = phase(qg, in.tau[at(a - 1)], -1.0);
                        for (int l = 0; l <= t.lmaxv; ++l) {
                            const double b = l == 0 ? std::cos(x) : x * bj[at(l - 1)];
                            for (int m = -l; m <= l; ++m)
                                p += 4.0 * kPi * ph * b / (2.0 * l + 1.0) * y[at(harmonics::ylm_index(l, m))] *
                                     mom[L.moment(l * l + l + m + 1, a, s, o)] / kSqrt4Pi;
                        }
                    }
                    for (int g = 0; g <= nplw; ++g)
                        p += d.plane[L.plane(g, s, o)] *
                             scfsetup::LIB_PHASES(*in.step, in.pw->GPLW[at(g)] - qg + in.q);
                }
    }
    auto h = [&](int j, int i) {
        return proj[at((j - 1) + ld * (i - 1))] + proj[at((j - 1) + ld * (i - 1)) + block * at(in.nspin - 1)];
    };
    for (int i = 1; i <= nplz; ++i)
        for (int j = 1; j <= nplz; ++j)
            if (!(std::abs(std::conj(h(i, j)) - h(j, i)) < 1e-5)) {
                engine::write_line(" ERROR: NON-HERMITIAN COMPONENTS:" + kernels::list_directed_int(j) +
                                   kernels::list_directed_int(i));
                engine::write_line(" (" + kernels::format_I(j, 2) + "," + kernels::format_I(i, 2) + ") = " +
                                   pair_text(h(j, i)));
            }
    engine::write_line(" Elements of PI(q+G\",q+G) matrix computed --->");

    // The stored matrix: plane-wave coefficients of the pseudo-density.
    std::vector<cplx> dq(at(in.nlmv) * at(natom) * at(in.nspin)), pseudo(at(nplw + 1) * at(in.nspin)), hh;
    std::vector<double> cps(at(lmax_all + 1) * in.sorts.size());
    for (int i = 1; i <= nplz; ++i) {
        read_member(i);
        std::fill(pwmom.begin(), pwmom.end(), cplx{});
        for (int g = 0; g <= nplw; ++g) {
            const Vec3 v = wave(g);
            const double kap = 2.0 * kPi / in.alat * std::sqrt(lattice::dot(v, v));
            harmonics_of(v, lmax_all, y);
            for (int a = 1; a <= natom; ++a) {
                const PolarizabilitySort& t = sort_of(a);
                const double x = kap * t.smt;
                bessel(x, t.lmaxv + 1);
                const cplx P = kSqrt4Pi * phase(v, in.tau[at(a - 1)], 1.0);
                for (int o = 1; o <= in.norbs; ++o)
                    for (int s = 1; s <= in.nspin; ++s)
                        for (int l = 0; l <= t.lmaxv; ++l) {
                            const double F = kap > 1e-10 ? 4.0 * kPi * t.smt * t.smt * bj[at(l + 1)] / kap
                                                         : 4.0 * kPi / 3.0 * t.smt * t.smt * t.smt;
                            for (int m = -l; m <= l; ++m)
                                pwmom[L.moment(l * l + l + m + 1, a, s, o)] +=
                                    F * P * d.plane[L.plane(g, s, o)] * std::conj(y[at(harmonics::ylm_index(l, m))]);
                        }
            }
        }
        // The moments the Gaussian pseudo-charges must carry.
        for (int s = 1; s <= in.nspin; ++s)
            for (int a = 1; a <= natom; ++a) {
                const int ts = in.atom_sort[at(a - 1)];
                const PolarizabilitySort& t = sort_of(a);
                std::vector<double> w(at(t.lmaxv + 2));
                w[0] = t.eta[0];
                for (int n = 1; n <= t.lmaxv + 1; ++n) w[at(n)] = t.eta[at(n - 1)];
                hh.assign(at(t.lmaxv + 2), cplx{});
                lattice::LIB_REGHAN(t.smt, cplx{}, t.smt, w, hh, t.lmaxv + 1);
                for (int l = 0; l <= t.lmaxv; ++l) {
                    cps[at(l) + at(lmax_all + 1) * at(ts - 1)] =
                        4.0 * kPi * std::pow(t.smt, l + 1) / (in.volume * kernels::LIB_DFACT(2 * l - 1));
                    for (int m = -l; m <= l; ++m) {
                        const int lm = l * l + l + m + 1;
                        dq[L.moment(lm, a, s, 1)] = (mom[L.moment(lm, a, s, 1)] - pwmom[L.moment(lm, a, s, 1)]) /
                                                    ((2.0 * l + 1.0) * kSqrt4Pi * hh[at(l + 1)].real() * t.smt);
                    }
                }
            }
        for (int g = 0; g <= nplw; ++g) {
            const Vec3 v = wave(g);
            const double kap = 2.0 * kPi / in.alat * std::sqrt(lattice::dot(v, v));
            harmonics_of(v, lmax_all, y);
            for (int s = 1; s <= in.nspin; ++s) {
                cplx sum = 0.0;
                for (int a = 1; a <= natom; ++a) {
                    const int ts = in.atom_sort[at(a - 1)];
                    const PolarizabilitySort& t = sort_of(a);
                    const cplx ph = phase(v, in.tau[at(a - 1)], -1.0);
                    for (int l = 0; l <= t.lmaxv; ++l) {
                        const cplx T = cps[at(l) + at(lmax_all + 1) * at(ts - 1)] * std::pow(kap, l) *
                                       std::exp(-kap * kap / (4.0 * t.eta[at(l)] * t.eta[at(l)])) * ph;
                        for (int m = -l; m <= l; ++m)
                            sum += y[at(harmonics::ylm_index(l, m))] * T * dq[L.moment(l * l + l + m + 1, a, s, 1)];
                    }
                }
                pseudo[at(g) + at(nplw + 1) * at(s - 1)] = sum;
            }
        }
        for (int j = 1; j <= nplz; ++j) {
            const int p = set.iplz.empty() ? -1 : set.iplz[at(j - 1)];
            std::string line = " (" + kernels::format_I(j, 2) + "," + kernels::format_I(i, 2) + ") = ";
            for (int s = 1; s <= in.nspin; ++s) {
                cplx& e = plzmat[at((j - 1) + ld * (i - 1)) + block * at(s - 1)];
                e = p < 0 || nplw < 0 ? cplx{} : d.plane[L.plane(p, s, 1)] + pseudo[at(p) + at(nplw + 1) * at(s - 1)];
                line += (s == 2 ? "  " : "") + pair_text(e);
            }
            engine::write_line(line);
        }
    }

    if (nplz == 1 && lplz == 1) {
        const double k2 = -4.0 * kPi * in.nspin * (plzmat[0].real() + plzmat[block * at(in.nspin - 1)].real());
        if (k2 < 0.0) {
            engine::write_line(" KDebye^2(q) IS NEGATIVE! LPLZ=0 MODE IS USED!");
            lplz = 0;
        }
    }
    if (lattice::dot(in.q, in.q) <= 1e-10 && lplz == 1 && in.lrtscheme == 2) {
        engine::write_line(" Q-vector iz ZERO [G-point]! LPLZ=0 MODE IS USED!");
        lplz = 0;
    }
}

std::function<void(int, InducedDensity&)> polarizability_file_reader(
    lrt_chi::SphereSizes spheres, lrt_chi::PlaneWaveSizes waves, std::vector<std::filesystem::path> plzfile,
    std::vector<std::filesystem::path> plsfile, std::vector<lattice::Vec3> qgplz, int nlmv) {
    return [=](int i, InducedDensity& d) {
        const std::size_t m = at(i - 1);
        if (m >= plzfile.size() || m >= plsfile.size() || m >= qgplz.size())
            engine::stop_in("PLZ_DIELEC", {"Member " + std::to_string(i) + " has no polarizability files."});
        lrt_chi::PlzFiles plz(lrt_chi::DroLayout::polarizability(spheres, {{lrt_chi::DroLayout::kPlzUnit, plzfile[m]}}, qgplz[m]));
        lrt_chi::PlsFiles pls(lrt_chi::DpsLayout::polarizability(waves, {{lrt_chi::DpsLayout::kPlsUnit, plsfile[m]}}));
        plz.call(lrt_chi::DroLayout::kPlzUnit, 'R', 'D', 'A');
        pls.call(lrt_chi::DpsLayout::kPlsUnit, 'R', 'D', 'A');
        const Layout L{spheres.natom, spheres.nspin, spheres.norbs, spheres.nradmax, nlmv, waves.nplw};
        d.sphere.assign(at(spheres.nradmax + 1) * at(nlmv) * at(spheres.natom) * at(spheres.nspin) * at(spheres.norbs), cplx{});
        d.plane.assign(at(waves.nplw + 1) * at(waves.nspin) * at(waves.norbs), cplx{});
        for (int o = 1; o <= spheres.norbs; ++o)
            for (int s = 1; s <= spheres.nspin; ++s)
                for (int a = 1; a <= spheres.natom; ++a) {
                    const int t = spheres.sort_of[at(a - 1)] - 1;
                    const int nlm = std::min(nlmv, (spheres.lmaxv[at(t)] + 1) * (spheres.lmaxv[at(t)] + 1));
                    for (int lm = 1; lm <= nlm; ++lm)
                        for (int n = 0; n <= spheres.nrad[at(t)]; ++n)
                            d.sphere[L.sphere(n, lm, a, s, o)] = plz.layout().rad('D', n, lm, a, s, o);
                }
        for (int o = 1; o <= waves.norbs; ++o)
            for (int s = 1; s <= waves.nspin; ++s)
                for (int g = 0; g <= waves.nplw; ++g) d.plane[L.plane(g, s, o)] = pls.layout().at('D', g, s, o);
    };
}

}  // namespace phonon_ptb
