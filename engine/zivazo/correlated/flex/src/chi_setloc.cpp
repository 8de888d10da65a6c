/*
 * Sums q-resolved quantities over the q list into their local, q-independent form, one routine for
 * the susceptibility kinds and one for the self-energy. Both weight an element with w over the
 * spin count and with the phases of the two atoms it connects, which bloch_phases supplies. Data
 * arrive through record files and callbacks that refill the same buffers for the next q-point, so
 * the routines add into accumulators of their own and put the total into the shared arrays only
 * when it is complete, ready for averaging and output.
 */
#include "flex/chi_setloc.h"

#include "engine/run_stop.h"
#include "kernels/list_directed.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace flex {

using susceptibility::ChiArrays;
using susceptibility::RecordKind;
using cplx = std::complex<double>;

// Gives exp(+i 2 pi q.tau) per atom in the order of tau, so the 1-based atom a is found at a - 1.
// For q = (0.5, 0, 0) an atom at (0.5, 0, 0) has the angle pi/2 and the phase i, one at the origin
// the phase 1.
std::vector<cplx> bloch_phases(const Vec3& q, const std::vector<Vec3>& tau) {
    std::vector<cplx> p;
    for (const Vec3& t : tau) p.push_back(std::polar(1.0, 2.0 * std::numbers::pi * (q[0] * t[0] + q[1] * t[1] + q[2] * t[2])));
    return p;
}

// Treats the kinds whose task flag is 2 and returns at once if there are none. Frequency is the
// outer loop: the records of all q-points are summed for one n, and average_and_store takes the
// total from arrays before the next transfer overwrites it.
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
    if (task.IQMIN != 1 || task.IQMAX != nq) engine::write_line(" <CHI_SETLOC> : IQMIN.NE.1.OR.IQMAX.NE.NQPNT");

    for (int iq = 1; iq <= nq; ++iq)
        for (RecordKind k : kinds) steps.read_text(k, iq);

    // The matrix kind summed in the shared accumulator: one per run.
    const RecordKind* shared = nullptr;
    // Loops by reference because shared keeps the address of a list element; kinds must not change
    // from here on.
    for (const RecordKind& k : kinds)
        if (k != RecordKind::spfl && shared == nullptr) shared = &k;
    const bool spfl = task.ISPF == 2;
    const int nchi = channels.nchi();
    const std::size_t nn = static_cast<std::size_t>(nchi) * static_cast<std::size_t>(nchi);
    const std::size_t layers = spfl ? arrays.spflq.size() / std::max<std::size_t>(nn, 1) : 0;
    std::vector<cplx> acc(shared ? nn : 0), acc_spfl(spfl ? arrays.spflq.size() : 0);
    std::vector<cplx> phase;
    std::vector<cplx> weight(nn);

    for (int n = 0; n <= in.nomgchi; ++n) {
        std::fill(acc.begin(), acc.end(), cplx{});
        std::fill(acc_spfl.begin(), acc_spfl.end(), cplx{});
        for (int iq = 1; iq <= nq; ++iq) {
            for (RecordKind k : kinds) records.transfer(k, iq, n, 'R', arrays);
            const Vec3& q = in.q[static_cast<std::size_t>(iq - 1)];
            phase = bloch_phases(q, in.tau);
            // c(P, P') = w exp(-i 2 pi q.tau(a(P))) exp(+i 2 pi q.tau(a(P'))) / NSPIN
            const double wq = in.w[static_cast<std::size_t>(iq - 1)] / in.nspin;
            // The row channel c runs fastest, as in the stored matrices. Two channels on one atom
            // have cancelling phases and get plain wq; if the row's atom has phase 1 and the
            // column's has i, the weight is i wq, and the transposed element gets -i wq.
            for (int cp = 1; cp <= nchi; ++cp) {
                const cplx right = phase[static_cast<std::size_t>(channels.channel(cp).atom - 1)];
                for (int c = 1; c <= nchi; ++c)
                    weight[static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(nchi) * static_cast<std::size_t>(cp - 1)] =
                        wq * std::conj(phase[static_cast<std::size_t>(channels.channel(c).atom - 1)]) * right;
            }
            if (shared) {
                const std::vector<cplx>& x = susceptibility::record_array(*shared, arrays);
                for (std::size_t i = 0; i < nn; ++i) acc[i] += weight[i] * x[i];
            }
            for (std::size_t t = 0; t < layers; ++t)
                for (std::size_t i = 0; i < nn; ++i) acc_spfl[i + nn * t] += weight[i] * arrays.spflq[i + nn * t];
        }
        if (shared) susceptibility::record_array(*shared, arrays) = acc;
        if (spfl) arrays.spflq = acc_spfl;
        for (RecordKind k : kinds) steps.average_and_store(k, n);
    }
    for (RecordKind k : kinds) steps.write_text(k, 0);
}

