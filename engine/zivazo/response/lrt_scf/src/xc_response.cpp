/*
 * Computes the first-order change of the exchange-correlation potential or energy, inside the
 * atomic spheres and on the plane-wave mesh, from a ground-state density and its first-order
 * change. Each point's work has two halves: a kernel that depends on the ground state alone, and a
 * step that applies it to the first-order density. The sphere and mesh drivers turn components
 * into point values, get the kernel through a cursor, apply it and project the result back.
 * Kernels can be stored between calls and are read back in the order they were made, so the order
 * of the point loops is part of the stored data.
 */
#include "lrt_scf/xc_response.h"

#include "engine/run_stop.h"
#include "harmonics/ylm.h"
#include "potential/sphere_gradients.h"
#include "potential/sphere_xc.h"
#include "radial/quadrature.h"
#include "xc/kernels.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lrt_scf {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
// Smallest spin magnitude treated as magnetic. Divisions by the magnitude happen above it only,
// and the gradient code tests the same constant, so that a point's gradients and its kernel agree
// on which branch it takes.
constexpr double MAGNETIC = 1e-4;
constexpr cplx I{0.0, 1.0};

// The functional's two outputs of the chosen kind, the mean of both when
// the functional is not spin-polarised.
std::array<double, 2> pick(const xc::XcValues& v, int xcmode, int lsd) {
    // Mode 1 takes the potentials and any other mode the energies, whereas the kernel store
    // accepts modes 1 and 2 only.
    std::array<double, 2> F = xcmode == 1 ? std::array<double, 2>{v.vxc_up, v.vxc_dn}
                                          : std::array<double, 2>{v.exc_up, v.exc_dn};
    // Equal entries make every later half difference F[0] - F[N] or G[0] - G[N] zero, so without
    // spin polarisation the spin-splitting terms drop out without a separate branch.
    if (lsd == 0) F[0] = F[1] = (F[0] + F[1]) / 2.0;
    return F;
}

// Gives i to the power l by the remainder of l, so i_pow(6) is p[2] = -1. l must not be negative:
// in C++ the remainder would be negative too and index before the table.
cplx i_pow(int l) {
    static const cplx p[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    return p[l % 4];
}

// Radial points whose angular-mesh values are made and taken back together.
constexpr int kRadialBlock = 16;

// V(i, p) = sum_lm R(i, lm) y(lm, p): nb radial points' components R
// (leading dimension ldr) on the npt points of a mesh whose harmonics y are
// stored nlm to a point; V is nb by npt.
void synthesize_on_mesh(int nb, int npt, std::size_t nlm, const cplx* R, int ldr, const cplx* y, cplx* V) {
    // The zero factor on V makes the product overwrite it, so V needs no clearing. The harmonics
    // are stored with all lm of one point together, hence their leading dimension k.
    const cplx one{1.0, 0.0}, zero{};
    const int k = static_cast<int>(nlm);
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, nb, npt, k, &one, R, ldr, y, k, &zero, V, nb);
}

// R(i, lm) += sum_p D(i, p) conj(y(lm, p)): the values D of nb radial points
// on the mesh projected back onto the components R (leading dimension ldr).
void project_from_mesh(int nb, int npt, std::size_t nlm, const cplx* D, const cplx* y, cplx* R, int ldr) {
    // The factor one on R adds to what R already holds, so a scratch target has to be zeroed
    // before the call. No quadrature weight is applied here; the values in D must carry it
    // already.
    const cplx one{1.0, 0.0};
    const int k = static_cast<int>(nlm);
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasConjTrans, nb, k, npt, &one, D, nb, y, k, &one, R, ldr);
}

}  // namespace

namespace {

// The ground state's spin quantities at a point.
struct GroundSpins {
    // M is filled only when the density has a second column and stays zero otherwise, while mag is
    // set in both cases. Code that divides by mag has to test magnetic first.
    double n = 0.0, mz = 0.0, mag = 0.0;
    cplx M[3] = {};
    bool magnetic = false;
};

GroundSpins ground_spins(const SpinMatrix& P, int nspin, int norbs) {
    // N is the index of the last spin, which lets one formula serve both cases. With one spin, P =
    // 0.8 is counted twice and halved again: n = (0.8 + 0.8) * 1 / 2 = 0.8 and mz = 0. With two
    // spins 0.5 and 0.3, n = 0.8 * 2 / 2 = 0.8 and mz = 0.2.
    const int NS = nspin, N = nspin - 1;
    GroundSpins g;
    g.n = (P[0][0].real() + P[0][N].real()) * NS / 2.0;
    g.mz = P[0][0].real() - P[0][N].real();
    g.mag = std::fabs(g.mz);
    if (norbs == 2) {
        // The two second-column entries are rotated into transverse components. The rotation keeps
        // the length: the squared moduli of M[0] and M[1] add up to those of P[1][0] and P[1][1],
        // which is why other places compute the magnitude from P directly. Two columns presuppose
        // two spins, since P[0][1] is read.
        g.M[0] = (P[1][0] - P[1][1]) / SQRT2;
        g.M[1] = -I * (P[1][0] + P[1][1]) / SQRT2;
        g.M[2] = P[0][0] - P[0][1];
        g.mag = std::sqrt(std::norm(g.M[0]) + std::norm(g.M[1]) + std::norm(g.M[2]));
    }
    g.magnetic = g.mag > MAGNETIC;
    return g;
}

}  // namespace

