/*
 * Gathers the sphere coefficients of the bands at k and at k + q for one star member of a k-point.
 * LRT_GETCOEF looks up the stored point and the operation that give each of the two, reads the
 * stored records into the cf_ buffers, and has rotate_sphere_coefficients turn them into the vk_
 * and vkq_ arrays. The operations have the form image_operation builds, and SphereCoefficients
 * checks its 1-based indices on access.
 */
#include "lrt_kernel/band_coefficients.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "numkernels/space_group.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace lrt_kernel {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

// A zero dimension gives an empty array, in which at() rejects every index; a negative one is
// caught before the cast to size_t could make it huge.
SphereCoefficients::SphereCoefficients(int nlm, int natom, int nkap, int nchannel, int njb)
    : dims_{nlm, natom, nkap, nchannel, njb} {
    for (const int d : dims_)
        if (d < 0) throw std::invalid_argument("sphere coefficients: negative dimension");
    data_.assign(uz(nlm) * uz(natom) * uz(nkap) * uz(nchannel) * uz(njb), cplx{});
}

// Works from the last index inwards, so lm runs fastest and jb slowest. With dimensions (4, 2, 1,
// 1, 3), element (3, 2, 1, 1, 2) ends at 3 * 4 + 2 = 14.
std::size_t SphereCoefficients::at(int lm, int atom, int kappa, int channel, int jb) const {
    const std::array<int, 5> i{lm, atom, kappa, channel, jb};
    std::size_t off = 0;
    for (int d = 4; d >= 0; --d) {
        const auto k = static_cast<std::size_t>(d);
        if (i[k] < 1 || i[k] > dims_[k]) throw std::out_of_range("sphere coefficients: index outside the array");
        off = off * uz(dims_[k]) + uz(i[k] - 1);
    }
    return off;
}

ImageOperation image_operation(const numkernels::SpaceGroup& group, const harmonics::RotationData& rotations, int g) {
    if (g < 1 || g > group.NGRP) throw std::out_of_range("image_operation: no such group element");
    ImageOperation op;
    const auto u = rotations.u(group.irgrp(g));
    op.lmat.assign(u.begin(), u.end());
    // Entry (b, c) sits at (b-1) + 2(c-1). A group without a full set of spin matrices gets the
    // identity, which leaves the channels unmixed.
    if (group.USPINGRP.size() >= uz(4) * uz(group.NGRP))
        for (int c = 1; c <= 2; ++c)
            for (int b = 1; b <= 2; ++b) op.spin[uz((b - 1) + 2 * (c - 1))] = group.uspingrp(b, c, g);
    else
        op.spin = {cplx(1.0), cplx{}, cplx{}, cplx(1.0)};
    for (int a = 1; a <= group.natom; ++a) {
        op.atom.push_back(group.ipatom(a, g));
        op.shift.push_back(group.rdc(a, g));
    }
    return op;
}

// Atom a receives the sum over c and m' of spin(b, c) exp(2 pi i k.t) lmat(m, m') times the input
// at its image a1. The outputs must be other objects than the inputs, because input coefficients
// are still read after outputs for other atoms and m have been written.
void rotate_sphere_coefficients(const CoefficientLimits& lim, const ImageOperation& op, const Vec3& k, int lo, int hi,
                                const SphereCoefficients& basis_in, const SphereCoefficients& wave_in,
                                SphereCoefficients& basis_out, SphereCoefficients& wave_out) {
    const int natom = lim.natom();
    if (static_cast<int>(op.atom.size()) < natom || static_cast<int>(op.shift.size()) < natom ||
        static_cast<int>(lim.lmaxt.size()) < natom)
        throw std::invalid_argument("rotate_sphere_coefficients: operation or limits shorter than the atoms");
    const bool spinor = lim.norbs == 2;
    for (int s = 1; s <= lim.nspin; ++s)
        for (int n = lo; n <= hi; ++n) {
            const int jb = (n - 1) * lim.nspin + s;
            for (int ikap = 1; ikap <= lim.nkap; ++ikap)
                for (int a = 1; a <= natom; ++a) {
                    const auto& t = op.shift[uz(a - 1)];
                    // For k = (0.5, 0, 0) and a shift of (1, 0, 0), phi is pi and the coefficients
                    // change sign.
                    const double phi = 2.0 * std::numbers::pi * (k[0] * t[0] + k[1] * t[1] + k[2] * t[2]);
                    const cplx p = std::polar(1.0, phi);
                    const int a1 = op.atom[uz(a - 1)];
                    const int lmaxb = lim.lmaxb[uz(a - 1)];
                    // The waves go one l beyond lmaxt: lmaxt = 2 needs lm up to 16 and rotation
                    // blocks up to l = 3.
                    const int lmaxw = lim.lmaxt[uz(a - 1)] + 1;
                    for (int l = 0; l <= lmaxw; ++l) {
                        if (harmonics::lblock_length(l) > static_cast<int>(op.lmat.size()))
                            throw std::invalid_argument("rotate_sphere_coefficients: rotation blocks end below l = " +
                                                        std::to_string(l));
                        const bool basis = l <= lmaxb && (lim.basis_code(l, a, ikap) & 1) != 0;
                        for (int j = 0; j <= 2 * l; ++j) {
                            const int lm = l * l + j + 1;
                            // All channels are cleared because without spinors the loop below
                            // fills channel s alone, and the other could keep values of an earlier
                            // call. Basis entries without bit 0 of the code stay at this zero.
                            for (int b = 1; b <= lim.nchannel(); ++b) {
                                wave_out(lm, a, ikap, b, jb) = 0.0;
                                if (l <= lmaxb) basis_out(lm, a, ikap, b, jb) = 0.0;
                            }
                            const int b_lo = spinor ? 1 : s, b_hi = spinor ? 2 : s;
                            for (int b = b_lo; b <= b_hi; ++b) {
                                cplx w = 0.0, v = 0.0;
                                for (int c = b_lo; c <= b_hi; ++c) {
                                    const cplx sp = op.spin[uz((b - 1) + 2 * (c - 1))] * p;
                                    for (int jp = 0; jp <= 2 * l; ++jp) {
                                        const cplx d =
                                            sp * op.lmat[uz(harmonics::lblock_index(l, j - l, jp - l))];
                                        const int lm1 = l * l + jp + 1;
                                        w += d * wave_in(lm1, a1, ikap, c, jb);
                                        if (basis) v += d * basis_in(lm1, a1, ikap, c, jb);
                                    }
                                }
                                wave_out(lm, a, ikap, b, jb) = w;
                                if (basis) basis_out(lm, a, ikap, b, jb) = v;
                            }
                        }
                    }
                }
        }
}

