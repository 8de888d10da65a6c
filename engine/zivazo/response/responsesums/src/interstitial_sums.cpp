/*
 * Adds the contributions of pairs of band states to the interstitial polarizability, on plane
 * waves and, when the Taylor option is set, also as sums over the head coefficients of the basis.
 * PLZ_SUMFILE opens a scratch file with one record per spin slot. PLSBND reads the record of a
 * slot, adds to it and writes it back, while the plane-wave part goes through FFT_PLWMAPP into the
 * slot's column of the caller's array. A record holds three blocks end to end, so
 * fourier_record_values and the offsets used in PLSBND have to change together.
 */
#include "responsesums/polarizability_sums.h"

#include "slot_weights.h"

#include "engine/run_stop.h"

#include <algorithm>
#include <numbers>

namespace responsesums {

std::int64_t fourier_record_values(const FourierSumShape& f) {
    // One nb by nb block and two nb by (last + 1) blocks: nb = 3 and last = 4 give 3 * (3 + 8 + 2)
    // = 39 = 9 + 15 + 15. With last = -1 only the square block is left. The casts keep the product
    // in 64 bits.
    return static_cast<std::int64_t>(f.nb) * (f.nb + 2 * static_cast<std::int64_t>(f.last) + 2);
}

std::unique_ptr<ScratchRecords> PLZ_SUMFILE(const SphereShape& s, const FourierSumShape& f,
                                            const std::filesystem::path& path, engine::MemoryBook* book) {
    // A last below -1 can turn the length negative; it is cut to zero here just as PLSBND cuts its
    // buffer.
    return std::make_unique<ScratchRecords>(path, std::max<std::int64_t>(fourier_record_values(f), 0),
                                            static_cast<std::int64_t>(s.nspin) * s.norbs, book, "PLZ_SUMFILE");
}

int PLSBND(const SphereShape& s, const PolarizabilityPair& pair, const InterstitialStates& st,
           const numkernels::PlaneWaveBox& box, int nplw, std::span<cplx> plspw, const FourierSumShape& f,
           ScratchRecords& sums) {
    if (pair.mode == 5) return 0;
    detail::SlotWeights weights(s, pair, "PLSBND");
    // Both early exits come before the size checks, so a call with nothing to add touches neither
    // plspw nor the records.
    if (!weights.any()) return 0;
    const int ns = weights.nstates();
    const int L = f.last;
    const int nb = f.nb;
    const BandCounts& bc = pair.bands;
    const auto column = static_cast<std::size_t>(nplw + 1);
    if (plspw.size() < column * static_cast<std::size_t>(s.nspin * s.norbs))
        engine::stop_in("PLSBND", {"The interstitial polarizability holds fewer than " + std::to_string(nplw + 1) +
                                   " plane waves per spin slot."});
    const bool taylor = f.taylor;
    // With L = -1 the loops over t are empty and no plane-wave coefficient is read, so the test is
    // made only when terms 0..L exist.
    if (taylor && (L >= 0 && (st.fou1->last < L || st.fou2->last < L)))
        engine::stop_in("PLSBND", {"The plane-wave coefficients of the band states end below term " + std::to_string(L) + "."});

    // Bloch phases of the atoms at k.
    std::vector<cplx> phase(static_cast<std::size_t>(s.natom));
    for (int a = 1; a <= s.natom; ++a) {
        const auto& p = f.pos.empty() ? std::array<double, 3>{} : f.pos[static_cast<std::size_t>(a - 1)];
        // The phase is exp(-2 pi i p.k). Without a table of positions p is zero and every phase is
        // 1.
        const double x = -2.0 * std::numbers::pi * (p[0] * f.kpvec[0] + p[1] * f.kpvec[1] + p[2] * f.kpvec[2]);
        phase[static_cast<std::size_t>(a - 1)] = {std::cos(x), std::sin(x)};
    }
    // The basis heads once: row, atom, kappa, lm.
    struct Head {
        int row, atom, kappa, lm;
    };
    // The list stays empty without the Taylor option, and this alone switches off all the head
    // sums below. For a given l, lm runs over 2l + 1 values: l = 1 gives 2..4.
    std::vector<Head> heads;
    if (taylor)
        for (int a = 1; a <= s.natom; ++a)
            for (int kappa = 1; kappa <= s.nkap; ++kappa)
                for (int l = 0; l <= s.lmax_head(a); ++l)
                    if (s.head(l, a, kappa))
                        for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                            const int X = f.row(lm, a, kappa, s.natom);
                            // The row later indexes ya, yb and the record with no further test, so
                            // its range is checked once here.
                            if (X < 1 || X > nb)
                                engine::stop_in("PLSBND", {"Basis row " + std::to_string(X) + " of atom " +
                                                           std::to_string(a) + " lies outside 1.." + std::to_string(nb) + "."});
                            heads.push_back({X, a, kappa, lm});
                        }