// Builds the part of the response that depends on the ground state alone. The caller's point
// supplies gradients, second derivatives and Laplacians; its densities are overwritten here from
// P. For each spin sel being varied, G0 is the mean and GB the half difference of the functional's
// two derivatives, and T is the factor for a change of the spin vector that does not follow its
// present direction.
XcPointKernel xc_point_kernel(const SpinMatrix& P, xc::SpinDensities point, int xcmode, int nspin, int norbs,
                              const XcKeys& keys) {
    const int NS = nspin, N = nspin - 1;
    const GroundSpins g = ground_spins(P, nspin, norbs);
    if (keys.lsd == 1) {
        // The functional sees densities along the local spin direction, not along z: n = 1.0 and
        // mag = 0.2 give 0.6 and 0.4 whatever way the vector points. The first density is
        // therefore never the smaller one.
        point.rho_up = (g.n + g.mag) / 2.0;
        point.rho_dn = (g.n - g.mag) / 2.0;
    } else {
        point.rho_up = point.rho_dn = g.n / 2.0;
    }
    // The ground state's splitting enters at magnetic points only.
    const std::array<double, 2> F =
        g.magnetic ? pick(xc::EXCVXC(point, keys.ilda, keys.igga), xcmode, keys.lsd) : std::array<double, 2>{};
    // Half the ground state's own spin splitting. It is zero at non-magnetic points, where F stays
    // empty, and with one spin, where N = 0 subtracts F[0] from itself.
    const double B = (F[0] - F[N]) / 2.0;
    XcPointKernel k;
    for (int sel = 1; sel <= NS; ++sel) {
        const std::array<double, 2> G =
            pick(xc::EXCVXC_SPH(point, keys.ilda, keys.igga, sel, NS == 1 ? 1 : 2), xcmode, keys.lsd);
        const std::size_t x = static_cast<std::size_t>(sel - 1);
        k.G0[x] = (G[0] + G[N]) / 2.0;
        k.GB[x] = (G[0] - G[N]) / 2.0;
        // At a magnetic point turning the spin vector costs the splitting per unit length, B /
        // mag; the sign for sel cancels against the sign of S in xc_apply_kernel, so the two
        // passes add up to B / mag. Below the threshold that quotient is ill-defined and GB takes
        // its place.
        k.T[x] = g.magnetic ? (sel == 1 ? 1.0 : -1.0) * B / g.mag : k.GB[x];
    }
    return k;
}

// Adds f times the response at one point to D, so D must be initialised by the caller. P must be
// the density the kernel was made from, because the spin direction and the magnetic branch are
// worked out from it again. The flag moduli matters only for two columns at a non-magnetic point.
void xc_apply_kernel(const XcPointKernel& k, const SpinMatrix& P, const SpinMatrix& Q, double f, int nspin, int norbs,
                     const XcKeys& keys, SpinMatrix& D, bool moduli) {
    const int NS = nspin, N = nspin - 1;
    const GroundSpins g = ground_spins(P, nspin, norbs);
    const bool magnetic = g.magnetic;
    const double mz = g.mz, mag = g.mag;
    const cplx* M = g.M;

    // First-order spin quantities.
    const cplx dn = (Q[0][0] + Q[0][N]) * static_cast<double>(NS) / 2.0;
    const cplx dmz = Q[0][0] - Q[0][N];
    cplx dmag;
    if (norbs == 1) {
        // A magnetic point projects the change onto the ground state's direction, so dmag is dmz
        // or -dmz. Without a direction the length of the change itself is used, which is not
        // linear in Q.
        dmag = magnetic ? dmz * mz / mag : cplx(std::abs(dmz), 0.0);
    } else {
        const cplx dM[3] = {(Q[1][0] - Q[1][1]) / SQRT2, -I * (Q[1][0] + Q[1][1]) / SQRT2, dmz};
        // The two lengths for a non-magnetic point differ once components are complex. For dM =
        // (1, i, 0) the moduli give sqrt(1 + 1) = 1.414, while the plain squares give sqrt(1 - 1)
        // = 0. The spheres use the second form and the plane-wave mesh the first.
        if (magnetic)
            dmag = (M[0] * dM[0] + M[1] * dM[1] + M[2] * dM[2]) / mag;
        else if (moduli)
            dmag = std::sqrt(std::norm(dM[0]) + std::norm(dM[1]) + std::norm(dM[2]));
        else
            dmag = std::abs(std::sqrt(dM[0] * dM[0] + dM[1] * dM[1] + dM[2] * dM[2]));
    }
    // Change of the two local spin densities, matching how xc_point_kernel splits n and mag. With
    // one spin the whole dn goes into the single entry and drho[1] is not read.
    cplx drho[2];
    if (NS == 1) {
        drho[0] = dn;
    } else if (keys.lsd == 1) {
        drho[0] = (dn + dmag) / 2.0;
        drho[1] = (dn - dmag) / 2.0;
    } else {
        drho[0] = drho[1] = dn / 2.0;
    }
    // U is the ground state's unit spin direction, zero where there is none, and W the change of
    // the spin vector. Both use the layout of P: the first row holds the z part for each spin,
    // with its sign applied later through ss, and the second row the other column.
    SpinMatrix U{}, W{};
    for (int s = 0; s < NS; ++s) {
        U[0][s] = magnetic ? mz / mag : 0.0;
        W[0][s] = dmz;
        if (norbs == 2) {
            U[1][s] = magnetic ? P[1][s] / mag : cplx{};
            W[1][s] = Q[1][s];
        }
    }
    for (int sel = 1; sel <= NS; ++sel) {
        const std::size_t x = static_cast<std::size_t>(sel - 1);
        const double G0 = k.G0[x], GB = k.GB[x], T = k.T[x];
        // Halves the T term for two spins, because the loop over sel adds it twice.
        const double S = (sel == 1 ? 1.0 : -1.0) / NS;
        const cplx dr = drho[sel - 1];
        for (int s = 0; s < NS; ++s) {
            const double ss = s == 0 ? 1.0 : -1.0;
            // G0 moves both spins alike and the rest moves them oppositely. At a magnetic
            // spin-polarised point the sum over sel is U times the GB terms plus B / mag times (W
            // - U * dmag), so T acts only on the part of the change across the spin direction.
            // With one column that part vanishes, since U * dmag equals dmz. At a non-magnetic
            // point U is zero and W alone carries the spin response.
            D[0][s] += f * (G0 * dr + ss * (U[0][s] * (GB - T) * dr + S * T * W[0][s]));
            if (norbs == 2) D[1][s] += f * (U[1][s] * (GB - T) * dr + S * T * W[1][s]);
        }
    }
}

// Does both halves for a single point and discards the kernel afterwards. The drivers call the
// halves separately so that a stored kernel can replace the first one.
void xc_response_point(const SpinMatrix& P, const SpinMatrix& Q, xc::SpinDensities gradients, double f, int xcmode,
                       int nspin, int norbs, const XcKeys& keys, SpinMatrix& D, bool moduli) {
    xc_apply_kernel(xc_point_kernel(P, gradients, xcmode, nspin, norbs, keys), P, Q, f, nspin, norbs, keys, D, moduli);
}

