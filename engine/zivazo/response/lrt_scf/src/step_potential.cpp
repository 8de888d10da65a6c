/*
 * Multiplies the first-order interstitial potential by the step function in plane waves and, for
 * phonons, subtracts the ground-state potential times the first-order change of the step function.
 * Each product is a convolution over differences of plane waves. LRT_STEPPOT takes the run's ready
 * table when it fits the wave count and otherwise calls difference_convolution; the phonon term
 * may also go through a box of differences when that is cheaper.
 */
#include "lrt_scf/step_potential.h"

#include "engine/run_stop.h"
#include "numkernels/complex_product.h"
#include "numkernels/difference_convolution.h"
#include "potential/step_product.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace lrt_scf {

namespace {

std::string triple(const std::array<int, 3>& k) {
    return "(" + std::to_string(k[0]) + ", " + std::to_string(k[1]) + ", " + std::to_string(k[2]) + ")";
}

}  // namespace

// Adds sign times the sum over j of table(i - j) * v(j) to out(i). It accumulates, so a caller who
// wants the bare product must clear out first.
void difference_convolution(const scfsetup::PlaneWaves& pw, std::span<const cplx> table, std::span<const cplx> v,
                            std::span<cplx> out, double sign, const char* routine) {
    const int n = pw.NPLW;
    if (n < 0) return;
    if (static_cast<int>(table.size()) < pw.NG2PLW + 1 || static_cast<int>(v.size()) < n + 1 ||
        static_cast<int>(out.size()) < n + 1)
        engine::stop_in(routine, {"The step-function table or the plane-wave arrays do not fit the plane-wave set."});
    // Each pair's table position from one sum (the waves' places in the
    // difference box); a row's sum then runs over a plain array.
    const std::size_t np = static_cast<std::size_t>(n + 1);
    // Waves run from -h to h on each axis, so their differences run from -2h to 2h, which is 4h +
    // 1 places: 13 for h = 3. INDG2 must cover that whole box, or the look-up below would read
    // past its end.
    const std::array<std::ptrdiff_t, 3> span{4 * pw.h[0] + 1, 4 * pw.h[1] + 1, 4 * pw.h[2] + 1};
    if (pw.KVEC.size() < np || static_cast<std::ptrdiff_t>(pw.INDG2.size()) < span[0] * span[1] * span[2])
        engine::stop_in(routine, {"The step-function table or the plane-wave arrays do not fit the plane-wave set."});
    const scfsetup::DifferencePlaces places = scfsetup::difference_places(pw, np, routine);
    std::vector<int> at(np);
    for (std::size_t i = 0; i < np; ++i) {
        for (std::size_t j = 0; j < np; ++j) {
            // INDG2 turns a place in the box into an index of the table. A negative or too large
            // index means that the table holds no coefficient for this difference, and the sum
            // would be incomplete, so the run stops and names both waves.
            const int m = pw.INDG2[places.of(i, j)];
            if (m < 0 || m > pw.NG2PLW) {
                const std::array<int, 3>& ki = pw.KVEC[i];
                const std::array<int, 3>& kj = pw.KVEC[j];
                engine::stop_in(routine, {"The difference of plane waves " + std::to_string(i) + " " + triple(ki) + " and " +
                                          std::to_string(j) + " " + triple(kj) + " is not in the difference list."});
            }
            at[j] = m;
        }
        // Each product with the operations of std::complex's operator* (the
        // same bits for finite factors).
        cplx s{};
        for (std::size_t j = 0; j < np; ++j) s += numkernels::times(table[static_cast<std::size_t>(at[j])], v[j]);
        out[i] += sign * s;
    }
}