    const int nt = std::max(L + 1, 0);
    std::vector<double> c, b;
    std::vector<cplx> xa(static_cast<std::size_t>(nt)), xb(xa), vw(xa), ya(static_cast<std::size_t>(nb)), yb(ya);
    std::vector<cplx> rec(static_cast<std::size_t>(std::max<std::int64_t>(fourier_record_values(f), 0)));
    const auto nbz = static_cast<std::size_t>(nb);
    // Three views of one buffer: psumm starts at 0, psuma at nb * nb and psumb another nb * nt
    // later. Rows count from 1 and run fastest, t counts from 0. With nb = 3 and nt = 5, psumb(2,
    // 1) is element 9 + 15 + 1 + 3 = 28.
    auto psumm = [&](int y, int x) -> cplx& { return rec[static_cast<std::size_t>(y - 1) + nbz * (x - 1)]; };
    auto psuma = [&](int x, int t) -> cplx& { return rec[nbz * nbz + static_cast<std::size_t>(x - 1) + nbz * t]; };
    auto psumb = [&](int x, int t) -> cplx& {
        return rec[nbz * nbz + nbz * static_cast<std::size_t>(nt) + static_cast<std::size_t>(x - 1) + nbz * t];
    };

    for (const SpinSlot& slot : spin_slots(s.nspin, s.norbs)) {
        const auto spins = detail::slot_spins(s, slot);
        weights.fill(slot, spins, c, b);
        const int S1 = slot.s1, S2 = slot.s2;
        const std::span<cplx> target = plspw.subspan(column * static_cast<std::size_t>(slot.number - 1), column);
        // The record is read before the band loops and written after them, so what it already held
        // is kept and added to.
        if (taylor) sums.read(slot.number, rec);
        for (int i : spins.k)
            for (int J = 1; J <= bc.nblast; ++J) {
                // The spins of one band lie next to each other: nspin = 2 and J = 3 give state 5
                // for i = 1 and state 6 for i = 2.
                const int Jp = s.nspin * (J - 1) + i;
                // These four sums belong to one state Jp and must start from zero for each.
                // Summing over Np first means the products with the coefficients of Jp are formed
                // once per Jp and not once per pair.
                std::fill(xa.begin(), xa.end(), cplx());
                std::fill(xb.begin(), xb.end(), cplx());
                std::fill(ya.begin(), ya.end(), cplx());
                std::fill(yb.begin(), yb.end(), cplx());
                for (int sp : spins.kq)
                    for (int N = bc.nbfirst; N <= bc.top(); ++N) {
                        const int Np = s.nspin * (N - 1) + sp;
                        const auto w = static_cast<std::size_t>(Jp - 1) + static_cast<std::size_t>(ns) * (Np - 1);
                        // The c weight goes with bpair(Np, Jp) and the b weight with the exchanged
                        // element. Both weight tables share the position w, in which Jp runs
                        // fastest.
                        const cplx cz = c[w] * (*pair.bpair)(Np, Jp);
                        const cplx bv = b[w] * (*pair.bpair)(Jp, Np);
                        for (int t = 0; t <= L; ++t) {
                            xa[static_cast<std::size_t>(t)] += cz * (*st.fou1)(t, S2, Np);
                            xb[static_cast<std::size_t>(t)] += bv * std::conj((*st.fou2)(t, S1, Np));
                        }
                        for (const Head& h : heads) {
                            const cplx P = phase[static_cast<std::size_t>(h.atom - 1)];
                            ya[static_cast<std::size_t>(h.row - 1)] += cz * P * (*st.head1)(h.lm, h.atom, h.kappa, S2, Np);
                            yb[static_cast<std::size_t>(h.row - 1)] +=
                                bv * std::conj(P * (*st.head2)(h.lm, h.atom, h.kappa, S1, Np));
                        }
                    }
                if (L >= 0) {
                    for (int t = 0; t <= L; ++t) vw[static_cast<std::size_t>(t)] = std::conj((*st.fou2)(t, S1, Jp));
                    numkernels::FFT_PLWMAPP(box, target, vw, xa, "P", 0, L, 0, L);
                    // vw is used again, now without conjugation, so it may be refilled only after
                    // the first FFT_PLWMAPP call.
                    for (int t = 0; t <= L; ++t) vw[static_cast<std::size_t>(t)] = (*st.fou1)(t, S2, Jp);
                    numkernels::FFT_PLWMAPP(box, target, xb, vw, "M", 0, L, 0, L);
                }
                for (const Head& hx : heads) {
                    const cplx P = phase[static_cast<std::size_t>(hx.atom - 1)];
                    const cplx h = P * (*st.head1)(hx.lm, hx.atom, hx.kappa, S2, Jp);
                    const cplx g = P * (*st.head2)(hx.lm, hx.atom, hx.kappa, S1, Jp);
                    const int X = hx.row;
                    const cplx yax = ya[static_cast<std::size_t>(X - 1)];
                    for (int t = 0; t <= L; ++t) {
                        // Sums built from the c weights enter with plus, those from the b weights
                        // with minus. Coefficients of fou1 and head1 enter as they are, those of
                        // fou2 and head2 conjugated, in all three blocks.
                        psuma(X, t) += std::conj((*st.fou2)(t, S1, Jp)) * yax - xb[static_cast<std::size_t>(t)] * h;
                        psumb(X, t) += xa[static_cast<std::size_t>(t)] * std::conj(g) -
                                       (*st.fou1)(t, S2, Jp) * yb[static_cast<std::size_t>(X - 1)];
                    }
                    for (const Head& hy : heads) {
                        const cplx gp = phase[static_cast<std::size_t>(hy.atom - 1)] *
                                        (*st.head2)(hy.lm, hy.atom, hy.kappa, S1, Jp);
                        psumm(hy.row, X) += std::conj(gp) * yax - yb[static_cast<std::size_t>(hy.row - 1)] * h;
                    }
                }
            }
        if (taylor) sums.write(slot.number, rec);
    }
    return weights.warnings();
}

}  // namespace responsesums