// Makes the gradient inputs for a spherical density from its values P and its first and second
// radial derivatives a and b. r must not be zero, as the frame divides by it. The densities in the
// result are left unset, because xc_point_kernel fills them from P.
xc::SpinDensities inner_gradient_inputs(const SpinMatrix& P, const SpinMatrix& a, const SpinMatrix& b, double r,
                                        int nspin, int norbs, int lsd) {
    const int N = nspin - 1;
    const double inv3 = 1.0 / std::sqrt(3.0);
    // Gradient entries ρ′/√3 and tensor entries (ρ″ + 2ρ′/r)/3 on the
    // diagonal, (ρ″ − ρ′/r)/3 off it, of a function with derivatives d1, d2.
    struct Frame {
        std::array<cplx, 3> g{};
        std::array<cplx, 9> h{};
    };
    // Stands for a point on the diagonal direction (1, 1, 1), where the three gradient entries are
    // equal. The trace gives the radial Laplacian: d1 = 2, d2 = 4 and r = 1 yield 8/3 on the
    // diagonal and 2/3 off it, and three times 8/3 is 8 = d2 + 2 * d1 / r.
    auto frame = [&](cplx d1, cplx d2) {
        Frame fr;
        for (int k = 0; k < 3; ++k) fr.g[static_cast<std::size_t>(k)] = d1 * inv3;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                fr.h[static_cast<std::size_t>(i + 3 * j)] = i == j ? (d2 + 2.0 * d1 / r) / 3.0 : (d2 - d1 / r) / 3.0;
        return fr;
    };
    const double half_n = nspin / 2.0;
    const Frame fn = frame((a[0][0] + a[0][N]) * half_n, (b[0][0] + b[0][N]) * half_n);

    // |m| from mz and the second column by the chain rule.
    std::vector<std::pair<cplx, Frame>> parts;
    // Each part pairs a component of the spin vector with its own derivatives. With one spin the
    // only part is zero, and the nspin test below leaves fm at zero.
    parts.push_back({P[0][0] - P[0][N], frame(a[0][0] - a[0][N], b[0][0] - b[0][N])});
    if (norbs == 2)
        for (int s = 0; s < 2; ++s) parts.push_back({P[1][s], frame(a[1][s], b[1][s])});
    double mag2 = 0.0;
    for (const auto& [x, fr] : parts) mag2 += std::norm(x);
    const double mag = norbs == 2 ? std::sqrt(mag2) : std::fabs(parts[0].first.real());
    Frame fm;
    if (nspin == 2 && mag > MAGNETIC) {
        for (std::size_t k = 0; k < 3; ++k) {
            cplx s{};
            for (const auto& [x, fr] : parts) s += std::conj(x) * fr.g[k] + x * std::conj(fr.g[k]);
            // The gradient of a length is the real part of conj(x) times the gradient of x, summed
            // over the parts and divided by the length. The sum s holds each term with its
            // conjugate, hence the factor 0.5.
            fm.g[k] = 0.5 * s / mag;
        }
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) {
                cplx s{};
                for (const auto& [x, fr] : parts)
                    s += std::conj(x) * fr.h[i + 3 * j] + x * std::conj(fr.h[i + 3 * j]) + std::conj(fr.g[i]) * fr.g[j] +
                         fr.g[i] * std::conj(fr.g[j]);
                // Differentiating mag * grad(mag) once more gives mag times the second derivative
                // plus the product of two gradients, so that product is taken off before dividing.
                // fm.g must therefore be complete before this loop.
                fm.h[i + 3 * j] = (0.5 * s - fm.g[i] * fm.g[j]) / mag;
            }
    }
    xc::SpinDensities out;
    // Without spin polarisation the weight is zero and both spins receive half the derivatives of
    // n, in step with the equal densities used by xc_point_kernel.
    const double w = lsd == 1 ? 1.0 : 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        out.grad_up[k] = (fn.g[k] + w * fm.g[k]) / 2.0;
        out.grad_dn[k] = (fn.g[k] - w * fm.g[k]) / 2.0;
    }
    for (std::size_t k = 0; k < 9; ++k) {
        out.hess_up[k] = (fn.h[k] + w * fm.h[k]) / 2.0;
        out.hess_dn[k] = (fn.h[k] - w * fm.h[k]) / 2.0;
    }
    out.lap_up = (out.hess_up[0] + out.hess_up[4] + out.hess_up[8]).real();
    out.lap_dn = (out.hess_dn[0] + out.hess_dn[4] + out.hess_dn[8]).real();
    return out;
}

// Returns the stored values for a mode only if the setup and the ground-state density match
// exactly, number by number with no tolerance; otherwise null, and the caller makes the kernels
// anew. The pointer refers to this object's own storage, so it must not be used after a keep for
// the same mode.
const std::vector<double>* SphereXcKernels::kept(int xcmode, const std::vector<double>& setup,
                                                 std::span<const cplx> rho0) const {
    if (xcmode < 1 || xcmode > 2) return nullptr;
    const Set& k = sets_[static_cast<std::size_t>(xcmode - 1)];
    if (!k.made || k.setup != setup || !std::equal(k.rho0.begin(), k.rho0.end(), rho0.begin(), rho0.end())) return nullptr;
    return &k.values;
}

// Replaces the mode's earlier set, so one ground state per mode is held at a time. A mode other
// than 1 or 2 is ignored, which matches kept returning null for it.
void SphereXcKernels::keep(int xcmode, std::vector<double> setup, std::span<const cplx> rho0, std::vector<double> values) {
    if (xcmode < 1 || xcmode > 2) return;
    Set& k = sets_[static_cast<std::size_t>(xcmode - 1)];
    k.setup = std::move(setup);
    k.rho0.assign(rho0.begin(), rho0.end());
    k.values = std::move(values);
    // Gathered point by point, the values' vector holds up to twice their
    // count; the kept set lives for the run, so it gives the rest back.
    k.values.shrink_to_fit();
    k.made = true;
    // Registers the total over all sets, not just the one replaced, so it has to come after the
    // new vectors are in place.
    held_.hold(engine::MemoryBook::megabytes(static_cast<double>(bytes())), "LRT_VEXCH");
}

