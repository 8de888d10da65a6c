/*
 * Solves the mass-scaled eigenproblem of the dynamical matrix at each q-point and gathers the
 * results in one flat spectrum. SUP_WRIOMG gives SUP_FATEIG one slice of the shared arrays per
 * q-point, then writes the frequency file if one was requested and prints the extremes. The
 * returned frequencies stay as solved; the unit factor is applied to the printed and written text
 * only.
 */
#include "supercond/phonon_frequencies.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/records.h"
#include "numlib/eigen_herm.h"
#include "phonon_ptb/phonon_modes.h"
#include "supercond/result_frame.h"

#include <algorithm>
#include <cmath>

namespace supercond {

namespace {

using cplx = std::complex<double>;

}  // namespace

void SUP_FATEIG(int natom, std::span<const cplx> D, std::span<const double> mass, std::span<double> omega,
                std::span<cplx> phnvec, int iq) {
    const int status = phonon_ptb::mass_scaled_modes(natom, D, mass, phonon_ptb::kMassScaleDecimal, 1, omega, phnvec);
    if (status != numlib::kEigOk)
        engine::stop_in("SUP_FATEIG", {"The eigenproblem of the dynamical matrix at q-point " + std::to_string(iq),
                                       "could not be solved (status " + std::to_string(status) + ")."});
}

PhononSpectrum SUP_WRIOMG(int natom, std::span<const Vec3d> qpoints, std::span<const cplx> D,
                          std::span<const double> mass, const SupraResultFile& file,
                          const std::vector<zivazo::OutputUnit>& units, FrequencyFileState& state,
                          const std::function<void(const std::string&)>& print) {
    const int n = 3 * natom;
    const std::size_t nq = qpoints.size();
    // One stride serves both D and phnvec, because 9 * natom * natom equals n * n: two atoms give
    // n = 6 and 36 entries per q-point.
    const auto block = static_cast<std::size_t>(9 * natom * natom);
    PhononSpectrum s;
    s.natom = natom;
    s.omega.assign(static_cast<std::size_t>(n) * nq, 0.0);
    s.phnvec.assign(static_cast<std::size_t>(n * n) * nq, cplx{});
    for (std::size_t iq = 0; iq < nq; ++iq)
        SUP_FATEIG(natom, D.subspan(iq * block, block), mass,
                   std::span<double>(s.omega).subspan(iq * static_cast<std::size_t>(n), static_cast<std::size_t>(n)),
                   std::span<cplx>(s.phnvec).subspan(iq * block, block), static_cast<int>(iq) + 1);
    // With no q-points or no atoms both iterators equal end(), so they may be dereferenced only
    // behind the check further down.
    const auto [lo, hi] = std::minmax_element(s.omega.begin(), s.omega.end());

    if (file.requested()) {
        // This call receives state.unit, so the unit is looked up after it. The number counts from
        // 1, and at() throws if it lies outside the table.
        take_over_controls(file.path, {"OMGFILE", true}, units, state.unit, {});
        const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
        ResultFileText out("OMGFILE", "! Controls:", u);
        out.data_section("! Phonon Spectrum:");
        for (std::size_t iq = 0; iq < nq; ++iq) {
            const Vec3d& q = qpoints[iq];
            out.line(" " + kernels::format_G(q[0], 14, 7) + " , " + kernels::format_G(q[1], 14, 7) + " , " +
                     kernels::format_G(q[2], 14, 7));
            std::string rec = " ";
            for (int l = 0; l < n; ++l) {
                rec += kernels::format_G(s.omega[static_cast<std::size_t>(l) + iq * static_cast<std::size_t>(n)] * u.factor, 12, 5) + " ";
                // Three frequencies go on a line, so two atoms fill two lines per q-point. Only
                // the first line keeps the leading blank, since clear() leaves rec empty.
                if (l % 3 == 2 || l == n - 1) {
                    out.line(rec);
                    rec.clear();
                }
            }
        }
        out.commit(file.path);
    }
    const zivazo::OutputUnit& u = units.at(static_cast<std::size_t>(state.unit - 1));
    if (lo != s.omega.end()) {
        print(" Minimal frequency = " + kernels::format_G(*lo * u.factor, 14, 7) + " " + zivazo::padded(u.label, 3));
        print(" Maximal frequency = " + kernels::format_G(*hi * u.factor, 14, 7) + " " + zivazo::padded(u.label, 3));
    }
    return s;
}

}  // namespace supercond