// The point runs fastest: with 10 points, ik = 3 and op = 2 read element 12.
int CoefficientTables::kq(const std::vector<std::vector<int>>& t, int ik, int op, int ipan) const {
    const int nk = nkpt[uz(ipan - 1)];
    return t[uz(ipan - 1)][uz((ik - 1) + nk * (op - 1))];
}

void LRT_GETCOEF(const CoefficientTables& t, int ik, int iw, int ipan, CoefficientPair& out) {
    if (ipan < 1 || ipan > static_cast<int>(t.nkpt.size()) || ik < 1 || ik > t.nkpt[uz(ipan - 1)] || iw < 1 ||
        iw > static_cast<int>(t.star_op.size()))
        throw std::out_of_range("LRT_GETCOEF: k-point, star member or panel outside the tables");
    // The star member selects op, and (ik, op) then selects the stored point kq and the operation
    // opq for the k + q bands, so both halves belong to the same image of k.
    const int op = t.star_op[uz(iw - 1)];
    const int kq = t.kq(t.kq_index, ik, op, ipan);
    const int opq = t.kq(t.kq_op, ik, op, ipan);
    // These record numbers count the k-points through all panels: after 10 points in panel 1,
    // point 3 of panel 2 is record 13.
    long long off = 0;
    for (int p = 1; p < ipan; ++p) off += t.nkpt[uz(p - 1)];
    int lo = 1, hi = 0;
    if (t.runtask_state != 5) {
        hi = t.nb_total[uz(ipan - 1)] + t.nb_h[uz(ipan - 1)];
        t.read(11, off + ik, lo, hi, out.cf_k_basis, out.cf_k_wave);
        t.read(11, off + kq, lo, hi, out.cf_kq_basis, out.cf_kq_wave);
    } else {
        // The window records are written for the first panel only; rotating
        // what another panel's call left in the buffers would hand on the
        // bands of a different k-point.
        if (ipan != 1)
            engine::stop_in("LRT_GETCOEF", {"The window bands are kept for panel 1 only; panel " +
                                                std::to_string(ipan) + " was asked for."});
        lo = t.nb_empty[0];
        hi = t.nb_filled[0];
        t.read(15, ik, lo, hi, out.cf_k_basis, out.cf_k_wave);
        t.read(15, kq, lo, hi, out.cf_kq_basis, out.cf_kq_wave);
    }
    const auto& kpt = t.kpt[uz(ipan - 1)];
    // Each half takes its phases from its own stored point, not from the rotated one.
    rotate_sphere_coefficients(t.limits, t.ops[uz(op - 1)], kpt[uz(ik - 1)], lo, hi, out.cf_k_basis, out.cf_k_wave,
                               out.vk_basis, out.vk_wave);
    rotate_sphere_coefficients(t.limits, t.ops[uz(opq - 1)], kpt[uz(kq - 1)], lo, hi, out.cf_kq_basis,
                               out.cf_kq_wave, out.vkq_basis, out.vkq_wave);
}

}  // namespace lrt_kernel