// Counts the elements in use rather than the capacity of the vectors.
std::size_t SphereXcKernels::bytes() const {
    std::size_t b = 0;
    for (const Set& k : sets_)
        b += sizeof(double) * (k.setup.size() + k.values.size()) + sizeof(cplx) * k.rho0.size();
    return b;
}

namespace {

// Everything besides the ground-state density that LRT_VEXCH's kernel values
// at the points depend on: the keys, the spins, and per atom its sphere,
// radial mesh, expansion and the density's components.
std::vector<double> kernel_setup(const SphereXcInputs& in) {
    // The mode and the ground-state density are left out because the store keeps a set per mode
    // and compares the density itself. The Gaunt table's reach enters only with gradients;
    // otherwise -1 stands there, so a different table does not discard values that never used it.
    const ResponseGeometry& geo = *in.geo;
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    std::vector<double> s{static_cast<double>(in.keys.ilda), static_cast<double>(in.keys.igga),
                          static_cast<double>(in.keys.lsd),  static_cast<double>(geo.nspin),
                          static_cast<double>(geo.norbs),    static_cast<double>(geo.natom),
                          static_cast<double>(in.gaunt && in.keys.igga != 0 ? in.gaunt->lg : -1)};
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
        s.insert(s.end(), {static_cast<double>(t), static_cast<double>(L), static_cast<double>(n),
                           geo.smt[static_cast<std::size_t>(t)], mesh.HRAD[static_cast<std::size_t>(t)],
                           in.znuc[static_cast<std::size_t>(t)]});
        // A skipped atom still leaves its six numbers above. For the others L and n come before
        // the lists whose lengths they determine, so two different setups cannot run together into
        // the same sequence.
        if (L < 0 || n < 0) continue;
        const std::span<const double> r = mesh.radii(t);
        s.insert(s.end(), r.begin(), r.begin() + n + 1);
        for (int lm = 1; lm <= (L + 1) * (L + 1); ++lm) s.push_back(in.comps->component(lm, a));
    }
    return s;
}

// What the mesh points' kernels depend on besides the ground-state
// interstitial density: the keys, the spins and channels, the mesh and the
// plane waves it is made from.
// The kernel values of one call's points in the order the call meets
// them: read from what an earlier call over the same ground state kept, or
// made and gathered to be kept.
class PointKernels {
public:
    // Holds the pointer without copying, so the stored vector has to stay unchanged while points
    // are being read. With kept values the flag keep has no effect, as nothing is made.
    PointKernels(const std::vector<double>* kept, bool keep, int ns, const char* routine)
        : kept_(kept), keep_(keep), ns_(static_cast<std::size_t>(ns)), routine_(routine) {}

    // Gives the kernel of the next point; make runs only when nothing was kept, so costly gradient
    // work belongs inside it. Values lie as G0, GB, T for each spin, six numbers a point with two
    // spins. There is no point index, so a loop that skips, reorders or runs points in parallel
    // would pair points with the wrong kernels.
    template <class Make>
    XcPointKernel next(Make&& make) {
        XcPointKernel k;
        if (kept_) {
            // Checks for the whole point before reading, so a short vector stops the run instead
            // of being read past its end.
            if (next_ + 3 * ns_ > kept_->size()) engine::stop_in(routine_, {"The kept kernel values end before the points."});
            for (std::size_t x = 0; x < ns_; ++x) {
                k.G0[x] = (*kept_)[next_++];
                k.GB[x] = (*kept_)[next_++];
                k.T[x] = (*kept_)[next_++];
            }
            return k;
        }
        k = make();
        if (keep_)
            for (std::size_t x = 0; x < ns_; ++x) made_.insert(made_.end(), {k.G0[x], k.GB[x], k.T[x]});
        return k;
    }
    // The kept values read so far.
    std::size_t read() const { return next_; }
    // Hands the gathered values over and leaves the cursor without them, so it belongs after the
    // last point.
    std::vector<double> take_made() { return std::move(made_); }

private:
    const std::vector<double>* kept_;
    bool keep_;
    std::size_t ns_;
    const char* routine_;
    std::size_t next_ = 0;
    std::vector<double> made_;
};

// Flattens the inputs into numbers that can be compared for equality. The plane-wave count stands
// ahead of the list of vectors, and the mesh sizes and matrices have fixed places between them.
std::vector<double> mesh_kernel_setup(const ResponseGeometry& geo, const PlaneWaveXcInputs& in) {
    const density::MeshGeometry& m = *in.mesh;
    std::vector<double> s{static_cast<double>(in.keys.ilda), static_cast<double>(in.keys.igga),
                          static_cast<double>(in.keys.lsd),  static_cast<double>(geo.nspin),
                          static_cast<double>(geo.norbs),    static_cast<double>(geo.nplw())};
    for (int d = 0; d < 3; ++d) s.push_back(static_cast<double>(m.n[static_cast<std::size_t>(d)]));
    for (const auto* mat : {&m.steps, &m.a})
        for (const auto& row : *mat) s.insert(s.end(), row.begin(), row.end());
    for (int g = 0; g <= geo.nplw(); ++g) {
        const lattice::Vec3 v = geo.gplw[static_cast<std::size_t>(g)];
        s.insert(s.end(), v.begin(), v.end());
    }
    return s;
}

}  // namespace

