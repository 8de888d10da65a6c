/*
 * Evaluates harmonics of a wave vector, either lattice functions or cubic harmonics of its
 * direction, and finds the matrices that rotate them. LIB_TBHARM gives the values for one k and
 * calls LIB_CUBYLM for the direction types. LIB_TBTRANSCUB fits its matrices to LIB_TBHARM values
 * at trial points for the lattice types, and converts Wigner matrices for the others. It then
 * cleans the entries and tests them against LIB_TBHARM at a separate point, so both methods must
 * keep the same order of harmonics.
 */
#include "harmonics/fs_harmonics.h"

#include "harmonics/basis_matrices.h"
#include "harmonics/ylm.h"
#include "harmonics/side_matrices.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "numlib/cfinv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace harmonics {

namespace {

// Slot 0 plus (lwav + 1)^2 harmonics, harmonic j of moment l sitting at 1 + l*l + j. lwav = 2
// needs 10 values, and lwav = -1 just slot 0.
std::size_t harm_size(int lwav) { return static_cast<std::size_t>((lwav + 1) * (lwav + 1) + 1); }

[[noreturn]] void not_ready() { engine::TERMINATE("<LIB_TBHARM>:: LWAV.GT.2 NOT READY"); }

}  // namespace

void LIB_TBHARM(double kx, double ky, double kz, std::span<double> harm, double e0, int lwav, int itype) {
    if (lwav < -1) return;
    if (harm.size() < harm_size(lwav)) throw std::invalid_argument("LIB_TBHARM: harmonics vector too short");
    // Clearing first means that lwav = -1 and an itype outside 1 to 5 return zeros.
    std::fill(harm.begin(), harm.begin() + static_cast<std::ptrdiff_t>(harm_size(lwav)), 0.0);
    if (lwav == -1) return;
    switch (itype) {
    case 1: {
        const double sx = std::sin(kx), sy = std::sin(ky), sz = std::sin(kz);
        const double cx = std::cos(kx), cy = std::cos(ky), cz = std::cos(kz);
        // e0 enters nowhere but here; the other types put 1 in slot 0.
        harm[0] = e0 + cx + cy + cz;
        harm[1] = 1.0;
        if (lwav >= 1) harm[2] = sx, harm[3] = sy, harm[4] = sz;
        if (lwav >= 2) {
            harm[5] = sy * sz;
            harm[6] = sz * sx;
            harm[7] = sx * sy;
            harm[8] = cx - cy;
            harm[9] = (2.0 * cz - cx - cy) * 0.577350269189626;
        }
        if (lwav > 2) not_ready();
        break;
    }
    case 2: {
        harm[0] = 1.0;
        harm[1] = 1.0;
        if (lwav >= 1) {
            // s1, s2 and s3 take the phases of k along (1/2, 1/(2 sqrt3)), (1/2, -1/(2 sqrt3)) and
            // (0, 1/sqrt3), three in-plane vectors of equal length 1/sqrt3. kz enters through half
            // a unit.
            const double a = 1.7320508075688772 * ky, b = a / 6.0, c = kx / 2.0;
            const double Sz = std::sin(kz / 2.0), Cz = std::cos(kz / 2.0);
            const double s1 = std::sin(c + b), c1 = std::cos(c + b), s2 = std::sin(c - b), c2 = std::cos(c - b);
            const double s3 = std::sin(a / 3.0), c3 = std::cos(a / 3.0);
            constexpr double r2 = 1.4142135623730951, r6 = 2.449489742783178, r3 = 1.7320508075688772;
            harm[2] = Cz * (s1 + s2) / r2;
            harm[3] = Cz * (2.0 * s3 + s1 - s2) / r6;
            harm[4] = Sz * (c1 + c2 + c3) / r3;
            if (lwav >= 2) {
                harm[5] = Sz * (s1 + s2) / r2;
                harm[6] = Sz * (2.0 * s3 + s1 - s2) / r6;
                harm[7] = Cz * (c1 - c2) / r2;
                harm[8] = Cz * (2.0 * c3 - c1 - c2) / r6;
                harm[9] = Cz * (c1 + c2 + c3) / r3;
            }
            if (lwav > 2) not_ready();
        }
        break;
    }
    case 3:
    case 4:
    case 5: {
        const double r = std::sqrt(kx * kx + ky * ky + kz * kz);
        std::vector<cplx> yc(static_cast<std::size_t>((lwav + 1) * (lwav + 1)), cplx(0.0));
        // A vector shorter than 1e-15 has no direction to normalise; its harmonics with l > 0 stay
        // zero.
        if (r >= 1e-15) LIB_CUBYLM(kx / r, ky / r, kz / r, yc, lwav);
        // Replaces the constant l = 0 harmonic by 1, the value the lattice types have in harm[1].
        yc[0] = 1.0;
        harm[0] = 1.0;
        for (int l = 0; l <= lwav; ++l) {
            // itype 5 multiplies by r^l, so doubling k makes its l = 2 values four times as large;
            // types 3 and 4 depend on the direction alone.
            const double scale = itype == 5 ? std::pow(r, l) : 1.0;
            for (int j = 0; j <= 2 * l; ++j)
                harm[static_cast<std::size_t>(1 + l * l + j)] = yc[static_cast<std::size_t>(l * l + j)].real() * scale;
        }
        break;
    }
    default:
        break;
    }
}

