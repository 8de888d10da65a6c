/*
 * Carries a matrix over pair indices between frames in place, one block of two shells at a time.
 * The rotations of all shells are prepared first; each block then has its row index transformed
 * and, on that result, its column index. For every fixed opposite index the elements are gathered
 * into a small matrix, rotated if sys is 2, passed through the cubic transformation and scattered
 * back. The sign of h picks the frame, the rotation routine and the direction given to that
 * transformation.
 */
#include "chiq/chi_rotchi.h"

#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/local_rotation.h"
#include "harmonics/rotation_blocks.h"
#include "harmonics/transform.h"

#include <algorithm>
#include <string>

namespace chiq {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Built once for each shell and looked up by the shell's position in p.shells, so R must keep that
// order.
struct ShellRotation {
    std::vector<cplx> rot;  // l-blocked, block l filled
    std::array<cplx, 4> spin{};
};

}  // namespace

void CHI_ROTCHI(const PairShells& p, int h, int sys, std::span<cplx> X) {
    const int N = p.npair, ns = p.nspin, nsc = p.norbs;
    if (X.size() < at(N) * at(N))
        engine::stop_in("CHI_ROTCHI", {"The pair matrix holds fewer than " + std::to_string(N) + " x " + std::to_string(N) + " elements."});
    // The largest l fixes one buffer length nlm for all shells, so the rotation and work arrays
    // share the same stride.
    int lmax = 0;
    for (const auto& s : p.shells) lmax = std::max(lmax, s.l);
    const int nlm = harmonics::lblock_length(lmax);
    // The rotations of every shell, from its input frame when reading.
    std::vector<ShellRotation> R;
    for (const auto& s : p.shells) {
        // Negative h takes the shell's input frame and any other h its output frame; the same test
        // later chooses between the two rotation routines.
        const ShellFrame& f = h < 0 ? s.inp : s.out;
        ShellRotation r;
        r.rot.assign(at(nlm), cplx{});
        harmonics::LIB_LROTMAT(s.l, f.axis, f.angle, f.inversion, f.local, r.rot, nlm);
        harmonics::LIB_YROTMAT(f.axis, f.angle, f.inversion, f.spinor, r.spin);
        R.push_back(std::move(r));
    }
    // The + 1 is needed because lblock_index counts from 0 and pairidx from 1. The range test
    // comes before any use, since x() subtracts 1 and does not check its arguments.
    auto pair = [&](int l, int m, int mp, int atom, int s, int sp) {
        const int q = p.pairidx(harmonics::lblock_index(l, m, mp) + 1, atom, s, sp);
        if (q < 1 || q > N)
            engine::stop_in("CHI_ROTCHI", {"The pair index " + std::to_string(q) + " lies outside 1.." + std::to_string(N) + "."});
        return q;
    };
    auto x = [&](int r, int c) -> cplx& { return X[at(r - 1) + at(N) * at(c - 1)]; };
    // Four l-blocked columns: two values of U for each of two spin blocks.
    std::vector<cplx> win(at(nlm) * 4), wout(at(nlm) * 4);

    // One side of a shell pair: shell `a` (rotated and transformed) against
    // every pair index of shell `b`; `row` says which index of X is a's.
    auto side = [&](std::size_t a, std::size_t b, bool row) {
        const auto& A = p.shells[a];
        const auto& B = p.shells[b];
        // Room for both spins even when ns is 1; the second half of T then stays zero.
        const int la = A.l, lb = B.l, n = 2 * (2 * la + 1);
        std::vector<cplx> T(at(n) * at(n));
        // Lets the same code work on either side of X: inner is always the index being
        // transformed, other the one held fixed.
        auto element = [&](int inner, int other) -> cplx& { return row ? x(inner, other) : x(other, inner); };
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int m1 = -lb; m1 <= lb; ++m1)
                for (int s2 = 1; s2 <= ns; ++s2)
                    for (int m2 = -lb; m2 <= lb; ++m2) {
                        // With o held fixed, the elements over a's pair indices form a matrix in
                        // (spin, m3) and (spin, m4), which is what the transformations act on.
                        const int o = pair(lb, m1, m2, B.atom, s1, s2);
                        if (sys == 2) {
                            // win is shared by shells of different l, and only the slots of block
                            // la are written below, so old values must be cleared.
                            std::fill(win.begin(), win.end(), cplx{});
                            auto slot = [&](int m3, int m4, int U, int blk) {
                                return at(harmonics::lblock_index(la, m3, m4)) + at(nlm) * at((U - 1) + 2 * (blk - 1));
                            };
                            // Block 1 holds equal spins and block 2 opposite ones: for ns = 2 it
                            // has (1, 2) and (2, 1).
                            auto spins = [ns](int U, int blk) { return blk == 1 ? std::pair{U, U} : std::pair{U, ns + 1 - U}; };
                            for (int blk = 1; blk <= nsc; ++blk)
                                for (int U = 1; U <= ns; ++U)
                                    for (int m3 = -la; m3 <= la; ++m3)
                                        for (int m4 = -la; m4 <= la; ++m4) {
                                            const auto [sa, sb] = spins(U, blk);
                                            win[slot(m3, m4, U, blk)] = element(pair(la, m3, m4, A.atom, sa, sb), o);
                                        }
                            if (h < 0)
                                harmonics::LIB_LBLKROT1(wout, win, la, R[a].rot, R[a].spin, nlm, ns, nsc);
                            else
                                harmonics::LIB_LBLKROT3(wout, win, la, R[a].rot, R[a].spin, nlm, ns, nsc);
                            // Written back only after the whole block was read into win, because a
                            // rotated element mixes many old ones.
                            for (int blk = 1; blk <= nsc; ++blk)
                                for (int U = 1; U <= ns; ++U)
                                    for (int m3 = -la; m3 <= la; ++m3)
                                        for (int m4 = -la; m4 <= la; ++m4) {
                                            const auto [sa, sb] = spins(U, blk);
                                            element(pair(la, m3, m4, A.atom, sa, sb), o) = wout[slot(m3, m4, U, blk)];
                                        }
                        }
                        std::fill(T.begin(), T.end(), cplx{});
                        auto t = [&](int sa, int m3, int sb, int m4) -> cplx& {
                            // Spin is the outer part of both indices: for la = 2, spin 2 with m3 =
                            // -2 lands on row 5 of 10, counted from 0.
                            return T[at((sa - 1) * (2 * la + 1) + m3 + la) + at(n) * at((sb - 1) * (2 * la + 1) + m4 + la)];
                        };
                        // Reads X again, so for sys 2 it picks up the elements just rotated.
                        for (int sa = 1; sa <= ns; ++sa)
                            for (int m3 = -la; m3 <= la; ++m3)
                                for (int sb = 1; sb <= ns; ++sb)
                                    for (int m4 = -la; m4 <= la; ++m4) t(sa, m3, sb, m4) = element(pair(la, m3, m4, A.atom, sa, sb), o);
                        harmonics::LIB_TRANSCUB(n, h, n, h, T);
                        for (int sa = 1; sa <= ns; ++sa)
                            for (int m3 = -la; m3 <= la; ++m3)
                                for (int sb = 1; sb <= ns; ++sb)
                                    for (int m4 = -la; m4 <= la; ++m4) element(pair(la, m3, m4, A.atom, sa, sb), o) = t(sa, m3, sb, m4);
                    }
    };
    // All ordered pairs are visited and both calls act on the block with rows of a and columns of
    // b, so a block is transformed once on each side. This needs shells with distinct pair
    // indices; shared ones would be transformed repeatedly.
    for (std::size_t a = 0; a < p.shells.size(); ++a)
        for (std::size_t b = 0; b < p.shells.size(); ++b) {
            side(a, b, true);
            side(b, a, false);
        }
}

}  // namespace chiq
