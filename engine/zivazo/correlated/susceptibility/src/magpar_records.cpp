/*
 * Stores magnetic matrix elements between basis functions in a record file and later turns the
 * records into matrix elements between band states. MAGPAR_WRITE multiplies the overlap parameters
 * by A.dmag and writes four blocks per index set; MAGPAR_READ contracts such blocks with the state
 * coefficients in A and leaves the result in A.jeyb. The two must agree on the index order of a
 * record, with the row spin and row kappa before those of the column. Both do nothing when the
 * tjey flag is 0.
 */
#include "susceptibility/magpar_records.h"

#include "engine/run_stop.h"

#include <string>

namespace susceptibility {

namespace {
std::size_t at(long long i) { return static_cast<std::size_t>(i); }
// Position of l, m counted from 1, with the shells one after another: l = 2 fills 5..9. All shells
// up to lmax therefore take (lmax + 1)^2 places.
int lm(int l, int m) { return l * l + l + m + 1; }
}  // namespace

chiq::MagparSizes magpar_sizes(const ChiArrays& A, const MagparInput& in) {
    chiq::MagparSizes s;
    s.nspin = A.dims().nspin;
    s.nkap = A.dims().nkap;
    // The limits are stored per sort but handed on per atom, so atoms of one sort repeat the same
    // pair.
    for (int a = 1; a <= A.dims().natom; ++a) {
        const int t = in.atom_sort[at(a - 1)];
        s.lmaxb.push_back(in.lmaxb[at(t - 1)]);
        s.lmaxt.push_back(in.lmaxt[at(t - 1)]);
    }
    return s;
}

void MAGPAR_WRITE(chiq::MagparFile& file, const ChiArrays& A, const ChiChannels& ch, const chiq::OverlapParameters& P,
                  const MagparInput& in) {
    if (A.flags().tjey == 0) return;
    const ChiDims& d = A.dims();
    const int ns = d.nspin, nk = d.nkap;
    for (int t = 1; t <= 2; ++t)
        for (int j = 1; j <= d.natom; ++j) {
            const int sort = in.atom_sort[at(j - 1)];
            const int lb = in.lmaxb[at(sort - 1)], lt = in.lmaxt[at(sort - 1)];
            for (int s1 = 1; s1 <= ns; ++s1)
                for (int s2 = 1; s2 <= ns; ++s2)
                    for (int a = 1; a <= nk; ++a)
                        for (int b = 1; b <= nk; ++b)
                            for (int c = -1; c <= 1; ++c) {
                                chiq::FourBlocks B(lb, lt);
                                for (int l = 0; l <= lb; ++l) {
                                    // A shell that is not correlated adds nothing to B, yet the
                                    // record is still written, so the file has one for every atom
                                    // and index set.
                                    if (!ch.shells().correlated(j, l)) continue;
                                    const bool A1 = in.in_basis(l, j, a), B1 = in.in_basis(l, j, b);
                                    // The parameters do not depend on m, so one offset serves the
                                    // whole shell.
                                    const std::size_t o = P.sort_at(a, l, b, sort, s1, s2);
                                    for (int m = -l; m <= l; ++m)
                                        for (int mp = -l; mp <= l; ++mp) {
                                            const cplx D = A.dmag(lblock_slot(l, m, mp), j, s1, s2, c, t);
                                            const std::size_t r = at(lm(l, m) - 1), col = at(lm(l, mp) - 1);
                                            // JJ and JH have nt rows, HJ and HH have nb. An H on
                                            // the left needs a in the basis, an H on the right
                                            // needs b; JJ has no such condition.
                                            B.JJ[r + at(B.nt) * col] = P.JJ[o] * D;
                                            if (B1) B.JH[r + at(B.nt) * col] = P.JH[o] * D;
                                            if (A1) B.HJ[r + at(B.nb) * col] = P.HJ[o] * D;
                                            if (A1 && B1) B.HH[r + at(B.nb) * col] = P.HH[o] * D;
                                        }
                                }
                                file.write(t, j, c, s1, s2, a, b, B);
                            }
        }
}

void MAGPAR_READ(chiq::MagparFile& file, ChiArrays& A, const ChiChannels& ch, const MagparInput& in) {
    if (A.flags().tjey == 0) return;
    const ChiDims& d = A.dims();
    const int ns = d.nspin, nk = d.nkap, first = in.first, last = in.first + d.nbw - 1;
    // Three kinds are read, while MAGPAR_WRITE supplies kinds 1 and 2, so the records of kind 3
    // have to be in the file by other means.
    for (int t = 1; t <= 3; ++t)
        for (int j = 1; j <= d.natom; ++j) {
            const int site = ch.site(j);
            if (site == 0) continue;
            const int sort = in.atom_sort[at(j - 1)];
            const int lb = in.lmaxb[at(sort - 1)], lt = in.lmaxt[at(sort - 1)];
            const int nb = (lb + 1) * (lb + 1), nt = (lt + 1) * (lt + 1);
            for (int c = -1; c <= 1; ++c)
                for (int sB = 1; sB <= ns; ++sB)
                    for (int sA = 1; sA <= ns; ++sA) {
                        // The nk x nk records are read once here and serve all band pairs below.
                        std::vector<chiq::FourBlocks> rec(at(nk) * at(nk));
                        for (int a = 1; a <= nk; ++a)
                            for (int b = 1; b <= nk; ++b) rec[at((a - 1) + nk * (b - 1))] = file.read(t, j, c, sB, sA, a, b);
                        // Clearing comes first because results are added with +=, and because spin
                        // pairs skipped below when norbs is not 2 have to read as zero.
                        for (int pq = 1; pq <= d.nw(); ++pq)
                            for (int p = 1; p <= d.nw(); ++p) A.jeyb(pq, p, sB, sA, c, site, t) = cplx{};
                        for (int n = first; n <= last; ++n)
                            for (int sk = 1; sk <= ns; ++sk) {
                                if (!(d.norbs == 2 || sk == sA)) continue;
                                // Spins of one band are neighbours: with two spins, band 3 has
                                // states 5 and 6. For first = 3 the store below subtracts 4,
                                // giving 1 and 2 within the window.
                                const int st = ns * (n - 1) + sk;
                                // u_H(lm, a), u_J(lm, a) of this state.
                                std::vector<cplx> uH(at(nb) * at(nk)), uJ(at(nt) * at(nk));
                                for (int a = 1; a <= nk; ++a)
                                    for (int b = 1; b <= nk; ++b) {
                                        const chiq::FourBlocks& R = rec[at((a - 1) + nk * (b - 1))];
                                        for (int l2 = 0; l2 <= lt; ++l2)
                                            for (int m2 = -l2; m2 <= l2; ++m2) {
                                                const int c2 = lm(l2, m2);
                                                const cplx VJ = A.vect1[A.vect_at(c2, j, b, sA, st)];
                                                // The test of l2 comes first, so in_basis and vecb1
                                                // are not asked for an l beyond lb.
                                                const bool head = l2 <= lb && in.in_basis(l2, j, b);
                                                const cplx VH = head ? A.vecb1[A.vecb_at(c2, j, b, sA, st)] : cplx{};
                                                for (int r = 1; r <= nt; ++r) {
                                                    cplx& u = uJ[at(r - 1) + at(nt) * at(a - 1)];
                                                    // The signs follow from a state expanded as H times
                                                    // VH minus J times VJ: products of two like
                                                    // functions enter with plus, mixed ones with minus.
                                                    // Changing a sign here needs the same change in uH.
                                                    u += R.JJ[at(r - 1) + at(nt) * at(c2 - 1)] * VJ;
                                                    if (head) u -= R.JH[at(r - 1) + at(nt) * at(c2 - 1)] * VH;
                                                }
                                                for (int r = 1; r <= nb; ++r) {
                                                    cplx& u = uH[at(r - 1) + at(nb) * at(a - 1)];
                                                    if (head) u += R.HH[at(r - 1) + at(nb) * at(c2 - 1)] * VH;
                                                    u -= R.HJ[at(r - 1) + at(nb) * at(c2 - 1)] * VJ;
                                                }
                                            }
                                    }
                                // uH and uJ already hold the operator applied to state st, so each
                                // left state costs one scalar product instead of a full matrix
                                // contraction.
                                for (int nq = first; nq <= last; ++nq)
                                    for (int sq = 1; sq <= ns; ++sq) {
                                        if (!(d.norbs == 2 || sq == sB)) continue;
                                        const int stq = ns * (nq - 1) + sq;
                                        cplx sum{};
                                        for (int a = 1; a <= nk; ++a)
                                            for (int l = 0; l <= lt; ++l)
                                                for (int m = -l; m <= l; ++m) {
                                                    const int r = lm(l, m);
                                                    if (l <= lb && in.in_basis(l, j, a))
                                                        sum += std::conj(A.vecb2[A.vecb_at(r, j, a, sB, stq)]) * uH[at(r - 1) + at(nb) * at(a - 1)];
                                                    sum += std::conj(A.vect2[A.vect_at(r, j, a, sB, stq)]) * uJ[at(r - 1) + at(nt) * at(a - 1)];
                                                }
                                        A.jeyb(stq - ns * (first - 1), st - ns * (first - 1), sB, sA, c, site, t) += sum;
                                    }
                            }
                    }
        }
}

}  // namespace susceptibility
