/*
 * Accumulates a double band sum into per-atom sphere blocks held in a scratch file. PLZ_MTSFILE
 * opens that file with one record per kappa pair, atom and spin channel, each long enough for the
 * largest atom. PLZBND first contracts weights and band-pair elements over the partner band N,
 * then combines these partial sums with the state coefficients over band J. It reads, adds to and
 * rewrites each record it touches, so successive calls build up the sum, and readers of the file
 * must use the same record numbering and block layout.
 */
#include "responsesums/polarizability_sums.h"

#include "slot_weights.h"

#include <algorithm>

namespace responsesums {

// Record numbers start at 1, with kappa1 running fastest, then kappa2, atom, is and isb. With nkap
// = 2, natom = 2 and both spin indices 1, (kappa1, kappa2, atom) = (1, 2, 2) gives 1 + 2 * (1 + 2
// * 1) = 7.
std::int64_t sphere_record(const SphereShape& s, int kappa1, int kappa2, int atom, int is, int isb) {
    const std::int64_t nk = s.nkap;
    return kappa1 + nk * ((kappa2 - 1) + nk * ((atom - 1) + static_cast<std::int64_t>(s.natom) *
                                                               ((is - 1) + static_cast<std::int64_t>(s.nspin) * (isb - 1))));
}

// The four blocks hold nlb^2 + 2 nlb nlt + nlt^2 = (nlb + nlt)^2 values; the largest atom sets the
// common length, and zero atoms give 0.
std::int64_t sphere_record_values(const SphereShape& s) {
    std::int64_t n = 0;
    for (int a = 1; a <= s.natom; ++a) {
        const std::int64_t m = s.nlb(a) + s.nlt(a);
        n = std::max(n, m * m);
    }
    return n;
}

std::unique_ptr<ScratchRecords> PLZ_MTSFILE(const SphereShape& s, const std::filesystem::path& path,
                                            engine::MemoryBook* book) {
    // Equals the highest number sphere_record returns when is runs to nspin and isb to norbs. The
    // cast comes first so that the whole product is formed in 64 bits.
    const std::int64_t records = static_cast<std::int64_t>(s.nkap) * s.nkap * s.natom * s.nspin * s.norbs;
    return std::make_unique<ScratchRecords>(path, sphere_record_values(s), records, book, "PLZ_MTSFILE");
}

namespace {

// The four blocks of one record.
struct Blocks {
    // Blocks lie in the order hh, th, ht, tt, each with its row index fastest; the first letter
    // gives the row kind and the second the column kind. For nlb = 1 and nlt = 4 they start at 0,
    // 1, 5 and 9 and end at 25. The offsets depend on the atom, so a smaller atom fills only the
    // front of a record.
    int nlb, nlt;
    std::span<cplx> r;
    cplx& hh(int i, int j) { return r[static_cast<std::size_t>((i - 1) + nlb * (j - 1))]; }
    cplx& th(int i, int j) { return r[static_cast<std::size_t>(nlb * nlb + (i - 1) + nlt * (j - 1))]; }
    cplx& ht(int i, int j) { return r[static_cast<std::size_t>(nlb * nlb + nlt * nlb + (i - 1) + nlb * (j - 1))]; }
    cplx& tt(int i, int j) { return r[static_cast<std::size_t>(2 * nlb * nlt + nlb * nlb + (i - 1) + nlt * (j - 1))]; }
};

}  // namespace

// Splitting the work into partner sums over N and a later sum over J keeps the harmonic pair loops
// out of the N loop. Mode 5 leaves the file untouched and returns 0; otherwise the result is the
// warning count of the weights.
int PLZBND(const SphereShape& s, const PolarizabilityPair& pair, const SphereStates& st, ScratchRecords& mts) {
    if (pair.mode == 5) return 0;
    detail::SlotWeights weights(s, pair, "PLZBND");
    const int ns = weights.nstates();
    const int nk = s.nkap;
    const BandCounts& bc = pair.bands;
    std::vector<double> c, b;
    std::vector<cplx> rec(static_cast<std::size_t>(mts.record_values()));
    // Per atom: the sums over the k+q (k) band for each k band, harmonic
    // and tail energy, index (lm - 1) + nlt ((kappa - 1) + nk (J' - 1)).
    std::vector<cplx> skqh, skqt, skh, skt;

    for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
        const auto spins = detail::slot_spins(s, slot);
        weights.fill(slot, spins, c, b);
        const int S1 = slot.s1, S2 = slot.s2;
        for (int a = 1; a <= s.natom; ++a) {
            // Skipped atoms keep their records exactly as they were, since nothing is read or
            // written for them.
            if (s.lmax_tail(a) < 0 || !weights.any()) continue;
            const int nlt = s.nlt(a), nlb = s.nlb(a);
            const auto size = static_cast<std::size_t>(nlt) * nk * ns;
            skqh.assign(size, 0.0);
            skqt.assign(size, 0.0);
            skh.assign(size, 0.0);
            skt.assign(size, 0.0);
            auto at = [&](int lm, int kappa, int Jp) {
                return static_cast<std::size_t>((lm - 1) + nlt * ((kappa - 1) + nk * (Jp - 1)));
            };
            for (int kappa = 1; kappa <= nk; ++kappa)
                for (int i : spins.k)
                    for (int J = 1; J <= bc.nblast; ++J) {
                        // Spin runs fastest in the combined state index: nspin = 2, J = 3, i = 1
                        // gives 5.
                        const int Jp = s.nspin * (J - 1) + i;
                        for (int sp : spins.kq)
                            for (int N = bc.nbfirst; N <= bc.top(); ++N) {
                                const int Np = s.nspin * (N - 1) + sp;
                                const auto w = static_cast<std::size_t>(Jp - 1) + static_cast<std::size_t>(ns) * (Np - 1);
                                // The two terms take the pair matrix with opposite index order, c
                                // with (Np, Jp) and b with (Jp, Np), while both weights share the
                                // index w.
                                const cplx cz = c[w] * (*pair.bpair)(Np, Jp);
                                const cplx bv = b[w] * (*pair.bpair)(Jp, Np);
                                for (int lm = 1; lm <= nlt; ++lm) {
                                    const auto k = at(lm, kappa, Jp);
                                    // Harmonics without a head keep the zero set by assign in the
                                    // head sums; tails are summed for every lm.
                                    if (s.head(harmonic_l(lm), a, kappa)) {
                                        skqh[k] += cz * (*st.head1)(lm, a, kappa, S2, Np);
                                        skh[k] += bv * std::conj((*st.head2)(lm, a, kappa, S1, Np));
                                    }
                                    skqt[k] += cz * (*st.tail1)(lm, a, kappa, S2, Np);
                                    skt[k] += bv * std::conj((*st.tail2)(lm, a, kappa, S1, Np));
                                }
                            }
                    }
            // Without spin coupling only the slot's own spin S1 contributes; with it, all k spins
            // of the slot do.
            const std::vector<int> block_spins = s.norbs == 1 ? std::vector<int>{S1} : spins.k;
            for (int k1 = 1; k1 <= nk; ++k1)
                for (int k2 = 1; k2 <= nk; ++k2) {
                    const auto number = sphere_record(s, k1, k2, a, slot.is, slot.isb);
                    // Must precede the additions: the write below replaces the whole record,
                    // including earlier contributions.
                    mts.read(number, rec);
                    Blocks bl{nlb, nlt, rec};
                    for (int i : block_spins)
                        for (int J = 1; J <= bc.nblast; ++J) {
                            const int Jp = s.nspin * (J - 1) + i;
                            for (int lm = 1; lm <= nlt; ++lm) {
                                const bool h1 = s.head(harmonic_l(lm), a, k1);
                                const cplx ct2 = std::conj((*st.tail2)(lm, a, k1, S1, Jp));
                                const cplx ch2 = h1 ? std::conj((*st.head2)(lm, a, k1, S1, Jp)) : cplx();
                                const cplx sktv = skt[at(lm, k1, Jp)], skhv = skh[at(lm, k1, Jp)];
                                for (int lq = 1; lq <= nlt; ++lq) {
                                    const bool h2 = s.head(harmonic_l(lq), a, k2);
                                    const cplx sqt = skqt[at(lq, k2, Jp)];
                                    const cplx ct1 = (*st.tail1)(lq, a, k2, S2, Jp);
                                    // Row quantities belong to (lm, k1) and are conjugated, column
                                    // quantities to (lq, k2). The c term takes its column from the
                                    // partner sum, the b term its row, and the b term is
                                    // subtracted.
                                    bl.tt(lm, lq) += sqt * ct2 - sktv * ct1;
                                    // Head blocks have only nlb rows or columns while lm and lq
                                    // run to nlt, so they are entered only where the head exists.
                                    if (h1) bl.ht(lm, lq) += sqt * ch2 - skhv * ct1;
                                    if (h2) {
                                        const cplx sqh = skqh[at(lq, k2, Jp)];
                                        const cplx ch1 = (*st.head1)(lq, a, k2, S2, Jp);
                                        bl.th(lm, lq) += sqh * ct2 - sktv * ch1;
                                        if (h1) bl.hh(lm, lq) += sqh * ch2 - skhv * ch1;
                                    }
                                }
                            }
                        }
                    mts.write(number, rec);
                }
        }
    }
    return weights.warnings();
}

}  // namespace responsesums
