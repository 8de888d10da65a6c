/*
 * Turns the finished tensors into ODFFILE text. The settings echo goes first, then one data line
 * with the mesh limits, lattice constant and volume, then one line per frequency with nine
 * Cartesian elements. Everything is collected in one string and handed over in a single call at
 * the end. The frequency mesh must hold at least one value, since its first and last entries are
 * printed.
 */
#include "odf/odf_task.h"

#include "bands/task_output.h"
#include "kernels/fortran_format.h"
#include "optics_tb/opt_file.h"
#include "results/result_layout.h"

#include <algorithm>
#include <cmath>

namespace devuzu6 {

void WRIODF(const OdfFileSettings& s, const std::vector<double>& omega, const std::vector<Tensor3>& t) {
    constexpr double kFourPi = 12.566370614359172;
    const int nomg = static_cast<int>(omega.size()) - 1;
    const auto e14 = [](double v) { return " " + kernels::format_E(v, 14, 7); };
    std::string out;
    append_result_header(out, "ODFFILE");
    bands::append_line(out, control_int_line("nOmgOPT=", nomg, 5, 16, "! Frequency mesh for optics"));
    bands::append_line(out, control_real_line("WminOPT=", omega.front(), 7, "! Min.Frequency (Ry)  for optics"));
    bands::append_line(out, control_real_line("WmaxOPT=", omega.back(), 7, "! Max.Frequency (Ry)  for optics"));
    bands::append_line(out, control_int_line("NenrOPT=", s.nenr, 5, 16, "! Internal energy mesh for optics"));
    bands::append_line(out, control_divisions_line("nDiv(:)=", s.ndiv, "! Tetrahedron mesh"));
    bands::append_line(out, control_divisions_line("nDiw(:)=", s.ndiw, "! Tetrahedron mesh for weights"));
    bands::append_line(out, bands::section_line("<SECTION=DATA>", "! OPTICAL DATA:"));
    bands::append_line(out, " " + kernels::format_I(nomg, 5) + e14(omega.front()) + e14(omega.back()) + e14(s.alat) +
                                e14(s.volume));
    // The shorter of the two lists sets the number of rows, while the header still gives nomg from
    // the mesh.
    for (std::size_t f = 0; f < omega.size() && f < t.size(); ++f) {
        const std::array<cplx, 9> c = cartesian(t[f]);
        // The floor keeps w = 0 finite: the factor is then about 1.26e11, and a zero tensor still
        // gives zeros.
        const double factor = kFourPi / std::max(omega[f], 1e-10);
        std::string line = " " + kernels::format_E(omega[f], 12, 5) + " ";
        for (const cplx& x : c) {
            // The modulus decides on zeroing but only the real part is written, so 1e-9 + 1e-3 i
            // prints 1e-9, not 0.
            const cplx e = factor * x;
            // A NaN fails the comparison and is written as it is.
            line += kernels::format_E(std::abs(e) <= 1e-7 ? 0.0 : e.real(), 12, 5) + " ";
        }
        bands::append_line(out, line);
    }
    bands::replace_task_file(s.file, out);
}

}  // namespace devuzu6