namespace {

// The spheres' response: with `inner_channels` false, LRT_VEXCH's (the
// spherical parts alone inside RCUT, the angular meshes further out); with
// it true, only the points inside RCUT on the angular mesh, projected onto
// the channels l >= 1 that LRT_VEXCH leaves out there.
void sphere_xc_response(int xcmode, const SphereXcInputs& in, FirstOrderFields& f, bool inner_channels) {
    const ResponseGeometry& geo = *in.geo;
    const scfsetup::RadialMeshes& mesh = *geo.mesh;
    const density::SiteComponents& comps = *in.comps;
    const XcKeys& keys = in.keys;
    const bool gga = keys.igga != 0;
    const int F = gga ? 4 : 2;
    const int NS = geo.nspin, NO = geo.norbs;
    const double two_sqrt_pi = SQRT4PI;

    if (static_cast<int>(in.znuc.size()) < geo.nsort) engine::stop_in("LRT_VEXCH", {"Nuclear charges are missing."});

    for (int t = 0; t < geo.nsort; ++t) {
        const double z = std::fabs(in.znuc[static_cast<std::size_t>(t)]);
        // For a charge of 8 the cube root is 2 and rcut is 0.06. A charge of practically zero
        // gives no inner region. The check runs over all sorts before any potential is touched.
        const double rcut = z > 1e-5 ? 0.03 * std::cbrt(z) : 0.0;
        if (rcut > geo.smt[static_cast<std::size_t>(t)]) engine::TERMINATE("<VEXCH>:RCUT>SMT NOT ASSUMED");
    }

    // The kernel values of the points, in the order the loops below meet
    // them: kept from an earlier call of the run, or made here (and kept).
    const std::span<const cplx> rho0 = in.rho0->data();
    std::vector<double> setup;
    const std::vector<double>* kept = nullptr;
    if (in.kernels) {
        setup = kernel_setup(in);
        kept = in.kernels->kept(xcmode, setup, rho0);
    }
    PointKernels kernels(kept, in.kernels != nullptr, NS, "LRT_VEXCH");
    // The gradients come as a callable and are evaluated inside the cursor's make, so they cost
    // nothing when the kernels were kept. The derivative tables further down are left unfilled in
    // that case for the same reason.
    auto kernel_of = [&](const SpinMatrix& P, const auto& gradients) {
        return kernels.next([&] { return xc_point_kernel(P, gradients(), xcmode, NS, NO, keys); });
    };

    const std::size_t rows = static_cast<std::size_t>(mesh.NRADMAX + 1);
    std::vector<cplx> d1(rows), d2(rows);
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), L = geo.ilsv_of(a), n = geo.nrad_of(a);
        if (L < 0 || n < 0) continue;
        const double h = mesh.HRAD[static_cast<std::size_t>(t)], smt = geo.smt[static_cast<std::size_t>(t)];
        const std::span<const double> r = mesh.radii(t);
        const std::size_t np = static_cast<std::size_t>(n + 1);

