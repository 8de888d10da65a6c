/*
 * Replaces the q-dependent susceptibility matrices by their weighted sum over all q-points, one
 * frequency at a time. For each kind whose task flag is 2, the text records are read first; then
 * the matrix of each q is transferred into the arrays, multiplied by atom phases and added to an
 * accumulator. The finished sum goes back into the same arrays, from where the averaging and
 * storing steps pick it up. The order matters, because the arrays serve both as input buffer and
 * as result.
 */
#include "flex/chi_setloc.h"

#include "engine/run_stop.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace flex {

using susceptibility::ChiArrays;
using susceptibility::RecordKind;
using cplx = std::complex<double>;

namespace {

// Gives a reference to the array of the kind, so the caller can read the current q-matrix and
// later put the sum in its place.
std::vector<cplx>& matrix(RecordKind k, ChiArrays& a) {
    switch (k) {
        case RecordKind::chi0: return a.chi0q;
        case RecordKind::spfl: return a.spflq;
        case RecordKind::wint: return a.wintq;
        case RecordKind::chii: return a.chiiq;
    }
    return a.chi0q;
}

}  // namespace

void CHI_SETLOC_CHI(const FlexTask& task, const LocalSumInputs& in, const susceptibility::ChiChannels& channels,
                    ChiArrays& arrays, const susceptibility::ChiRecordFiles& records, const LocalSumSteps& steps) {
    std::vector<RecordKind> kinds;
    for (const auto& [flag, kind] : {std::pair{task.ICHI, RecordKind::chi0}, std::pair{task.ISPF, RecordKind::spfl},
                                     std::pair{task.IINT, RecordKind::wint}, std::pair{task.IHII, RecordKind::chii}})
        if (flag == 2) kinds.push_back(kind);
    if (kinds.empty()) return;
    const int nq = static_cast<int>(in.q.size());
    if (static_cast<int>(in.w.size()) != nq)
        engine::stop_in("CHI_SETLOC", {"The q list has " + std::to_string(nq) + " points and " +
                                       std::to_string(in.w.size()) + " weights."});
    // Only a message: the sum below still runs over the full list from 1 to nq.
    if (task.IQMIN != 1 || task.IQMAX != nq) engine::write_line(" <CHI_SETLOC> : IQMIN.NE.1.OR.IQMAX.NE.NQPNT");

    for (int iq = 1; iq <= nq; ++iq)
        for (RecordKind k : kinds) steps.read_text(k, iq);

    // The matrix kind summed in the shared accumulator: one per run.
    const RecordKind* shared = nullptr;
    // The pointer refers to an element of kinds, which must therefore not be changed from here on.
    for (const RecordKind& k : kinds)
        if (k != RecordKind::spfl && shared == nullptr) shared = &k;
    const bool spfl = task.ISPF == 2;
    const int nchi = channels.nchi();
    const std::size_t nn = static_cast<std::size_t>(nchi) * static_cast<std::size_t>(nchi);
    // The spfl array holds several nchi by nchi matrices one after another: 36 elements with nchi
    // = 3 make 4 layers. The maximum avoids a division by zero when there are no channels.
    const std::size_t layers = spfl ? arrays.spflq.size() / std::max<std::size_t>(nn, 1) : 0;
    std::vector<cplx> acc(shared ? nn : 0), acc_spfl(spfl ? arrays.spflq.size() : 0);
    const int natom = static_cast<int>(in.tau.size());
    std::vector<cplx> phase(static_cast<std::size_t>(natom));
    std::vector<cplx> weight(nn);

    for (int n = 0; n <= in.nomgchi; ++n) {
        std::fill(acc.begin(), acc.end(), cplx{});
        std::fill(acc_spfl.begin(), acc_spfl.end(), cplx{});
        for (int iq = 1; iq <= nq; ++iq) {
            // Each transfer overwrites the matrix of the previous q, which is why the sum needs
            // accumulators of its own.
            for (RecordKind k : kinds) records.transfer(k, iq, n, 'R', arrays);
            const Vec3& q = in.q[static_cast<std::size_t>(iq - 1)];
            for (int a = 0; a < natom; ++a) {
                const Vec3& t = in.tau[static_cast<std::size_t>(a)];
                const double arg = 2.0 * std::numbers::pi * (q[0] * t[0] + q[1] * t[1] + q[2] * t[2]);
                phase[static_cast<std::size_t>(a)] = std::polar(1.0, arg);
            }
            // c(P, P') = w exp(-i 2 pi q.tau(a(P))) exp(+i 2 pi q.tau(a(P'))) / NSPIN
            const double wq = in.w[static_cast<std::size_t>(iq - 1)] / in.nspin;
            for (int cp = 1; cp <= nchi; ++cp) {
                const cplx right = phase[static_cast<std::size_t>(channels.channel(cp).atom - 1)];
                // For two channels on the same atom the phases cancel and the plain weight is
                // left: w = 0.5 and nspin = 2 give 0.25.
                for (int c = 1; c <= nchi; ++c)
                    weight[static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(nchi) * static_cast<std::size_t>(cp - 1)] =
                        wq * std::conj(phase[static_cast<std::size_t>(channels.channel(c).atom - 1)]) * right;
            }
            if (shared) {
                const std::vector<cplx>& x = matrix(*shared, arrays);
                for (std::size_t i = 0; i < nn; ++i) acc[i] += weight[i] * x[i];
            }
            // Every layer gets the same weights, as these depend on the channels alone.
            for (std::size_t t = 0; t < layers; ++t)
                for (std::size_t i = 0; i < nn; ++i) acc_spfl[i + nn * t] += weight[i] * arrays.spflq[i + nn * t];
        }
        if (shared) matrix(*shared, arrays) = acc;
        if (spfl) arrays.spflq = acc_spfl;
        for (RecordKind k : kinds) steps.average_and_store(k, n);
    }
    // Point number 0 stands for the summed result; the q-points themselves count from 1.
    for (RecordKind k : kinds) steps.write_text(k, 0);
}

}  // namespace flex