void LRT_STEPPOT(int ipol, int iatom, const lattice::Vec3& q, const ResponseGeometry& geo, const StepInputs& in,
                 const FirstOrderFields& f, density::PlaneWaveField& dvstp) {
    const scfsetup::PlaneWaves& pw = *in.pw;
    const std::span<const lattice::Vec3> g2(pw.G2PLW.data(), static_cast<std::size_t>(std::max(pw.NG2PLW + 1, 0)));
    if (geo.norbs <= 0 || geo.nspin <= 0 || geo.nplw() < 0) return;
    if (pw.NPLW != geo.nplw())
        engine::stop_in("LRT_STEPPOT", {"The plane-wave set has " + std::to_string(pw.NPLW + 1) + " waves, the potential " +
                                        std::to_string(geo.nplw() + 1) + "."});
    const std::size_t np = static_cast<std::size_t>(geo.nplw() + 1);
    const potential::StepProduct* table = in.step_product ? &in.step_product->table_for(pw, *in.spheres) : nullptr;
    // The ready table is used when it was built for the same number of waves; otherwise the step
    // function is transformed here and summed pair by pair.
    if (table && table->waves() == np) {
        for (int o = 0; o < geo.norbs; ++o)
            for (int s = 0; s < geo.nspin; ++s)
                table->multiply(std::span<const cplx>(&f.v_pw(0, s, o), np), 1, std::span<cplx>(&dvstp(0, s, o), np), nullptr);
        in.step_product->account();
    } else {
        const std::vector<cplx> th = scfsetup::MAKEPLW_WINT(*in.spheres, g2);
        for (int o = 0; o < geo.norbs; ++o) {
            // difference_convolution adds to its output, so whatever dvstp held before has to go
            // first.
            for (int s = 0; s < geo.nspin; ++s)
                for (std::size_t i = 0; i < np; ++i) dvstp(static_cast<int>(i), s, o) = 0.0;
            for (int s = 0; s < geo.nspin; ++s)
                difference_convolution(pw, th, std::span<const cplx>(&f.v_pw(0, s, o), np),
                                       std::span<cplx>(&dvstp(0, s, o), np), 1.0, "LRT_STEPPOT");
        }
    }
    // Past this point comes the term from the moving sphere, which applies to phonons alone and is
    // left out when lrtmode is 2.
    if (in.lrtmode == 2 || geo.scheme != kPhonons) return;
    if (!in.v0) engine::stop_in("LRT_STEPPOT", {"The phonon term needs the ground-state interstitial potential."});
    const std::vector<cplx> tq = scfsetup::MTSTEP_FTGRAD(*in.spheres, g2, q, ipol, iatom);
    // With the run's table every difference of two waves is known to be on
    // the list (its set-up checked them all), so the sums may go through the
    // box of differences when that costs less than the N^2 pair sums.
    if (table && table->waves() == np) {
        const std::span<const std::array<int, 3>> waves(pw.KVEC.data(), np);
        const numkernels::DifferenceBox box(waves);
        // The pair sums cost np squared products, for example 4,000,000 for 2,000 waves; the box
        // is taken when its own cost estimate is lower.
        if (static_cast<double>(np) * static_cast<double>(np) > box.cost()) {
            // Gives the box the coefficient of each difference. The range test comes first because
            // diff_index addresses the box of -2h to 2h; a difference outside it, or one without
            // an entry in tq, counts as zero.
            const auto kernel = [&](const numkernels::Triple& d) {
                for (std::size_t k = 0; k < 3; ++k)
                    if (std::abs(d[k]) > 2 * pw.h[k]) return cplx{};
                const int m = pw.INDG2[pw.diff_index(d)];
                return m >= 0 && m < static_cast<int>(tq.size()) ? tq[static_cast<std::size_t>(m)] : cplx{};
            };
            const numkernels::DifferenceConvolution conv(box, kernel);
            const std::vector<std::size_t> at = conv.places(waves);
            std::vector<cplx> sums(np);
            for (int o = 0; o < geo.norbs; ++o)
                for (int s = 0; s < geo.nspin; ++s) {
                    conv.apply(at, &(*in.v0)(0, s, o), 1, at, sums.data(), 1);
                    for (std::size_t i = 0; i < np; ++i) dvstp(static_cast<int>(i), s, o) += -1.0 * sums[i];
                }
            // The term is complete here; falling through to the loop below would subtract it a
            // second time.
            return;
        }
    }
    // The sign -1 makes the pair sums subtract from the first term already in dvstp, just as the
    // box branch does.
    for (int o = 0; o < geo.norbs; ++o)
        for (int s = 0; s < geo.nspin; ++s)
            difference_convolution(pw, tq, std::span<const cplx>(&(*in.v0)(0, s, o), np), std::span<cplx>(&dvstp(0, s, o), np),
                                   -1.0, "LRT_STEPPOT");
}

}  // namespace lrt_scf