// Each value is a combination of the spherical harmonics of the same l, stored at l*l + m + l.
// Moments above 3 come back as zeros without a stop.
void LIB_CUBYLM(double x, double y, double z, std::span<cplx> yc, int lwav) {
    if (lwav < 0) return;
    if (yc.size() < static_cast<std::size_t>((lwav + 1) * (lwav + 1))) throw std::invalid_argument("LIB_CUBYLM: output too short");
    std::fill(yc.begin(), yc.begin() + (lwav + 1) * (lwav + 1), cplx(0.0));
    const int lmax = std::min(lwav, 3);
    std::vector<cplx> ylm(static_cast<std::size_t>((lmax + 1) * (lmax + 1)));
    LIB_YLM(x, y, z, lmax, ylm);
    for (int l = 0; l <= lmax; ++l)
        for (int m = -l; m <= l; ++m) {
            cplx sum = 0.0;
            for (int n = -l; n <= l; ++n) sum += detail::cubic_coefficient(m + l + 1, n, l) * ylm[static_cast<std::size_t>(ylm_index(l, n))];
            yc[static_cast<std::size_t>(l * l + m + l)] = sum;
        }
}

namespace {

// k rotated with the l = 1 block of the entry's Wigner matrix.
std::array<double, 3> rotated(const RotationData& rot, int h, const std::array<double, 3>& k) {
    const auto u = rot.u(h);
    std::array<double, 3> out{};
    // subspan(1, 9) skips the single l = 0 element. LIB_TBTRANSCUB therefore demands
    // lblock_length(1) rows of the rotation data for any itype.
    kernels::LIB_ROTVEC(k[0], k[1], k[2], out[0], out[1], out[2], u.subspan(1, 9), 2);
    return out;
}

// Removes rounding noise from entries near 0, 1/2, 1 and 3/2 of either sign: 0.500004 becomes 0.5,
// while 0.8660254 stays as it is.
double snapped(double x) {
    constexpr double tol = 1e-5;
    if (std::abs(x) <= tol) x = 0.0;
    for (double target : {1.0, -1.0, 0.5, -0.5, 1.5, -1.5})
        if (std::abs(x - target) <= tol) x = target;
    return x;
}

}  // namespace