// Here q is the outer loop, since acc holds all frequencies at once. A record whose size or
// q-vector differs from the run's stops the run before anything of it is added.
void CHI_SETLOC_SIGL(const LocalSumInputs& in, const CorrelatedOrbitals& orb, FlexArrays& A,
                     const std::vector<SymOperation>& ops, const SelfEnergySteps& steps) {
    const FlexDims& d = A.dims();
    const int nc = d.ncorb, ns = d.nspin, no = d.norbs;
    const std::size_t block = static_cast<std::size_t>(nc) * static_cast<std::size_t>(nc) * static_cast<std::size_t>(ns) *
                              static_cast<std::size_t>(no);
    // Maps a 1-based orbital position to its atom; entry 0 stays unused. orb.shells has to cover
    // all nc positions, because the phases are looked up at atom - 1.
    std::vector<int> atom_of(static_cast<std::size_t>(nc) + 1, 0);
    for (const auto& [a, l] : orb.shells)
        for (int m = -l; m <= l; ++m) atom_of[static_cast<std::size_t>(orb.pos(a, l, m))] = a;
    std::vector<cplx> acc(A.sigflx.size()), record(block);
    const int nq = static_cast<int>(in.q.size());
    for (int iq = 1; iq <= nq; ++iq) {
        steps.read_sigfile(iq);
        const Vec3& q = in.q[static_cast<std::size_t>(iq - 1)];
        const std::vector<cplx> phase = bloch_phases(q, in.tau);
        const double wq = in.w[static_cast<std::size_t>(iq - 1)] / ns;
        for (int n = 0; n <= d.nomgflx; ++n) {
            Vec3 stored{};
            steps.read_record(iq, n, stored, record);
            if (record.size() != block)
                engine::stop_in("CHI_SETLOC_SIGL", {"The self-energy record " + std::to_string(n) + " of q-point " +
                                                    std::to_string(iq) + " holds " + std::to_string(record.size()) +
                                                    " values where the run has " + std::to_string(block) + "."});
            // Compares component by component without folding by a lattice vector, so an
            // equivalent q in another cell counts as a mismatch.
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(stored[static_cast<std::size_t>(c)] - q[static_cast<std::size_t>(c)]) <= 1e-7;
            if (!same) {
                engine::write_line(" " + std::to_string(iq));
                for (const Vec3* v : {&q, static_cast<const Vec3*>(&stored)}) {
                    std::string line;
                    for (double x : *v) line += " " + kernels::list_directed_real(x);
                    engine::write_line(line);
                }
                engine::TERMINATE("<CHI_SETLOC_SIGL> :: Q-POINT MISMATCHES!");
            }
            for (int o = 1; o <= no; ++o)
                for (int s = 1; s <= ns; ++s)
                    for (int j = 1; j <= nc; ++j)
                        for (int i = 1; i <= nc; ++i) {
                            // i runs fastest, then j, s and o: with nc = 2 and ns = 2, the element
                            // i = 2, j = 1, s = 2, o = 1 has r = 1 + 2 * (0 + 2 * 1) = 5. In acc,
                            // frequency n lies n whole blocks further on.
                            const std::size_t r = static_cast<std::size_t>(i - 1) +
                                                  static_cast<std::size_t>(nc) * (static_cast<std::size_t>(j - 1) +
                                                  static_cast<std::size_t>(nc) * (static_cast<std::size_t>(s - 1) +
                                                  static_cast<std::size_t>(ns) * static_cast<std::size_t>(o - 1)));
                            const cplx c = wq * std::conj(phase[static_cast<std::size_t>(atom_of[static_cast<std::size_t>(i)] - 1)]) *
                                           phase[static_cast<std::size_t>(atom_of[static_cast<std::size_t>(j)] - 1)];
                            acc[r + block * static_cast<std::size_t>(n)] += c * record[r];
                        }
        }
    }
    // The symmetrisation works on A, so the sum has to be there first; write_local must wait until
    // it has returned.
    A.sigflx = acc;
    FLX_SYMQ_sigr(A, orb, ops, Vec3{}, steps.write_record);
    steps.write_local();
}

}  // namespace flex
