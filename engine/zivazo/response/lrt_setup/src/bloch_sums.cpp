/*
 * Sums the plane-wave tails of the basis orbitals against potential columns and stores the results
 * as direct-access records. The TailFactors constructor checks the inputs and tabulates two
 * factors per plane wave, at G and, for nonzero q, at q + G. coefficient joins them with the phase
 * of the atom position, and sums turns one potential column into a square matrix and two
 * rectangles. bloch_sum_records runs this over iorbs and spin and hands two records per pair to a
 * callback, which LRT_BLOCHSUM connects to the file. Tails start above nfour, while the rectangles
 * hold the plane waves 0..nl.
 */
#include "lrt_setup/bloch_sums.h"

#include "lrt_setup/perturbation_records.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace lrt_setup {
namespace {

std::size_t uz(long long i) { return static_cast<std::size_t>(i); }

}  // namespace

TailFactors::TailFactors(const TailSumInputs& in, const std::array<double, 3>& q) : in_(in), q_(q) {
    if (!in.envelopes || !in.box) throw std::invalid_argument("tail sums: envelopes or plane-wave box missing");
    const numkernels::EnvelopeSetup& s = *in.envelopes;
    ng_ = s.count_hankel;
    const std::size_t nb = in.orbitals.size();
    std::vector<char> seen(nb, 0);
    for (const BasisOrbital& o : in.orbitals) {
        // The range test on row comes first because it guards the index into seen. NB orbitals
        // with distinct rows inside 1..NB must fill them all, so gaps need no test of their own.
        if (o.row < 1 || uz(o.row) > nb || seen[uz(o.row - 1)] || o.atom < 1 || uz(o.atom) > in.tau.size() ||
            uz(o.atom) > in.atom_sort.size() || o.m < -o.l || o.m > o.l)
            throw std::invalid_argument("tail sums: basis orbitals do not fill rows 1..NB once each");
        seen[uz(o.row - 1)] = 1;
    }
    ldyl_ = (s.lmax_bound + 1) * (s.lmax_bound + 1);
    const std::size_t nyl = uz(ldyl_) * uz(ng_ + 1);
    // The offset at which plane wave ng + 1 would begin serves as the table length, so g = 0..ng
    // fits.
    const std::size_t nhk = numkernels::hk_index(s, 0, 0, 0, ng_ + 1);
    y0_.assign(nyl, cplx{});
    h0_.assign(nhk, cplx{});
    std::array<double, 3> qc{};
    const std::array<double, 3> zero{0.0, 0.0, 0.0};
    numkernels::LIB_YLMPHSUM(s, std::span<const double, 3>(zero), 1, in.ipan - 1, qc, y0_, ldyl_, h0_, {});
    // Leaving yq_ empty is also the signal by which coefficient falls back to y0_ and h0_.
    if (q == zero) return;  // the factors at q + G are those at G
    yq_.assign(nyl, cplx{});
    hq_.assign(nhk, cplx{});
    numkernels::LIB_YLMPHSUM(s, std::span<const double, 3>(q), 1, in.ipan - 1, qc, yq_, ldyl_, hq_, {});
}

// Last plane wave of the orbital's channel, capped at ng_ because the factor tables end there.
// Sort, kappa and panel count from 1 in the inputs but from 0 in channel.
int TailFactors::cut(const BasisOrbital& o) const {
    const int sort = in_.atom_sort[uz(o.atom - 1)];
    return std::min(in_.envelopes->channel(o.l, sort - 1, o.kappa - 1, in_.ipan - 1).count, ng_);
}

cplx TailFactors::coefficient(const BasisOrbital& o, int g, bool at_q) const {
    const numkernels::EnvelopeSetup& s = *in_.envelopes;
    const bool shifted = at_q && !yq_.empty();
    const std::vector<cplx>& y = shifted ? yq_ : y0_;
    const std::vector<cplx>& h = shifted ? hq_ : h0_;
    const int sort = in_.atom_sort[uz(o.atom - 1)];
    const auto& t = in_.tau[uz(o.atom - 1)];
    double phase = 0.0;
    // The phase is in units of 2 pi. With q = (0.5, 0, 0), G = 0 and an atom at (0.5, 0, 0) it is
    // 0.25, so ph = exp(-i pi/2) = -i.
    for (int k = 0; k < 3; ++k) phase += ((at_q ? q_[uz(k)] : 0.0) + s.gplw[uz(3 * g + k)]) * t[uz(k)];
    const cplx ph = std::polar(1.0, -2.0 * std::numbers::pi * phase);
    // l*l + l + m numbers the harmonics from 0: l = 1 takes 1..3 for m = -1..1. The constructor's
    // test on m keeps an orbital inside its own l block.
    return ph * y[uz(o.l * o.l + o.l + o.m) + uz(ldyl_) * uz(g)] * h[numkernels::hk_index(s, o.l, sort - 1, o.kappa - 1, g)];
}