// Column h of tmat belongs to rotation-table entry h, counted from 1, and has one extra element
// ahead of its l blocks, hence nlb + 1. A block T satisfies H(R k) = T H(k) for the harmonics H of
// one l. Columns not listed in irgrp keep the starting values: 1 in the first two elements, 0 in
// the rest.
void LIB_TBTRANSCUB(std::span<cplx> tmat, int lwav, int itype, const RotationData& rot, std::span<const int> irgrp) {
    if (lwav < 0) return;
    const int nlb = lblock_length(lwav);
    const std::size_t col = static_cast<std::size_t>(nlb + 1);
    if (tmat.size() < col * MAX_GROUP_ELEMENTS) throw std::invalid_argument("LIB_TBTRANSCUB: TMAT too short");
    // The entries are checked before tmat is written, so a refused call leaves it as it was.
    for (int h : irgrp)
        if (h < 1 || h > MAX_GROUP_ELEMENTS || rot.U.empty() || lblock_length(1) > rot.nlmbg())
            throw std::invalid_argument("LIB_TBTRANSCUB: rotation-table entry outside the rotation data");
    auto T = [&](int h, std::size_t e) -> cplx& { return tmat[col * static_cast<std::size_t>(h - 1) + e]; };
    auto Tl = [&](int h, int l, int m, int n) -> cplx& { return T(h, 1 + static_cast<std::size_t>(lblock_index(l, m, n))); };

    for (int h = 1; h <= MAX_GROUP_ELEMENTS; ++h) {
        T(h, 0) = 1.0;
        T(h, 1) = 1.0;
        for (std::size_t e = 2; e < col; ++e) T(h, e) = 0.0;
    }
    std::vector<double> harm(harm_size(lwav)), rharm(harm_size(lwav));

    if (itype == 1 || itype == 2) {
        std::array<std::array<double, 3>, 7> kj{};
        // Moment l uses the first 2l + 1 trial points to get a square system, three for l = 1 and
        // five for l = 2. The components differ because with kx = ky a harmonic such as cx - cy
        // would vanish at all points and leave the matrix singular.
        for (int j = 1; j <= 7; ++j) kj[static_cast<std::size_t>(j - 1)] = {0.11 * j, 0.13 * j, 0.17 * j};
        for (int l = 1; l <= lwav; ++l) {
            const int n = 2 * l + 1;
            std::vector<numlib::cplx> m(static_cast<std::size_t>(n * n)), b(m.size());
            std::vector<int> ipiv(static_cast<std::size_t>(n));
            std::vector<double> hl(harm_size(l));
            for (int j = 0; j < n; ++j) {
                const auto& k = kj[static_cast<std::size_t>(j)];
                LIB_TBHARM(k[0], k[1], k[2], hl, 0.0, l, itype);
                // m(i, j) is harmonic i at point j. b starts as a copy because the inversion works
                // in place and the check below multiplies the inverse by the original m.
                for (int i = 0; i < n; ++i) m[static_cast<std::size_t>(i + n * j)] = b[static_cast<std::size_t>(i + n * j)] = hl[static_cast<std::size_t>(1 + l * l + i)];
            }
            int info = 0;
            numlib::LIB_CFINV(n, b, n, ipiv, info);
            if (info != 0) engine::TERMINATE("<LIB_TBTRANSCUB>:: Error in inversion program");
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    cplx p = 0.0;
                    for (int q = 0; q < n; ++q) p += m[static_cast<std::size_t>(i + n * q)] * b[static_cast<std::size_t>(q + n * j)];
                    // An inaccurate inverse is reported and the run goes on; a failed inversion
                    // stops it above.
                    if (std::abs(p - (i == j ? 1.0 : 0.0)) > 1e-5) engine::write_line(" Error in Inversion " + kernels::list_directed_complex(p));
                }
            for (int h : irgrp) {
                // The block is summed up point by point, so an entry listed twice in irgrp would
                // be doubled without this reset.
                for (int mm = -l; mm <= l; ++mm)
                    for (int nn = -l; nn <= l; ++nn) Tl(h, l, mm, nn) = 0.0;
                for (int j = 0; j < n; ++j) {
                    const auto k = rotated(rot, h, kj[static_cast<std::size_t>(j)]);
                    LIB_TBHARM(k[0], k[1], k[2], hl, 0.0, l, itype);
                    // Adds point j's share of H(R k) H(k)^-1: the harmonics at the rotated point
                    // times row j of the inverse.
                    for (int mm = -l; mm <= l; ++mm)
                        for (int nn = -l; nn <= l; ++nn)
                            Tl(h, l, mm, nn) += hl[static_cast<std::size_t>(1 + l * l + mm + l)] * b[static_cast<std::size_t>(j + n * (nn + l))];
                }
            }
        }
    } else if (itype >= 3 && itype <= 5) {
        // The Wigner blocks are read up to l = min(lwav, 3) (LIB_CUBWIG refuses
        // more); blocks beyond the rotation data's rows would be another
        // column's numbers.
        const int lneed = std::min(lwav, 3);
        if (lblock_length(lneed) > rot.nlmbg())
            engine::stop_in("LIB_TBTRANSCUB", {"The rotation data hold Wigner matrices up to l = " + std::to_string(rot.lrotg) +
                                                   ", the Fermi-surface harmonics need l = " + std::to_string(lneed) + "."});
        std::array<cplx, kernels::trans_table_size> s{};
        kernels::LIB_SPH2CUB(s);
        for (int h : irgrp) {
            // Slot 0 is 0 for these types, against 1 for types 1 and 2. The subspan starts behind
            // it, so the offsets LIB_CUBWIG writes to agree with those Tl reads. With lwav > 3 the
            // loop ends in LIB_CUBWIG's stop.
            T(h, 0) = 0.0;
            for (int l = 0; l <= lwav; ++l) LIB_CUBWIG(rot.u(h), tmat.subspan(col * static_cast<std::size_t>(h - 1) + 1, static_cast<std::size_t>(nlb)), l, s);
        }
    }

    for (int h : irgrp)
        for (int l = 1; l <= lwav; ++l)
            for (int mm = -l; mm <= l; ++mm)
                for (int nn = -l; nn <= l; ++nn) {
                    cplx& t = Tl(h, l, mm, nn);
                    // The harmonics are real, so T should be too. An imaginary part of 1e-5 or
                    // more is printed, and it is dropped in either case.
                    if (std::abs(t.imag()) >= 1e-5) engine::write_line(" Wrong Imag(Tmat) " + kernels::list_directed_real(t.imag()));
                    t = snapped(t.real());
                }

    // k0 does not lie on the line of the trial points, so it tests the fit independently. Running
    // after the snapping, it checks the values handed back. A mismatch of 1e-7 or more is printed,
    // but the caller gets no flag and the run continues.
    const std::array<double, 3> k0 = {0.1, 0.2, 0.3};
    LIB_TBHARM(k0[0], k0[1], k0[2], harm, 0.0, lwav, itype);
    for (int h : irgrp) {
        const auto k = rotated(rot, h, k0);
        LIB_TBHARM(k[0], k[1], k[2], rharm, 0.0, lwav, itype);
        for (int l = 0; l <= lwav; ++l)
            for (int mm = -l; mm <= l; ++mm) {
                double sum = 0.0;
                for (int nn = -l; nn <= l; ++nn) sum += Tl(h, l, mm, nn).real() * harm[static_cast<std::size_t>(1 + l * l + nn + l)];
                if (std::abs(sum - rharm[static_cast<std::size_t>(1 + l * l + mm + l)]) >= 1e-7)
                    engine::write_line(" Error in Rotational Matrix!");
            }
    }
}

}  // namespace harmonics