        // Radial derivatives of the spherical ground-state density (the
        // gradient inputs of the spherical parts near the nucleus, which the
        // near-nucleus call leaves as LRT_VEXCH made them).
        const bool spherical_near_nucleus = !inner_channels;
        std::vector<std::array<SpinMatrix, 2>> der(spherical_near_nucleus ? np : 0);  // [i][order][column][spin]
        for (int c = 0; c < NO && gga && !kept && spherical_near_nucleus; ++c)
            for (int s = 0; s < NS; ++s) {
                const std::span<const cplx> rho = in.rho0->radial(0, a, s, c);
                // The second derivative is the first-derivative routine applied to its own result,
                // so d1 must be filled before the next call. Dividing by two_sqrt_pi turns the
                // spherical component into the value at a point, since the first harmonic is 1 /
                // (2 * sqrt(pi)).
                radial::LIB_CDERIV1(rho.first(np), std::span<cplx>(d1.data(), np), n, h, r, smt);
                radial::LIB_CDERIV1(std::span<const cplx>(d1.data(), np), std::span<cplx>(d2.data(), np), n, h, r, smt);
                for (std::size_t i = 0; i < np; ++i) {
                    der[i][0][static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = d1[i] / two_sqrt_pi;
                    der[i][1][static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = d2[i] / two_sqrt_pi;
                }
            }
        potential::DensityDerivatives expansions;
        if (gga && !kept) {
            if (!in.gaunt || in.gaunt->lg < L)
                engine::stop_in("LRT_VEXCH", {"The Gaunt table does not reach l = " + std::to_string(L) + "."});
            expansions = potential::sphere_density_derivatives(*in.layout, comps, mesh, smt, *in.rho0, a, *in.gaunt);
            // The harmonics handed to synthesize below hold (L + 1) * (L + 1) entries a point, so
            // the expansion must have exactly as many.
            if (expansions.nlm != (L + 1) * (L + 1))
                engine::stop_in("LRT_VEXCH", {"The ground-state density of atom " + std::to_string(a + 1) +
                                              " is expanded to another l than the response."});
        }

        const double z = std::fabs(in.znuc[static_cast<std::size_t>(t)]);
        const double rcut = z > 1e-5 ? 0.03 * std::cbrt(z) : 0.0;
        const double rmesh = z > 1e-5 ? 0.3 * std::cbrt(z) : 0.0;
        // ircut is the last point below rcut and stays 0 if there is none, so point 0 is always
        // handled by the spherical branch and the angular part of LRT_VEXCH starts at ircut + 1.
        int ircut = 0;
        for (int i = 0; i <= n; ++i)
            if (r[static_cast<std::size_t>(i)] < rcut) ircut = i;

        // Near the nucleus: the spherical parts alone.
        for (int i = 0; spherical_near_nucleus && i <= ircut; ++i) {
            SpinMatrix P{}, Q{}, D{};
            for (int c = 0; c < NO; ++c)
                for (int s = 0; s < NS; ++s) {
                    P[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = (*in.rho0)(i, 0, a, s, c) / two_sqrt_pi;
                    Q[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = f.rho_mt(i, 0, a, s, c) / two_sqrt_pi;
                }
            const XcPointKernel k = kernel_of(P, [&] {
                xc::SpinDensities g;
                if (gga) {
                    // inner_gradient_inputs divides by the radius, so point 0 borrows the radius
                    // of its neighbour.
                    const double ri = i == 0 ? r[1] : r[static_cast<std::size_t>(i)];
                    g = inner_gradient_inputs(P, der[static_cast<std::size_t>(i)][0], der[static_cast<std::size_t>(i)][1],
                                              ri, NS, NO, keys.lsd);
                }
                return g;
            });
            // The factor two_sqrt_pi turns the point value back into a spherical component, the
            // reverse of the division that made P and Q.
            xc_apply_kernel(k, P, Q, two_sqrt_pi, NS, NO, keys, D);
            for (int c = 0; c < NO; ++c)
                for (int s = 0; s < NS; ++s)
                    f.v_mt(i, 0, a, s, c) += D[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)];
        }

        // Further out: point by point on the angular meshes.
        const int n1 = 2 * L + 3;
        const potential::AngularMesh coarse = potential::angular_mesh(n1), fine = potential::angular_mesh(n1 * F);
        const std::size_t nlm = static_cast<std::size_t>((L + 1) * (L + 1));
        auto harmonics_of = [&](const potential::AngularMesh& m) {
            std::vector<cplx> y(nlm * m.dir.size());
            for (std::size_t p = 0; p < m.dir.size(); ++p) {
                const std::span<cplx> yp(y.data() + nlm * p, nlm);
                harmonics::LIB_YLM(m.dir[p][0], m.dir[p][1], m.dir[p][2], L, yp);
                // Each harmonic takes the phase i^l, so the components refer to that phased basis.
                // The entry for l = 2, m = -1 is 4 + 2 - 1 = 5. Synthesis uses this table and
                // projection its conjugate, so both must work from the same one or the phases
                // would not cancel.
                for (int l = 0; l <= L; ++l)
                    for (int m2 = -l; m2 <= l; ++m2) yp[static_cast<std::size_t>(l * l + l + m2)] *= i_pow(l);
            }
            return y;
        };
        const std::vector<cplx> ycoarse = harmonics_of(coarse), yfine = harmonics_of(fine);
        // Maps the response's lm order, counted from 0, to the position of the ground state's
        // component; component itself counts from 1. A negative entry means that the atom has no
        // such component.
        std::vector<int> slot(nlm, -1);
        for (std::size_t lm = 0; lm < nlm; ++lm) slot[lm] = comps.component(static_cast<int>(lm) + 1, a);

        // The radial points in blocks of one angular mesh: the ground and
        // first-order densities on the block's points are two products of
        // the radial components with the mesh's harmonics, and the block's
        // potentials go back onto the components by a third; the kernels in
        // between still run point by point, radius outer, in the order the
        // kept kernels were stored.
        const std::size_t ncomp = static_cast<std::size_t>(NS * NO);
        // Neighbouring lm columns in the field arrays are this far apart, which lets the matrix
        // products work on a block of rows in place, without copying.
        const int ld_rho = f.rho_mt.nradmax() + 1, ld_v = f.v_mt.nradmax() + 1;
        std::vector<cplx> ground_block, vp, vq, dv;
        const int last = inner_channels ? ircut : n;
        std::vector<cplx> inner_v;
        // Blocks end after kRadialBlock points or where the mesh changes, whichever comes first.
        // If ircut is 20 and point 50 is the last within rmesh, the blocks are 21 to 36, 37 to 50
        // and 51 to 66. The next start is set at the end of the body.
        for (int i0 = inner_channels ? 0 : ircut + 1; i0 <= last;) {
            const bool near = r[static_cast<std::size_t>(i0)] <= rmesh;
            int i1 = i0 + 1;
            while (i1 <= last && i1 - i0 < kRadialBlock && (r[static_cast<std::size_t>(i1)] <= rmesh) == near) ++i1;
            const int nb = i1 - i0;
            const potential::AngularMesh& am = near ? coarse : fine;
            const std::vector<cplx>& ytab = near ? ycoarse : yfine;
            const int npt = static_cast<int>(am.dir.size());
            const std::size_t block = static_cast<std::size_t>(nb) * static_cast<std::size_t>(npt);
            vp.assign(block * ncomp, cplx{});
            vq.assign(block * ncomp, cplx{});
            dv.assign(block * ncomp, cplx{});
            // Cleared once a block, not once a spin: slot does not depend on spin or column, so
            // each copy below overwrites the same columns and the others stay zero.
            ground_block.assign(static_cast<std::size_t>(nb) * nlm, cplx{});
            for (int c = 0; c < NO; ++c)
                for (int s = 0; s < NS; ++s) {
                    const std::size_t k = static_cast<std::size_t>(s + NS * c);
                    // The ground state's components in the response's order, zero where it has none.
                    for (std::size_t lm = 0; lm < nlm; ++lm)
                        if (slot[lm] >= 0)
                            std::copy_n(&(*in.rho0)(i0, slot[lm], a, s, c), nb,
                                        ground_block.begin() + static_cast<std::ptrdiff_t>(lm * static_cast<std::size_t>(nb)));
                    synthesize_on_mesh(nb, npt, nlm, ground_block.data(), nb, ytab.data(), vp.data() + block * k);
                    synthesize_on_mesh(nb, npt, nlm, &f.rho_mt(i0, 0, a, s, c), ld_rho, ytab.data(),
                                       vq.data() + block * k);
                }
            for (int ib = 0; ib < nb; ++ib) {
                const int i = i0 + ib;
                for (int p = 0; p < npt; ++p) {
                    // Radius runs fastest, as in the nb by npt result of the synthesis. The loops
                    // nevertheless take the radius outside, because the order of the kernels must
                    // not depend on the block length.
                    const std::size_t at = static_cast<std::size_t>(ib) + static_cast<std::size_t>(nb) * static_cast<std::size_t>(p);
                    const std::span<const cplx> y(ytab.data() + nlm * static_cast<std::size_t>(p), nlm);
                    SpinMatrix P{}, Q{}, D{};
                    for (int c = 0; c < NO; ++c)
                        for (int s = 0; s < NS; ++s) {
                            const std::size_t k = static_cast<std::size_t>(s + NS * c);
                            P[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = vp[at + block * k];
                            Q[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = vq[at + block * k];
                        }
                    const XcPointKernel kp = kernel_of(P, [&] {
                        xc::SpinDensities g;
                        if (gga) {
                            const potential::PointDerivatives pd = potential::synthesize(expansions, i, y);
                            // A point that is not magnetic hands over half the gradients of n.
                            double mag = std::fabs((P[0][0] - P[0][NS - 1]).real());
                            if (NO == 2)
                                mag = std::sqrt(std::norm(P[0][0] - P[0][1]) + std::norm(P[1][0]) + std::norm(P[1][1]));
                            // Uses the same threshold as ground_spins, so a point whose kernel has
                            // no splitting gets no splitting in its gradients either.
                            potential::reduce_to_local_spins(P, pd, NS, NO, mag > MAGNETIC ? keys.lsd : 0, g);
                        }
                        return g;
                    });
                    // The mesh weight goes in here, which makes the plain sum in project_from_mesh
                    // a quadrature over the sphere's directions.
                    xc_apply_kernel(kp, P, Q, am.weight[static_cast<std::size_t>(p)], NS, NO, keys, D);
                    for (int c = 0; c < NO; ++c)
                        for (int s = 0; s < NS; ++s)
                            dv[at + block * static_cast<std::size_t>(s + NS * c)] =
                                D[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)];
                }
            }
            for (int c = 0; c < NO; ++c)
                for (int s = 0; s < NS; ++s) {
                    const cplx* point_values = dv.data() + block * static_cast<std::size_t>(s + NS * c);
                    if (!inner_channels) {
                        project_from_mesh(nb, npt, nlm, point_values, ytab.data(), &f.v_mt(i0, 0, a, s, c), ld_v);
                        continue;
                    }
                    // The spherical channel keeps LRT_VEXCH's value.
                    inner_v.assign(static_cast<std::size_t>(nb) * nlm, cplx{});
                    // The projection adds to its target, so it goes into a cleared scratch array;
                    // writing straight into f.v_mt would count the spherical channel twice. The
                    // copy starts at lm = 1 for that reason.
                    project_from_mesh(nb, npt, nlm, point_values, ytab.data(), inner_v.data(), nb);
                    for (std::size_t lm = 1; lm < nlm; ++lm)
                        for (int ib = 0; ib < nb; ++ib)
                            f.v_mt(i0 + ib, static_cast<int>(lm), a, s, c) +=
                                inner_v[static_cast<std::size_t>(ib) + static_cast<std::size_t>(nb) * lm];
                }
            i0 = i1;
        }
    }
    // The cursor catches a stored set that is too short; this catches one that is too long. Either
    // means that the loops no longer meet the points the set was made for.
    if (kept && kernels.read() != kept->size())
        engine::stop_in("LRT_VEXCH", {"The kept kernel values do not match the points of the spheres."});
    // Stored only after the last atom, so a set is complete whenever kept can find it.
    if (in.kernels && !kept) in.kernels->keep(xcmode, std::move(setup), rho0, kernels.take_made());
}

}  // namespace

// Adds to what f.v_mt holds, so a second call on the same field counts the response twice.
void LRT_VEXCH(int xcmode, const SphereXcInputs& in, FirstOrderFields& f) { sphere_xc_response(xcmode, in, f, false); }

void LRT_VEXCH_NEAR_NUCLEUS(int xcmode, const SphereXcInputs& in, FirstOrderFields& f) {
    // Other points than LRT_VEXCH's: the run's kept kernels do not serve.
    SphereXcInputs own = in;
    own.kernels = nullptr;
    sphere_xc_response(xcmode, own, f, true);
}

// Makes the interstitial response on the real-space mesh: densities go from plane waves to points,
// each point gets its kernel and response, and the result goes back to plane waves. The ground
// state is synthesised at wave vector zero, the first-order density and the potential at q. With a
// negative plane-wave count it returns without touching f.
void LRT_VXCPLW(const lattice::Vec3& q, int mode, const ResponseGeometry& geo, const PlaneWaveXcInputs& in,
                FirstOrderFields& f) {
    const int NS = geo.nspin, NO = geo.norbs, N = NS - 1;
    if (geo.nplw() < 0) return;
    const density::MeshGeometry& mesh = *in.mesh;
    const scfsetup::PlaneWaves& pw = *in.pw;
    const bool gga = in.keys.igga != 0;
    const std::size_t nt = static_cast<std::size_t>(mesh.points()), np = static_cast<std::size_t>(geo.nplw() + 1);
    const std::size_t ncomp = static_cast<std::size_t>(NS * NO);
    const lattice::Vec3 zero{};
    auto column = [&](const density::PlaneWaveField& x, int s, int c) {
        return std::span<const cplx>(&x(0, s, c), np);
    };
    // Mesh values by (point, spin + NS·column), derivatives by direction too.
    // The kernel values of the points: kept from an earlier call over the
    // same ground state, or made here (and kept).
    std::vector<double> setup;
    const std::vector<double>* kept = nullptr;
    if (in.kernels) {
        setup = mesh_kernel_setup(geo, in);
        kept = in.kernels->kept(mode, setup, in.rho0->data());
        // Every mesh point stores three numbers a spin, so the full length is known beforehand and
        // one test replaces the end check the spheres need.
        if (kept && kept->size() != nt * static_cast<std::size_t>(3 * NS))
            engine::stop_in("LRT_VXCPLW", {"The kept kernel values do not fit the mesh."});
    }
    const bool gradients = gga && !kept;
    // The derivative arrays stay empty when kernels were kept. That is sound because they are read
    // only inside the callable that makes a kernel, which does not run then.
    std::vector<cplx> rho(nt * ncomp), drho(nt * ncomp), grd(gradients ? nt * ncomp * 3 : 0),
        hes(gradients ? nt * ncomp * 9 : 0);
    for (int c = 0; c < NO; ++c)
        for (int s = 0; s < NS; ++s) {
            const std::size_t k = static_cast<std::size_t>(s + NS * c);
            density::REDFCEL(mesh, pw, column(*in.rho0, s, c), std::span<cplx>(rho.data() + nt * k, nt), 0, 0, zero);
            density::REDFCEL(mesh, pw, column(f.rho_pw, s, c), std::span<cplx>(drho.data() + nt * k, nt), 0, 0, q);
            if (!gradients) continue;
            for (int i = 0; i < 3; ++i) {
                // Directions are passed counting from 1, with 0 for no derivative. The gradient
                // arrays append the direction behind spin and column, and the second derivatives
                // use i + 3 * j there, the layout that gr and he read back.
                density::REDFCEL(mesh, pw, column(*in.rho0, s, c),
                                 std::span<cplx>(grd.data() + nt * (k + ncomp * static_cast<std::size_t>(i)), nt), i + 1, 0, zero);
                for (int j = 0; j < 3; ++j)
                    density::REDFCEL(mesh, pw, column(*in.rho0, s, c),
                                     std::span<cplx>(hes.data() + nt * (k + ncomp * static_cast<std::size_t>(i + 3 * j)), nt),
                                     i + 1, j + 1, zero);
            }
        }

    std::vector<cplx> out(nt * ncomp, cplx{});
    PointKernels kernels(kept, in.kernels != nullptr, NS, "LRT_VXCPLW");
    for (std::size_t p = 0; p < nt; ++p) {
        SpinMatrix P{}, Q{}, D{};
        for (int c = 0; c < NO; ++c)
            for (int s = 0; s < NS; ++s) {
                const std::size_t k = static_cast<std::size_t>(s + NS * c);
                P[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = rho[p + nt * k];
                Q[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = drho[p + nt * k];
            }
        const XcPointKernel k = kernels.next([&] {
            xc::SpinDensities g;
            if (gga) {
                auto gr = [&](int s, int c, int i) { return grd[p + nt * (static_cast<std::size_t>(s + NS * c) + ncomp * static_cast<std::size_t>(i))]; };
                auto he = [&](int s, int c, int i, int j) {
                    return hes[p + nt * (static_cast<std::size_t>(s + NS * c) + ncomp * static_cast<std::size_t>(i + 3 * j))];
                };
                // M = (m_z, a, b) and its derivatives.
                const int nm = NO == 2 ? 3 : 1;
                const cplx M[3] = {P[0][0] - P[0][static_cast<std::size_t>(N)], NO == 2 ? P[1][0] : cplx{}, NO == 2 ? P[1][1] : cplx{}};
                // The first component is the spin difference of column 0; the other two are the
                // spins of column 1, hence k - 1. With one column nm is 1 and column 1 is not
                // read.
                auto dM = [&](int k, int i) { return k == 0 ? gr(0, 0, i) - gr(N, 0, i) : gr(k - 1, 1, i); };
                auto hM = [&](int k, int i, int j) { return k == 0 ? he(0, 0, i, j) - he(N, 0, i, j) : he(k - 1, 1, i, j); };
                double mag = NO == 2 ? std::sqrt(std::norm(M[0]) + std::norm(M[1]) + std::norm(M[2])) : std::fabs(M[0].real());
                // Zero at non-magnetic points, which clears dmag and hmag without a branch and
                // leaves both spins half the derivatives of n.
                const double lambda = mag > MAGNETIC ? 1.0 / mag : 0.0;
                std::array<cplx, 3> dmag{};
                std::array<cplx, 9> hmag{};
                for (int i = 0; i < 3; ++i) {
                    cplx s{};
                    for (int k = 0; k < nm; ++k) s += std::conj(M[k]) * dM(k, i) + M[k] * std::conj(dM(k, i));
                    dmag[static_cast<std::size_t>(i)] = lambda / 2.0 * s;
                }
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        cplx s{};
                        for (int k = 0; k < nm; ++k)
                            s += hM(k, i, j) * std::conj(M[k]) + dM(k, i) * std::conj(dM(k, j)) + dM(k, j) * std::conj(dM(k, i)) +
                                 M[k] * std::conj(hM(k, i, j));
                        // Same chain rule as in inner_gradient_inputs: the product of two first
                        // derivatives is taken off, so dmag must be finished for all directions
                        // first.
                        hmag[static_cast<std::size_t>(i + 3 * j)] =
                            lambda / 2.0 * s - lambda * dmag[static_cast<std::size_t>(i)] * dmag[static_cast<std::size_t>(j)];
                    }
                const double w = in.keys.lsd == 1 ? 1.0 : 0.0;
                for (int i = 0; i < 3; ++i) {
                    const cplx gn = (gr(0, 0, i) + gr(N, 0, i)) * (NS / 2.0);
                    g.grad_up[static_cast<std::size_t>(i)] = (gn + w * dmag[static_cast<std::size_t>(i)]) / 2.0;
                    g.grad_dn[static_cast<std::size_t>(i)] = (gn - w * dmag[static_cast<std::size_t>(i)]) / 2.0;
                    for (int j = 0; j < 3; ++j) {
                        const std::size_t ij = static_cast<std::size_t>(i + 3 * j);
                        const cplx hn = (he(0, 0, i, j) + he(N, 0, i, j)) * (NS / 2.0);
                        g.hess_up[ij] = (hn + w * hmag[ij]) / 2.0;
                        g.hess_dn[ij] = (hn - w * hmag[ij]) / 2.0;
                    }
                }
                g.lap_up = g.hess_up[0].real() + g.hess_up[4].real() + g.hess_up[8].real();
                g.lap_dn = g.hess_dn[0].real() + g.hess_dn[4].real() + g.hess_dn[8].real();
            }
            return xc_point_kernel(P, g, mode, NS, NO, in.keys);
        });
        // No weight is applied, since the values stay on the mesh until the transform below. The
        // last argument selects the moduli form of the first-order length.
        xc_apply_kernel(k, P, Q, 1.0, NS, NO, in.keys, D, true);
        for (int c = 0; c < NO; ++c)
            for (int s = 0; s < NS; ++s)
                out[p + nt * static_cast<std::size_t>(s + NS * c)] = D[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)];
    }
    // kept is null here only if the loop made the kernels itself, so a set that was found is not
    // written over with an empty one.
    if (in.kernels && !kept) in.kernels->keep(mode, std::move(setup), in.rho0->data(), kernels.take_made());
    std::vector<cplx> work(nt);
    for (int c = 0; c < NO; ++c)
        for (int s = 0; s < NS; ++s) {
            const std::size_t k = static_cast<std::size_t>(s + NS * c);
            // Runs after the whole mesh is done, as it needs all points of one spin and column
            // together. work is a scratch array shared by the passes.
            density::REDFCEL_PT(std::span<cplx>(&f.v_pw(0, s, c), np), std::span<cplx>(out.data() + nt * k, nt), work, mesh.n,
                                mesh.steps, mesh.a, pw.GPLW, q);
        }
}

}  // namespace lrt_scf
