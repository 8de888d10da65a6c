/*
 * Tabulates the angular charge and magnetisation density of one l shell on a regular theta-phi
 * grid and writes it as text. For each direction the spherical harmonics are evaluated once,
 * contracted with the selected density matrix into a 2 x 2 spin matrix, and split into a charge
 * and a magnetisation vector. The vector goes out as two angles and a length. Records are written
 * as they are computed, phi running fastest, after a four-line header.
 */
#include "harmonics/angular_density.h"

#include "harmonics/rotation_blocks.h"
#include "harmonics/ylm.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace harmonics {

void LIB_ANGDENS(int l, int isel, std::span<const cplx> dm, int ndm, int nsdm, int nsp, int nsc, std::ostream& out) {
    constexpr double kPi = 3.141592653589793;
    // isel counts from 1 and picks one of the nsdm matrices in dm. DM does no checking of its own,
    // so these tests are what keep its index inside the span.
    if (l < 0 || nsp < 1 || nsp > 2 || nsc < 1 || nsc > 2 || isel < 1 || isel > nsdm || ndm < lblock_length(l) ||
        dm.size() < static_cast<std::size_t>(ndm) * nsdm * nsp * nsc)
        throw std::invalid_argument("LIB_ANGDENS: arguments do not fit the density matrix");
    std::vector<cplx> y(static_cast<std::size_t>((l + 1) * (l + 1)));
    auto DM = [&](int e, int s, int k) {
        return dm[static_cast<std::size_t>(e) +
                  static_cast<std::size_t>(ndm) * (static_cast<std::size_t>(isel - 1) +
                                                   static_cast<std::size_t>(nsdm) * (static_cast<std::size_t>(s - 1) + static_cast<std::size_t>(nsp) * (k - 1)))];
    };
    using kernels::list_directed_int;
    // 1681 = 41 x 41 is the number of records the loops below write, so it has to change together
    // with their limits.
    out << list_directed_int(1681) << list_directed_int(3) << '\n';
    out << list_directed_int(2) << list_directed_int(1) << list_directed_int(3) << '\n';
    out << " Theta-Phi,Rho,Mag" << '\n';
    out << list_directed_int(1) << list_directed_int(2) << list_directed_int(3) << '\n';
    auto field = [](double v) { return " " + kernels::format_E(v, 12, 5); };
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 40; ++j) {
            // theta steps by 4.5 and phi by 9 degrees with both ends included, so phi = 0 and phi
            // = 360 repeat one direction.
            const double theta = i * kPi / 40.0, phi = j * 2.0 * kPi / 40.0;
            LIB_YLM(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta), l, y);
            std::array<cplx, 4> r{};  // R(a, b) at (a-1) + 2(b-1)
            for (int k = 1; k <= nsc; ++k)
                for (int s = 1; s <= nsp; ++s) {
                    // k = 1 holds the spin-diagonal parts; for k = 2 and nsp = 2, s = 1 lands in
                    // R(1,2) and s = 2 in R(2,1).
                    const int col = k == 1 ? s : nsp + 1 - s;
                    cplx sum = 0.0;
                    for (int m = -l; m <= l; ++m)
                        for (int mp = -l; mp <= l; ++mp)
                            sum += y[static_cast<std::size_t>(ylm_index(l, mp))] * DM(lblock_index(l, m, mp), s, k) *
                                   std::conj(y[static_cast<std::size_t>(ylm_index(l, m))]);
                    r[static_cast<std::size_t>((s - 1) + 2 * (col - 1))] += sum;
                }
            auto R = [&](int a, int b) { return r[static_cast<std::size_t>((a - 1) + 2 * (b - 1))]; };
            const cplx rho = R(1, 1) + R(nsp, nsp);
            const cplx mx = R(nsp, 1) + R(1, nsp);
            const cplx my = cplx(0.0, -1.0) * (R(1, nsp) - R(nsp, 1));
            const cplx mz = R(1, 1) - R(nsp, nsp);
            // A Hermitian density matrix gives real values up to rounding. A larger imaginary part
            // only warns: the record is still written, from the real parts.
            if (std::abs(rho.imag()) > 1e-7 || std::abs(mx.imag()) > 1e-7 || std::abs(my.imag()) > 1e-7 ||
                std::abs(mz.imag()) > 1e-7)
                engine::warning_from("LIB_ANGDENS", {"Charge or magnetisation not real at theta, phi (deg): " +
                                                         kernels::list_directed_real(theta / kPi * 180.0) + ' ' +
                                                         kernels::list_directed_real(phi / kPi * 180.0)});
            const std::array<double, 3> m = {mx.real(), my.real(), mz.real()};
            double mt = 0.0, mp = 0.0;
            LIB_POLANG(m, mt, mp);
            out << field(theta / kPi * 180.0) << field(phi / kPi * 180.0) << field(rho.real()) << field(mt / kPi * 180.0)
                << field(mp / kPi * 180.0) << field(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2])) << '\n';
        }
}

}  // namespace harmonics
