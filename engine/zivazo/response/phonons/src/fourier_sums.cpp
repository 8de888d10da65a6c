/*
 * Adds the band sums of one k-point pair to a scratch file that holds two records per spin slot.
 * PHN_SUMFILE creates the file, with records sized for an nb by nb matrix followed by the Fourier
 * columns. PHN_SUMKQ prepares the atom phases and the list of basis rows, then reads both records
 * of a slot, adds weighted products of the in.head and in.fou coefficients, and writes the records
 * back. The sums therefore grow from call to call.
 */
#include "phonons/fourier_sums.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>

namespace phonons {

using responsesums::cplx;
using responsesums::ScratchRecords;

std::unique_ptr<ScratchRecords> PHN_SUMFILE(const responsesums::SphereShape& s, const responsesums::FourierSumShape& f,
                                            const std::filesystem::path& path, engine::MemoryBook* book) {
    // With nb = 10 and last = 3 a record holds 10 * 14 = 140 values, the matrix and columns 0..3.
    // A negative last is raised to -1, which leaves no columns and 100 values.
    const std::int64_t values = static_cast<std::int64_t>(f.nb) * (f.nb + std::max(f.last, -1) + 1);
    return std::make_unique<ScratchRecords>(path, values, 2LL * s.nspin * s.norbs, book, "PHN_SUMFILE");
}

void PHN_SUMKQ(const responsesums::SphereShape& s, const responsesums::FourierSumShape& f, const SumPairInput& in,
               ScratchRecords& sums) {
    if (in.mode == 2 || in.mode == 5 || !f.taylor) return;
    if (in.weights.empty()) engine::stop_in("PHN_SUMKQ", {"The k-point pair has no weight record."});
    const double wfull = in.weights[0];
    const int L = f.last, nb = f.nb;
    const auto nbz = static_cast<std::size_t>(nb);
    std::vector<cplx> phase(static_cast<std::size_t>(s.natom));
    for (int a = 1; a <= s.natom; ++a) {
        const auto& p = f.pos[static_cast<std::size_t>(a - 1)];
        const double x = -2.0 * std::numbers::pi * (p[0] * f.kpvec[0] + p[1] * f.kpvec[1] + p[2] * f.kpvec[2]);
        phase[static_cast<std::size_t>(a - 1)] = {std::cos(x), std::sin(x)};
    }
    struct Head {
        int row, atom, kappa, lm;
    };
    std::vector<Head> heads;
    for (int a = 1; a <= s.natom; ++a)
        for (int k = 1; k <= s.nkap; ++k)
            for (int l = 0; l <= s.lmax_head(a); ++l)
                if (s.head(l, a, k))
                    for (int lm = l * l + 1; lm <= (l + 1) * (l + 1); ++lm) {
                        const int X = f.row(lm, a, k, s.natom);
                        if (X < 1 || X > nb)
                            engine::stop_in("PHN_SUMKQ", {"Basis row " + std::to_string(X) + " of atom " + std::to_string(a) +
                                                          " lies outside 1.." + std::to_string(nb) + "."});
                        // The list keeps shells with a set head flag, one entry per lm; l = 1
                        // gives lm = 2..4. It serves below as both the row and the column index of
                        // the matrices.
                        heads.push_back({X, a, k, lm});
                    }
    // The buffers take their length from the file, so the file must have been sized with the same
    // nb and last as f; otherwise the column offsets below run past the end.
    std::vector<cplx> r1(static_cast<std::size_t>(sums.record_values())), r2(r1.size());
    auto m = [&](std::vector<cplx>& r, int y, int x) -> cplx& { return r[static_cast<std::size_t>(y - 1) + nbz * (x - 1)]; };
    // The columns start right behind the column-major matrix: for nb = 10, col(r, 1, 0) is element
    // 100.
    auto col = [&](std::vector<cplx>& r, int x, int t) -> cplx& { return r[nbz * nbz + static_cast<std::size_t>(x - 1) + nbz * t]; };
    for (const auto& slot : responsesums::spin_slots(s.nspin, s.norbs)) {
        const int S1 = slot.s1, S2 = slot.s2;
        sums.read(2 * slot.number - 1, r1);
        sums.read(2 * slot.number, r2);
        const std::vector<int> spins = s.norbs == 1 ? std::vector<int>{S2} : [&] {
            std::vector<int> v;
            for (int j = 1; j <= s.nspin; ++j) v.push_back(j);
            return v;
        }();
        for (int j : spins)
            for (int k = 1; k <= in.nblast; ++k) {
                // Bands below nbfirst carry the full weight in both records. From nbfirst on, c
                // and d come from separate weight entries, found through a running number r that
                // restarts at nbfirst: nbfirst = 5, nspin = 2, k = 6, j = 1 gives r = 3, while the
                // state index n is 11.
                double c = wfull, d = wfull;
                if (k >= in.nbfirst) {
                    if (in.ipan > 1 || !in.layout) engine::TERMINATE("<DELTOS>: Error in empty bands for ipan>1");
                    const int r = (k - in.nbfirst) * s.nspin + j;
                    c = in.weights[static_cast<std::size_t>(in.layout->b(r, 1))];
                    d = in.weights[static_cast<std::size_t>(in.layout->b(r, 2))];
                }
                const int n = (k - 1) * s.nspin + j;
                for (const Head& hx : heads) {
                    const cplx Pa = phase[static_cast<std::size_t>(hx.atom - 1)];
                    const cplx bx = (*in.head2)(hx.lm, hx.atom, hx.kappa, S2, n);
                    const cplx h1 = (*in.head1)(hx.lm, hx.atom, hx.kappa, S2, n);
                    const cplx g1 = (*in.head1)(hx.lm, hx.atom, hx.kappa, S1, n);
                    for (int t = 0; t <= L; ++t) {
                        col(r1, hx.row, t) += c * bx * Pa * std::conj((*in.fou2)(t, S1, n));
                        col(r2, hx.row, t) += d * (*in.fou1)(t, S2, n) * std::conj(g1 * Pa);
                    }
                    for (const Head& hy : heads) {
                        const cplx Pb = phase[static_cast<std::size_t>(hy.atom - 1)];
                        // Record 1 pairs head2 with weight c, record 2 pairs head1 with weight d.
                        // The conjugated factor has spin S1 and sets the row. For two heads on the
                        // same atom the phases cancel.
                        m(r1, hy.row, hx.row) += c * bx * Pa * std::conj((*in.head2)(hy.lm, hy.atom, hy.kappa, S1, n) * Pb);
                        m(r2, hy.row, hx.row) += d * h1 * Pa * std::conj((*in.head1)(hy.lm, hy.atom, hy.kappa, S1, n) * Pb);
                    }
                }
            }
        sums.write(2 * slot.number - 1, r1);
        sums.write(2 * slot.number, r2);
    }
}

}  // namespace phonons
