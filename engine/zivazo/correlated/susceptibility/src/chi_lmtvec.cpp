/*
 * Turns the eigenvector coefficients stored for a k-point into those of a symmetry image of it, by
 * rotating harmonics and spins, taking each atom from its image and multiplying by a Bloch phase.
 * CHI_LMTVEC settles the group element and the partner point first, then reads the records and
 * fills vecb1/vect1 for the point and vecb2/vect2 for the partner. The arithmetic sits in carry,
 * which the two public wrappers call with or without tails.
 */
#include "susceptibility/chi_lmtvec.h"

#include "engine/run_stop.h"

#include <cmath>
#include <numbers>
#include <string>

namespace susceptibility {

namespace {
std::size_t at(long long i) { return static_cast<std::size_t>(i); }
}  // namespace

namespace {

// Both sides of the carry; without `tails` only the heads are carried (the
// tight-binding bases have no tail functions).
void carry(const EigenvectorRecord& rec, int k, int g, const LmtvecInput& in, const ChiArrays& A,
           std::vector<cplx>& heads, std::vector<cplx>* tails) {
    // For every state the result is C'(m, c, atom) = sum over mp, sp of U(c, sp) D(m, mp) exp(2 pi
    // i R.k) C(mp, sp, image); tail energy and state number do not change.
    const ChiDims& d = A.dims();
    const CoefficientGroup& G = *in.group;
    const int ns = d.nspin, na = d.natom;
    const std::size_t nall = std::size_t(d.nall());
    const std::size_t nh = std::size_t(in.nlmh) * std::size_t(na) * std::size_t(d.nkap) * std::size_t(ns) * nall;
    const std::size_t nj = std::size_t(in.nlmj) * std::size_t(na) * std::size_t(d.nkap) * std::size_t(ns) * nall;
    // src below indexes the record unchecked, so its length is tested here. The tail length counts
    // only when tails are wanted.
    if (rec.H.size() < nh || (tails != nullptr && rec.J.size() < nj))
        engine::stop_in("CHI_LMTVEC", {"The eigenvector record of k-point " + std::to_string(k) + " is too short."});
    if (g < 1 || at(g) > G.rotidx.size() || k < 1 || at(k) > in.kpt.size())
        engine::stop_in("CHI_LMTVEC", {"Group element " + std::to_string(g) + " or k-point " + std::to_string(k) +
                                           " is not in the tables."});
    // Record layout: L fastest, then atom, tail energy, spin and state. Heads and tails have their
    // own L counts, nlmh and nlmj, so the caller passes the one that fits.
    auto src = [&](const std::vector<cplx>& v, int nlm, int L, int atom, int kap, int s, int j) {
        return v[at(L - 1) + std::size_t(nlm) * (at(atom - 1) + std::size_t(na) * (at(kap - 1) + std::size_t(d.nkap) * (at(s - 1) + std::size_t(ns) * at(j - 1))))];
    };
    const int t = G.rotidx[at(g - 1)];
    const auto& U = G.spinrot[at(g - 1)];
    const auto& kv = in.kpt[at(k - 1)];
    for (int s = 1; s <= ns; ++s)
        for (int b = 1; b <= in.nbrec; ++b) {
            // Spin runs fastest in the state number: with two spins, band 3 gives j = 5 and 6.
            const int j = ns * (b - 1) + s;
            for (int kap = 1; kap <= d.nkap; ++kap)
                for (int atom = 1; atom <= na; ++atom) {
                    const int sort = in.atom_sort[at(atom - 1)];
                    // The sum reads the record at the image atom and writes at atom. R belongs to
                    // this pair of atom and group element, and R.k is in units of 2 pi.
                    const int image = G.atmap[at((atom - 1) + na * (g - 1))];
                    const auto& R = G.rdc[at((atom - 1) + na * (g - 1))];
                    const cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * (R[0] * kv[0] + R[1] * kv[1] + R[2] * kv[2]));
                    const int lb = in.lmaxb[at(sort - 1)], lt = in.lmaxt[at(sort - 1)];
                    for (int l = 0; l <= lt; ++l) {
                        for (int m = -l; m <= l; ++m)
                            for (int c = 1; c <= ns; ++c) {
                                // Cleared first because the steps below skip shells that are not
                                // carried, heads outside the basis and, with norbs = 1, the other
                                // spin; values of the previous k-point would otherwise survive
                                // there.
                                if (tails != nullptr) (*tails)[A.vect_at(l * l + l + m + 1, atom, kap, c, j)] = cplx{};
                                if (l <= lb) heads[A.vecb_at(l * l + l + m + 1, atom, kap, c, j)] = cplx{};
                            }
                        if (!in.carried(l, atom)) continue;
                        const bool head = l <= lb && in.in_basis(l, atom, kap);
                        for (int c = 1; c <= ns; ++c) {
                            if (d.norbs == 1 && c != s) continue;
                            for (int m = -l; m <= l; ++m) {
                                cplx h{}, tl{};
                                for (int sp = 1; sp <= ns; ++sp) {
                                    if (d.norbs == 1 && sp != s) continue;
                                    const cplx u = U[at((c - 1) + 2 * (sp - 1))];
                                    for (int mp = -l; mp <= l; ++mp) {
                                        // The blocks of lower l take 1 + 9 + ... = l(2l-1)(2l+1)/3
                                        // slots, then m runs fastest. For l = 2 that is 10, so m =
                                        // mp = -2 has slot 11 and m = mp = 2 slot 35.
                                        const int e = l * (2 * l - 1) * (2 * l + 1) / 3 + (m + l) + (2 * l + 1) * (mp + l) + 1;
                                        const cplx f = u * G.rotl[at((e - 1) + G.nlbk * (t - 1))] * phase;
                                        const int Lp = l * l + l + mp + 1;
                                        if (tails != nullptr) tl += f * src(rec.J, in.nlmj, Lp, image, kap, sp, j);
                                        if (head) h += f * src(rec.H, in.nlmh, Lp, image, kap, sp, j);
                                    }
                                }
                                if (tails != nullptr) (*tails)[A.vect_at(l * l + l + m + 1, atom, kap, c, j)] = tl;
                                if (head) heads[A.vecb_at(l * l + l + m + 1, atom, kap, c, j)] = h;
                            }
                        }
                    }
                }
        }
}

}  // namespace

