/*
 * Expands the window's eigenvectors into kets and bras over the band-pass basis and contracts them
 * with the velocity matrix. TRA_SETMAT calls TRA_GETVEC once per distinct frequency of the pair,
 * moves the rows to the velocity matrix's order and stores the four products in the task's vll,
 * vlr, vrl and vrr. The record of each (ik, iw) must already have been written, and reading it
 * overwrites the task's omat and hmat, so the vectors of both frequencies are kept in local
 * arrays.
 */
#include "transport/matrix_elements.h"

namespace transport {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }
}  // namespace

void TRA_GETVEC(TransportTask& t, WaveFunctionFile& file, const StateVectors& sv, int ik, int iw, std::vector<cplx>& ket,
                std::vector<cplx>& bra) {
    file.read(t, ik, iw);
    const std::vector<cplx> E = sv.band_vectors(ik);
    const int nf = t.ndimf(), nb = t.ndimb(), nspin = t.nspin, N = t.nbwin() + t.nxtra, nd = t.ndimw();
    auto e = [&](int r, int c) { return E[at(r - 1) + at(nf) * at(c - 1)]; };
    ket.assign(at(nf) * at(nb), cplx{});
    bra.assign(at(nf) * at(nb), cplx{});
    for (int s = 1; s <= nspin; ++s)
        for (int j = 1; j <= t.nbnd + t.nxtra; ++j) {
            const int c = nspin * (j - 1) + s;
            for (int r = 1; r <= nf; ++r) {
                cplx k{}, b{};
                // Outside the window a state is a plain band vector. Above it the nxtra states are
                // taken off again to find the band's column, as TRA_TRABND does for the energies.
                if (j < t.ibbot || j > t.ibtop + t.nxtra) {
                    const int col = j < t.ibbot ? c : nspin * (j - t.nxtra - 1) + s;
                    k = e(r, col);
                    b = std::conj(e(r, col));
                } else {
                    const int w = nspin * (j - t.ibbot) + s;
                    // The sum runs over the nbwin bands only, because the nxtra rows have no band
                    // vector to expand in. The spin blocks in omat and hmat are still N rows
                    // apart, so the offset uses N and not nbwin.
                    for (int sp = 1; sp <= nspin; ++sp)
                        for (int bp = 1; bp <= t.nbwin(); ++bp) {
                            const cplx x = e(r, nspin * (t.ibbot + bp - 2) + sp);
                            const std::size_t wi = at(N * (sp - 1) + bp - 1) + at(nd) * at(w - 1);
                            k += x * t.omat[wi];
                            // Only the band vector is conjugated here; the left eigenvector enters
                            // as stored.
                            b += std::conj(x) * t.hmat[wi];
                        }
                }
                ket[at(r - 1) + at(nf) * at(c - 1)] = k;
                bra[at(r - 1) + at(nf) * at(c - 1)] = b;
            }
        }
}

void TRA_SETMAT(TransportTask& t, WaveFunctionFile& file, const StateVectors& sv, const std::vector<cplx>& v, int ik, int i,
                int j) {
    // For i == j one pass serves both sides. Two different frequencies need nomgpair > 0, since
    // the arrays have a second slot only then.
    const int P = i == j ? 1 : 2;
    const int nf = t.ndimf();
    // BRA and KET of the states 1..ndimf in the velocity matrix's rows, per
    // pass (the first frequency, then the second).
    std::vector<std::vector<cplx>> BRA(at(P)), KET(at(P));
    for (int p = 1; p <= P; ++p) {
        std::vector<cplx> ket, bra;
        TRA_GETVEC(t, file, sv, ik, p == 1 ? i : j, ket, bra);
        BRA[at(p - 1)].assign(at(nf) * at(nf), cplx{});
        KET[at(p - 1)].assign(at(nf) * at(nf), cplx{});
        // States above ndimf, present when nxtra > 0, are dropped here.
        for (int col = 1; col <= nf; ++col)
            for (int r = 1; r <= nf; ++r) {
                const int q = sv.velocity_row ? sv.velocity_row(r) : r;
                // A row mapped below 1 has no place in the velocity matrix and is left out.
                if (q < 1) continue;
                BRA[at(p - 1)][at(q - 1) + at(nf) * at(col - 1)] = bra[at(r - 1) + at(nf) * at(col - 1)];
                KET[at(p - 1)][at(q - 1) + at(nf) * at(col - 1)] = ket[at(r - 1) + at(nf) * at(col - 1)];
            }
    }
    std::vector<cplx> T1(at(nf) * at(nf)), T3(at(nf) * at(nf));
    for (int mu = -1; mu <= 1; ++mu) {
        auto V = [&](int x, int y) { return v[at(x - 1) + at(nf) * (at(y - 1) + at(nf) * at(mu + 1))]; };
        for (int slot = 1; slot <= P; ++slot) {
            // Slot 1 has the first frequency on the left and the second on the right, slot 2 the
            // reverse. With one pass both are pass 1.
            const int p = slot == 1 ? 1 : 2, q = slot == 1 ? P : 1;
            const auto& bq = BRA[at(q - 1)];
            const auto& kq = KET[at(q - 1)];
            for (int c = 1; c <= nf; ++c)
                for (int x = 1; x <= nf; ++x) {
                    // The right side is summed first and reused for every left state, which keeps
                    // the work at nf cubed instead of nf to the fourth. The stored bra is
                    // conjugated back to stand on the right.
                    cplx s1{}, s3{};
                    for (int y = 1; y <= nf; ++y) {
                        s1 += V(x, y) * std::conj(bq[at(y - 1) + at(nf) * at(c - 1)]);
                        s3 += V(x, y) * kq[at(y - 1) + at(nf) * at(c - 1)];
                    }
                    T1[at(x - 1) + at(nf) * at(c - 1)] = s1;
                    T3[at(x - 1) + at(nf) * at(c - 1)] = s3;
                }
            const auto& bp = BRA[at(p - 1)];
            const auto& kp = KET[at(p - 1)];
            for (int m = 1; m <= nf; ++m)
                for (int n = 1; n <= nf; ++n) {
                    cplx ll{}, lr{}, rl{}, rr{};
                    for (int x = 1; x <= nf; ++x) {
                        // The bra is already in conjugated form, so only the ket needs conjugation
                        // to stand on the left.
                        const cplx b = bp[at(x - 1) + at(nf) * at(n - 1)], k = std::conj(kp[at(x - 1) + at(nf) * at(n - 1)]);
                        const cplx t1 = T1[at(x - 1) + at(nf) * at(m - 1)], t3 = T3[at(x - 1) + at(nf) * at(m - 1)];
                        ll += b * t1;
                        lr += b * t3;
                        rl += k * t1;
                        rr += k * t3;
                    }
                    t.M(t.vll, n, m, slot, mu) = ll;
                    t.M(t.vlr, n, m, slot, mu) = lr;
                    t.M(t.vrl, n, m, slot, mu) = rl;
                    t.M(t.vrr, n, m, slot, mu) = rr;
                }
        }
    }
}

}  // namespace transport
