/*
 * Fills the state coefficients at the two ends of a link from stored records. For each end,
 * read_point unpacks one record into three blocks, and transfer moves the link bands of the first
 * and third block into the task's coefficients and the extra ones of LmtoLinkCoefficients. A k
 * that is not positive makes transfer build the time-reversed states, and a nonzero g makes it
 * form each band's pair from one state. The task's own coefficient arrays must be sized
 * beforehand, as only the extra ones are sized here.
 */
#include "topology/lmto_links.h"

#include "engine/run_stop.h"

namespace topology {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The three blocks of one record, as read (RECA1..3 or RECB1..3).
struct Records {
    StateCoefficients b1, b2, b3;
};

// Takes a positive k, as the caller strips the sign. With norbs other than 1 or 2 nothing is read
// and the blocks come back as reset left them.
Records read_point(const TopologyTask& t, const LmtoLinkModel& m, int k, int element) {
    const int nspin = t.nspin, norbs = t.norbs, nd = t.ndimb();
    // The arrays are sized for the largest atom. Blocks 1 and 2 run to l = lmax1 and block 3 to l
    // = lmax2 + 1, hence the squares of lmax1 + 1 and lmax2 + 2.
    int n1 = 1, n3 = 1;
    for (int a = 1; a <= t.natom; ++a) {
        n1 = std::max(n1, (m.lmax1[at(a - 1)] + 1) * (m.lmax1[at(a - 1)] + 1));
        n3 = std::max(n3, (m.lmax2[at(a - 1)] + 2) * (m.lmax2[at(a - 1)] + 2));
    }
    Records r;
    r.b1.reset(n1, t.natom, t.nkap, nspin, nd);
    r.b2.reset(n1, t.natom, t.nkap, nspin, nd);
    r.b3.reset(n3, t.natom, t.nkap, nspin, nd);
    if (norbs != 1 && norbs != 2) return r;
    std::size_t count = 0;
    for (int blk = 1; blk <= 3; ++blk)
        for (int a = 1; a <= t.natom; ++a) {
            const int nlm = blk < 3 ? (m.lmax1[at(a - 1)] + 1) * (m.lmax1[at(a - 1)] + 1) : (m.lmax2[at(a - 1)] + 2) * (m.lmax2[at(a - 1)] + 2);
            count += at(nlm) * at(t.nkap) * at(norbs);
        }
    // The length must equal the number of steps of the unpacking loops below, which advance x
    // unchecked. One atom with both lmax at 2 gives 9 + 9 + 16 = 34; with nkap 2, norbs 1, nbst 10
    // and nspin 2 that makes 34 * 2 * 20 = 1360.
    count *= at(t.nbst) * at(nspin);
    std::vector<cplx> rec(count);
    if (element <= 1) {
        m.read_record(k, rec);
    } else {
        if (!m.read_image) engine::TERMINATE("internal error: TOP_GETKPT: no reader of the states at image points.");
        m.read_image(k, element, rec);
    }
    std::size_t x = 0;
    for (int blk = 1; blk <= 3; ++blk) {
        StateCoefficients& dst = blk == 1 ? r.b1 : blk == 2 ? r.b2 : r.b3;
        for (int b = 1; b <= t.nbst; ++b)
            for (int s = 1; s <= nspin; ++s)
                for (int c = 1; c <= norbs; ++c) {
                    // With one orbital component the record holds just the state's own spin, so it
                    // goes to component s; with two, both components are stored for each state.
                    const int comp = norbs == 1 ? s : c;
                    for (int kap = 1; kap <= t.nkap; ++kap)
                        for (int a = 1; a <= t.natom; ++a) {
                            const int nlm = blk < 3 ? (m.lmax1[at(a - 1)] + 1) * (m.lmax1[at(a - 1)] + 1)
                                                    : (m.lmax2[at(a - 1)] + 2) * (m.lmax2[at(a - 1)] + 2);
                            // This nesting is the layout of the record: lm fastest, then atom,
                            // tail energy, component, spin, band and block. Reordering the loops
                            // would scramble the coefficients.
                            for (int lm = 1; lm <= nlm; ++lm) dst(lm, a, kap, comp, nspin * (b - 1) + s) = rec[x++];
                        }
                }
    }
    return r;
}

// As m is at least -l, l + m is never negative and the remainder is 0 or 1; l = 1, m = 0 gives -1.
double sign_lm(int l, int m) { return ((l + m) % 2 == 0) ? 1.0 : -1.0; }

void transfer(TopologyTask& t, const LmtoLinkModel& m, Records& rec, int k, int g, StateCoefficients& c1, StateCoefficients& c3) {
    const int nspin = t.nspin, norbs = t.norbs;
    for (int H = 1; H <= nspin; ++H) {
        const int G = H == nspin ? 1 : nspin;
        for (int j = t.itbot; j <= t.ittop; ++j) {
            const int J = nspin * (j - 1) + H, Jp = nspin * (j - 1) + G;
            for (int kap = 1; kap <= t.nkap; ++kap)
                for (int a = 1; a <= t.natom; ++a) {
                    if (m.lmax2[at(a - 1)] < -1) continue;
                    const int l1 = m.lmax1[at(a - 1)];
                    for (int l = 0; l <= m.lmax2[at(a - 1)] + 1; ++l) {
                        // Components of another spin are no part of a state
                        // without spin-orbit coupling.
                        if (norbs == 1)
                            for (int mm = -l; mm <= l; ++mm)
                                for (int S = 1; S <= nspin; ++S) {
                                    if (S == H) continue;
                                    const int lm = l * (l + 1) + mm + 1;
                                    // Cleared for every m of this l before the copy starts,
                                    // because time reversal reads the entry at -m. The change is
                                    // made in the record itself, so the pairing pass after the
                                    // main loops sees it too.
                                    rec.b3(lm, a, kap, S, J) = {};
                                    if (l1 >= l) rec.b1(lm, a, kap, S, J) = {};
                                }
                        for (int mm = -l; mm <= l; ++mm) {
                            const int lm = l * (l + 1) + mm + 1, lmr = l * (l + 1) - mm + 1;
                            const double c = sign_lm(l, mm);
                            // Time reversal flips the spin, so the reversed state J lands in the
                            // slot of its partner Jp.
                            const int slot = k > 0 ? J : Jp;
                            // The l1 test also keeps lm inside the first block, which may be
                            // smaller than the third. Channels outside the basis stay at the zero
                            // set below.
                            const bool in_basis = l1 >= l && m.linbasis(l, a, kap);
                            for (int W = 1; W <= nspin; ++W) {
                                c3(lm, a, kap, W, slot) = {};
                                if (l1 >= l) c1(lm, a, kap, W, slot) = {};
                            }
                            if (k > 0) {
                                c3(lm, a, kap, 1, J) = rec.b3(lm, a, kap, 1, J);
                                c3(lm, a, kap, nspin, J) = rec.b3(lm, a, kap, nspin, J);
                                if (in_basis) {
                                    c1(lm, a, kap, 1, J) = rec.b1(lm, a, kap, 1, J);
                                    c1(lm, a, kap, nspin, J) = rec.b1(lm, a, kap, nspin, J);
                                }
                            } else {
                                // Time reversal conjugates, takes -m, swaps the spin components
                                // and negates one of them. For l = 1, m = 1 the target is lm = 4,
                                // the source lmr = 2 and the sign +1. With two components,
                                // applying it twice gives minus the original state.
                                c3(lm, a, kap, 1, Jp) = c * std::conj(rec.b3(lmr, a, kap, nspin, J));
                                c3(lm, a, kap, nspin, Jp) = -c * std::conj(rec.b3(lmr, a, kap, 1, J));
                                if (in_basis) {
                                    c1(lm, a, kap, 1, Jp) = c * std::conj(rec.b1(lmr, a, kap, nspin, J));
                                    c1(lm, a, kap, nspin, Jp) = -c * std::conj(rec.b1(lmr, a, kap, 1, J));
                                }
                            }
                        }
                    }
                }
        }
    }
    if (g == 0) return;
    // Overwrites what the first pass stored: the band's first state is copied as read and its
    // second is derived from it, so the two are exact time-reversal partners whatever the sign of
    // k.
    for (int j = t.itbot; j <= t.ittop; ++j) {
        const int P = nspin * (j - 1) + 1, Pp = nspin * j;
        for (int kap = 1; kap <= t.nkap; ++kap)
            for (int a = 1; a <= t.natom; ++a) {
                if (m.lmax2[at(a - 1)] < -1) continue;
                for (int l = 0; l <= m.lmax2[at(a - 1)] + 1; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1, lmr = l * (l + 1) - mm + 1;
                        const double c = sign_lm(l, mm);
                        auto pair = [&](StateCoefficients& dst, const StateCoefficients& src) {
                            dst(lm, a, kap, 1, P) = src(lm, a, kap, 1, P);
                            dst(lm, a, kap, nspin, P) = src(lm, a, kap, nspin, P);
                            dst(lm, a, kap, 1, Pp) = c * std::conj(src(lmr, a, kap, nspin, P));
                            dst(lm, a, kap, nspin, Pp) = -c * std::conj(src(lmr, a, kap, 1, P));
                        };
                        pair(c3, rec.b3);
                        if (m.lmax1[at(a - 1)] >= l && m.linbasis(l, a, kap)) pair(c1, rec.b1);
                    }
            }
    }
}

}  // namespace

void TOP_GETKPT(TopologyTask& t, const LmtoLinkModel& m, LmtoLinkCoefficients& x, int k1, int g1, int k2, int g2,
                int e1, int e2) {
    Records a = read_point(t, m, std::abs(k1), e1);
    Records b = read_point(t, m, std::abs(k2), e2);
    // Sized on the first call and reused, so later calls must keep the same dimensions. The size
    // from the first end serves both, since it depends on the model and not on the k-point.
    if (x.coef1x.size() == 0) {
        x.coef1x.reset(a.b3.nlm(), t.natom, t.nkap, t.nspin, t.ndimb());
        x.coef2x.reset(a.b3.nlm(), t.natom, t.nkap, t.nspin, t.ndimb());
    }
    transfer(t, m, a, k1, g1, t.coef1, x.coef1x);
    transfer(t, m, b, k2, g2, t.coef2, x.coef2x);
}

}  // namespace topology
