/*
 * Turns finished optics sums into the text of OPTFILE. The spherical tensors go through cartesian;
 * the Fermi-surface ones are then printed as plasma frequencies, while the interband rows print as
 * they stand, so the sums must already be group-averaged and scaled.
 */
#include "optics_tb/opt_file.h"

#include "bands/task_output.h"
#include "kernels/fortran_format.h"
#include "results/result_layout.h"

#include <cmath>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Magnitudes up to 1e-7 print as exact zero, which keeps rounding noise out of the file; the
// trailing blank separates the columns.
std::string e12(double v) { return kernels::format_E(std::abs(v) <= 1e-7 ? 0.0 : v, 12, 5) + " "; }
std::string e14(double v) { return " " + kernels::format_E(v, 14, 7); }

// The absolute value keeps a slightly negative t from giving NaN, but it also drops the sign: t =
// 2 and t = -2 with volume 100 both give about 0.709.
double plasma(double t, double volume) {
    constexpr double kEightPi = 25.132741228718345;
    return std::sqrt(std::abs(t * kEightPi / volume));
}

}  // namespace

std::array<cplx, 9> cartesian(const Tensor3& X) {
    const auto U = spherical_to_cartesian();
    std::array<cplx, 9> out{};
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
            cplx sum{};
            // Neither U is conjugated, since both indices transform as those of a vector.
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b) sum += U[at(p)][at(a + 1)] * X[t9(a, b)] * U[at(q)][at(b + 1)];
            out[at(p + 3 * q)] = sum;
        }
    return out;
}

void WRIOPT(const OptFileSettings& s, const OpticsSums& sums) {
    const int nomg = static_cast<int>(sums.omega.size()) - 1;
    std::string out;
    append_result_header(out, "OPTFILE");
    bands::append_line(out, control_int_line("nOmgOPT=", nomg, 5, 16, "! Frequency mesh for optics"));
    bands::append_line(out, control_real_line("WminOPT=", sums.omega.front(), 7, "! Min.Frequency (Ry)  for optics"));
    bands::append_line(out, control_real_line("WmaxOPT=", sums.omega.back(), 7, "! Max.Frequency (Ry)  for optics"));
    bands::append_line(out, control_divisions_line("nDiv(:)=", s.ndiv, "! Tetrahedron mesh"));
    bands::append_line(out, control_divisions_line("nDiw(:)=", s.ndiw, "! Tetrahedron mesh for weights"));
    bands::append_line(out, bands::section_line("<SECTION=DATA>", "! OPTICAL DATA:"));
    bands::append_line(out, " " + kernels::format_I(nomg, 5) + e14(sums.omega.front()) + e14(sums.omega.back()) + e14(s.alat) +
                                e14(s.volume));
    std::string line(14, ' ');
    // The row runs fastest, as in the storage of cartesian, so both plasma lines read xx, yx, zx,
    // xy and so on.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) line += e12(plasma(s.velocity[at(r)][at(c)], s.volume));
    bands::append_line(out, line);
    const std::array<cplx, 9> D = cartesian(sums.drude);
    // The 14 blanks stand in for the frequency column of the rows below.
    line.assign(14, ' ');
    for (const cplx& x : D) line += e12(plasma(x.real(), s.volume));
    bands::append_line(out, line);
    for (std::size_t f = 0; f < sums.inter.size(); ++f) {
        const std::array<cplx, 9> S = cartesian(sums.inter[f]);
        line = " " + e12(sums.omega[f]);
        for (const cplx& x : S) line += e12(x.real());
        bands::append_line(out, line);
    }
    bands::replace_task_file(s.file, out);
}

}  // namespace devuzu6