void carry_coefficients(const EigenvectorRecord& rec, int k, int g, const LmtvecInput& in, const ChiArrays& A,
                        std::vector<cplx>& heads, std::vector<cplx>& tails) {
    carry(rec, k, g, in, A, heads, &tails);
}

void carry_heads(const EigenvectorRecord& rec, int k, int g, const LmtvecInput& in, const ChiArrays& A,
                 std::vector<cplx>& heads) {
    carry(rec, k, g, in, A, heads, nullptr);
}

// With rdk = 0 the point's side stays as an earlier call left it, so the partner can change alone.
// Mode 1 looks up the partner of this point and operation, mode 2 takes the fixed point kpntq with
// element 1, and another mode reads no partner.
void CHI_LMTVEC(int a, int i, int rdk, int mode, const LmtvecInput& in, ChiArrays& A) {
    if (in.group == nullptr) engine::stop_in("CHI_LMTVEC", {"No group data to carry the eigenvectors with."});
    if (i < 1 || at(i) > in.star_ops.size())
        engine::stop_in("CHI_LMTVEC", {"Star operation " + std::to_string(i) + " is not in the q set-up."});
    const int g = in.star_ops[at(i - 1)];
    const std::size_t nk = in.kpt.size();
    int kq = 0, gq = 0;
    if (mode == 1) {
        // The partner tables are indexed by the group element, k-point fastest, so the star
        // operation i must be turned into g before the look-up.
        const std::size_t e = at((a - 1) + static_cast<long long>(nk) * (g - 1));
        if (e >= in.kq_kpt.size() || e >= in.kq_op.size())
            engine::stop_in("CHI_LMTVEC", {"k-point " + std::to_string(a) + " has no partner in the q set-up."});
        kq = in.kq_kpt[e];
        gq = in.kq_op[e];
    } else if (mode == 2) {
        if (in.kpntq == 0) engine::TERMINATE("<CHI_LMTVEC>:: KPNTQ=0");
        kq = in.kpntq;
        gq = 1;
    }
    EigenvectorRecord rec;
    if (rdk != 0) {
        in.read(a, rec);
        carry_coefficients(rec, a, g, in, A, A.vecb1, A.vect1);
    }
    if (mode == 1 || mode == 2) {
        in.read(kq, rec);
        // The partner goes with its own stored point and element: the phase in carry needs the
        // coordinates of kq, not those of a.
        carry_coefficients(rec, kq, gq, in, A, A.vecb2, A.vect2);
    }
}

}  // namespace susceptibility