TailSums TailFactors::sums(std::span<const cplx> v, double f) const {
    TailSums out;
    out.nb = static_cast<int>(in_.orbitals.size());
    out.nl = std::min(ng_, in_.nfour);
    const std::size_t nb = uz(out.nb), ncol = uz(out.nl + 1), ng = uz(ng_ + 1);
    out.matrix.assign(nb * nb, cplx{});
    out.right.assign(nb * ncol, cplx{});
    out.left.assign(nb * ncol, cplx{});
    // Plane waves 0..nfour are left out of the tails; they are the ones covered by the columns of
    // right and left.
    const int lo = in_.nfour + 1;
    // The tails at G of every orbital, used as the columns of the matrix.
    std::vector<cplx> tails(nb * ng, cplx{});
    for (const BasisOrbital& o : in_.orbitals)
        for (int g = lo; g <= cut(o); ++g) tails[uz(o.row - 1) * ng + uz(g)] = coefficient(o, g, false);
    std::vector<cplx> ct0(ng), ctq(ng), rt(ng), lt(ng);
    for (const BasisOrbital& o : in_.orbitals) {
        const std::size_t r = uz(o.row - 1);
        const int n = cut(o);
        std::fill(ct0.begin(), ct0.end(), cplx{});
        std::fill(ctq.begin(), ctq.end(), cplx{});
        for (int g = lo; g <= n; ++g) {
            ct0[uz(g)] = tails[r * ng + uz(g)];
            // The row orbital enters conjugated and at q + G, whereas the column orbital in tails
            // enters unconjugated and at G.
            ctq[uz(g)] = std::conj(coefficient(o, g, true));
        }
        std::fill(rt.begin(), rt.end(), cplx{});
        std::fill(lt.begin(), lt.end(), cplx{});
        // A channel whose cut lies at or below nfour has no tail: for nfour = 50 and a cut of 40
        // the row's sums stay zero.
        if (n >= lo) {
            numkernels::FFT_PLWMAP(*in_.box, v, ct0, rt, "R", 0, ng_, lo, n);
            numkernels::FFT_PLWMAP(*in_.box, v, ctq, lt, "L", 0, ng_, lo, n);
        }
        for (std::size_t g = 0; g < ncol; ++g) {
            out.right[r + nb * g] = f * rt[g];
            out.left[r + nb * g] = f * lt[g];
        }
        // lt already holds the row orbital's tail combined with the potential, so one transform
        // serves the whole matrix row and each column costs only a sum over g.
        for (const BasisOrbital& o2 : in_.orbitals) {
            const std::size_t r2 = uz(o2.row - 1);
            cplx sum = 0.0;
            for (int g = lo; g <= cut(o2); ++g) sum += tails[r2 * ng + uz(g)] * lt[uz(g)];
            out.matrix[r + nb * r2] = f * sum;
        }
    }
    return out;
}

void bloch_sum_records(const TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplw, int nplw,
                       int nspin, int norbs, const std::function<void(std::int64_t, std::span<const cplx>)>& put) {
    // Built before the size check below because its constructor rejects a null envelopes pointer,
    // which that check dereferences.
    const TailFactors factors(in, q);
    const std::size_t column = uz(nplw + 1);
    if (nplw < in.envelopes->count_hankel || dvplw.size() < column * uz(nspin) * uz(norbs))
        throw std::invalid_argument("LRT_BLOCHSUM: potential columns shorter than the envelope plane waves");
    std::vector<cplx> rec;
    double f = 1.0;
    for (int iorbs = 1; iorbs <= norbs; ++iorbs)
        for (int spin = 1; spin <= nspin; ++spin) {
            int ispq = spin;
            // With nspin = 2, spin 1 reads the potential column of spin 2 with factor -sqrt(2),
            // and spin 2 reads that of spin 1 with +sqrt(2). With nspin = 1, ispq is 1 and f
            // remains 1.
            if (iorbs == 2) {
                ispq = nspin - spin + 1;
                // The potential side of the spin-flip pair; for the same
                // spin the factor stays what it was.
                if (spin == 1 && ispq == 2) f = -std::numbers::sqrt2;
                if (spin == 2 && ispq == 1) f = std::numbers::sqrt2;
            }
            const auto v = dvplw.subspan(column * uz((ispq - 1) + nspin * (iorbs - 1)), column);
            const TailSums t = factors.sums(v, f);
            // Odd records hold matrix and right, even ones matrix and left. For nspin = 2, iorbs =
            // 2, spin = 1, n is 3 and the records are 5 and 6.
            const int n = (iorbs - 1) * nspin + spin;
            rec.assign(t.matrix.begin(), t.matrix.end());
            rec.insert(rec.end(), t.right.begin(), t.right.end());
            put(2 * n - 1, rec);
            rec.assign(t.matrix.begin(), t.matrix.end());
            rec.insert(rec.end(), t.left.begin(), t.left.end());
            put(2 * n, rec);
        }
}

void LRT_BLOCHSUM(const TailSumInputs& in, const std::array<double, 3>& q, std::span<const cplx> dvplw, int nplw,
                  int nspin, int norbs, bool taylor, const std::filesystem::path& name) {
    {
        // The file exists after this step even when nothing is written; a
        // file left by an earlier run is overwritten record by record.
        std::ofstream touch(name, std::ios::binary | std::ios::app);
        if (!touch) engine::stop_in("LRT_BLOCHSUM", {"Cannot open " + name.string() + "."});
    }
    if (!taylor) return;
    const int nb = static_cast<int>(in.orbitals.size());
    // Must agree with the nl formed in TailFactors::sums, since the record length is derived from
    // this value and the record contents from that one.
    const int nl = std::min(in.envelopes->count_hankel, in.nfour);
    const DirectRecords file(name, bloch_record_length(nb, nl));
    bloch_sum_records(in, q, dvplw, nplw, nspin, norbs,
                      [&](std::int64_t r, std::span<const cplx> values) { file.write(r, values); });
}

}  // namespace lrt_setup
