/*
 * Sets up the perturbation by a single plane wave. PLZ_PLWSET tabulates its coefficients and their
 * product with the step function, and PLZ_BLOCHSUM turns a table of the second kind into records
 * of a scratch file. The length of such a record comes from bloch_sum_record_values.
 */
#include "responsesums/plane_wave_perturbation.h"

#include "engine/run_stop.h"
#include "lrt_setup/perturbation_records.h"

#include <algorithm>

namespace responsesums {

void PLZ_PLWSET(const scfsetup::PlaneWaves& pw, std::span<const cplx> wint, int p, int nspin, int norbs,
                std::span<cplx> dvplw, std::span<cplx> dvplwt) {
    // Without plane waves the tables are left as they are and not cleared.
    if (pw.NPLW == -1) return;
    const auto column = static_cast<std::size_t>(pw.NPLW + 1);
    const auto need = column * static_cast<std::size_t>(nspin * norbs);
    if (p < 0 || p > pw.NPLW || dvplw.size() < need || dvplwt.size() < need)
        engine::stop_in("PLZ_PLWSET", {"Plane wave " + std::to_string(p) + " of the perturbation lies outside 0.." +
                                       std::to_string(pw.NPLW) + ", or its tables are too short."});
    // All nspin * norbs columns are cleared but only the first nspin are filled below: with nspin
    // = norbs = 2, columns 3 and 4 stay zero.
    std::fill(dvplw.begin(), dvplw.begin() + static_cast<std::ptrdiff_t>(need), cplx());
    std::fill(dvplwt.begin(), dvplwt.begin() + static_cast<std::ptrdiff_t>(need), cplx());
    const auto& kp = pw.KVEC[static_cast<std::size_t>(p)];
    // The one coefficient of the perturbation makes the convolution with the
    // step function a single term: Theta(G_p - G_g) at plane wave g.
    for (int is = 1; is <= nspin; ++is) {
        const std::size_t off = column * static_cast<std::size_t>(is - 1);
        dvplw[off + static_cast<std::size_t>(p)] = 1.0;
        for (int g = 0; g <= pw.NPLW; ++g) {
            const auto& kg = pw.KVEC[static_cast<std::size_t>(g)];
            const std::array<int, 3> d{kp[0] - kg[0], kp[1] - kg[1], kp[2] - kg[2]};
            const int m = pw.INDG2[pw.diff_index(d)];
            // A difference with no entry in the table leaves the zero set above.
            if (m < 0) continue;
            if (static_cast<std::size_t>(m) >= wint.size())
                engine::stop_in("PLZ_PLWSET", {"The step function holds " + std::to_string(wint.size()) +
                                               " difference vectors; " + std::to_string(m + 1) + " are needed."});
            dvplwt[off + static_cast<std::size_t>(g)] = wint[static_cast<std::size_t>(m)];
        }
    }
}

std::int64_t bloch_sum_record_values(const lrt_setup::TailSumInputs& in) {
    // The smaller of the two counts limits the record.
    return lrt_setup::bloch_record_length(static_cast<int>(in.orbitals.size()),
                                          std::min(in.envelopes->count_hankel, in.nfour));
}

void PLZ_BLOCHSUM(const lrt_setup::TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplwt,
                  int nplw, int nspin, int norbs, bool taylor, ScratchRecords& records) {
    // Nothing is written in these cases, so the records must not be expected to hold values
    // afterwards.
    if (!taylor || nplw == -1) return;
    lrt_setup::bloch_sum_records(in, q, dvplwt, nplw, nspin, norbs,
                                 [&](std::int64_t r, std::span<const cplx> values) { records.write(r, values); });
}

}  // namespace responsesums
