/*
 * Turns the stored eigenvectors at the two ends of a link into coefficients by harmonic, atom and
 * spin, and these into the overlap matrix of the window's states. TOP_GETKFTB applies time
 * reversal, TOP_GETKFTB2 the operations of a symmetry group; either fills coef1 and coef2 of the
 * task. TOP_FTBHAM must follow, since it contracts those two arrays with the orbital overlap
 * matrix. The arrays and the result are reused, so one link has to be finished before the next
 * begins.
 */
#include "topology/tb_links.h"

#include <cmath>
#include <numbers>

namespace topology {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Swaps 1 and 2 for two spins and returns 1 for a single spin.
int other_spin(int s, int nspin) { return s == nspin ? 1 : nspin; }

// The eigenvector matrix of one record: rows o + (p - 1) ntborb, columns
// the states nspin (b - 1) + s; with one spinor component a state has only
// its own spin's rows.
struct Eigenvectors {
    int rows = 0;
    std::vector<cplx> v;
    cplx operator()(int r, int c) const { return v[at(r - 1) + at(rows) * at(c - 1)]; }
};

Eigenvectors read_vectors(const TopologyTask& t, const TbLinkModel& m, int k) {
    const int no = m.ntborb, nspin = t.nspin, norbs = t.norbs;
    Eigenvectors e;
    e.rows = no * nspin;
    e.v.assign(at(e.rows) * at(t.ndimb()), cplx{});
    std::vector<cplx> rec(at(t.nbst) * at(nspin) * at(norbs) * at(no));
    // The record runs fastest over orbitals, then spinor components, spins and bands, and the
    // loops below must keep that order because x only counts up.
    m.read_record(k, rec);
    std::size_t x = 0;
    for (int b = 1; b <= t.nbst; ++b)
        for (int s = 1; s <= nspin; ++s)
            for (int c = 1; c <= norbs; ++c) {
                // With one component the state's own spin selects the rows. For 4 orbitals, nspin
                // = 2, band 2 and spin 2, the values go to rows 5 to 8 of column 4, and rows 1 to
                // 4 stay zero.
                const int p = norbs == 1 ? s : c;
                for (int o = 1; o <= no; ++o) e.v[at(o + no * (p - 1) - 1) + at(e.rows) * at(nspin * (b - 1) + s - 1)] = rec[x++];
            }
    return e;
}

// The sign of time reversal on harmonic (l, m).
double tr_sign(int trskey, int l, int m) {
    // The parity is tested against 0 because the remainder of a negative odd number is -1 in C++.
    // For l = 1, m = -1 key 1 gives p = 0 and sign +1, any other key p = -1 and sign -1.
    const int p = trskey == 1 ? l + m : m;
    return (p % 2 == 0) ? 1.0 : -1.0;
}

// One end of a link: its stored states, time-reversed when k < 0, made
// Kramers pairs when g is not 0.
void fill_end(const TopologyTask& t, const TbLinkModel& m, int k, int g, StateCoefficients& coef) {
    const int nspin = t.nspin, norbs = t.norbs;
    const Eigenvectors e = read_vectors(t, m, std::abs(k));
    auto L = [&](int l, int mm, int atom, int p, int n) -> cplx {
        // A one-component state has no part in the other spin.
        if (norbs == 1 && p != ((n - 1) % nspin) + 1) return {};
        const int o = m.tborb(l * (l + 1) + mm + 1, atom);
        return o == 0 ? cplx{} : e(o + m.ntborb * (p - 1), n);
    };
    for (int s = 1; s <= nspin; ++s)
        for (int b = t.itbot; b <= t.ittop; ++b) {
            const int n = nspin * (b - 1) + s;
            const int np = nspin * (b - 1) + other_spin(s, nspin);
            // Reversal flips the spin, so for k < 0 the image of state n is kept in the slot of
            // its partner: with nspin = 2, band 3 and spin 1, state 5 goes to slot 6.
            const int slot = k > 0 ? n : np;
            for (int atom = 1; atom <= t.natom; ++atom)
                for (int l = 0; l <= m.lmax[at(atom - 1)]; ++l) {
                    if (!m.tblflag(l, atom)) continue;
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        // Clears what the previous link left in this slot.
                        for (int p = 1; p <= nspin; ++p) coef(lm, atom, 1, p, slot) = {};
                        if (k > 0) {
                            coef(lm, atom, 1, 1, n) = L(l, mm, atom, 1, n);
                            coef(lm, atom, 1, nspin, n) = L(l, mm, atom, nspin, n);
                        } else {
                            const double c = tr_sign(t.set.trskey, l, mm);
                            // Each component takes the conjugate of the opposite spin at -m. The
                            // minus sign stands on one component only, so reversing twice gives
                            // -1, as it must for spin one half; c is the same for m and -m.
                            coef(lm, atom, 1, 1, np) = c * std::conj(L(l, -mm, atom, nspin, n));
                            coef(lm, atom, 1, nspin, np) = -c * std::conj(L(l, -mm, atom, 1, n));
                        }
                    }
                }
        }
    if (g == 0) return;
    for (int b = t.itbot; b <= t.ittop; ++b) {
        // P is the first state of the band and Pp the last, 5 and 6 for band 3 with nspin = 2.
        // Both slots are refilled from the stored vectors, whatever the sign of k: P as stored, Pp
        // as the reversal of P. This fixes the partner's phase relative to P, which two separately
        // stored states would not do.
        const int P = nspin * (b - 1) + 1, Pp = nspin * b;
        for (int atom = 1; atom <= t.natom; ++atom)
            for (int l = 0; l <= m.lmax[at(atom - 1)]; ++l) {
                if (!m.tblflag(l, atom)) continue;
                for (int mm = -l; mm <= l; ++mm) {
                    const int lm = l * (l + 1) + mm + 1;
                    const double c = tr_sign(t.set.trskey, l, mm);
                    coef(lm, atom, 1, 1, P) = L(l, mm, atom, 1, P);
                    coef(lm, atom, 1, nspin, P) = L(l, mm, atom, nspin, P);
                    coef(lm, atom, 1, 1, Pp) = c * std::conj(L(l, -mm, atom, nspin, P));
                    coef(lm, atom, 1, nspin, Pp) = -c * std::conj(L(l, -mm, atom, 1, P));
                }
            }
    }
}

}  // namespace

void TOP_GETKFTB(TopologyTask& t, const TbLinkModel& m, int k1, int g1, int k2, int g2) {
    fill_end(t, m, k1, g1, t.coef1);
    fill_end(t, m, k2, g2, t.coef2);
}

// Here k and k1 must be positive, since they index the k-point list directly. The operations g0
// and g1 carry the stored states to the two ends of the link.
void TOP_GETKFTB2(TopologyTask& t, const TbLinkModel& m, const GroupCarry& grp, int k, int g0, int k1, int g1,
                  bool all_bands) {
    const int nspin = t.nspin, norbs = t.norbs;
    const Eigenvectors ea = read_vectors(t, m, k), eb = read_vectors(t, m, k1);
    // Slots of bands outside the chosen range are not touched.
    const int bot = all_bands ? 1 : t.itbot, top = all_bands ? t.nbst : t.ittop;
    const double two_pi = 2.0 * std::numbers::pi;
    const Vec3& ka = m.kpt[at(k - 1)];
    const Vec3& kb = m.kpt[at(k1 - 1)];
    auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int R = 1; R <= nspin; ++R)
        for (int j = bot; j <= top; ++j) {
            const int S = nspin * (j - 1) + R;
            // Also zero when the atom that supplies the state lacks this l, so atoms with
            // different bases can be combined.
            auto W = [&](const Eigenvectors& e, int l, int mm, int atom, int p) -> cplx {
                const int o = m.tborb(l * (l + 1) + mm + 1, atom);
                return o == 0 || !m.tblflag(l, atom) ? cplx{} : e(o + m.ntborb * (p - 1), S);
            };
            for (int a = 1; a <= t.natom; ++a) {
                // Phase of the translation that goes with the operation: tau = (0.5, 0, 0) and k =
                // (0.5, 0, 0) give a product of 0.25, an angle of pi/2 and the factor i.
                const cplx E0 = std::polar(1.0, two_pi * dot(grp.tau(a, g0), ka));
                const cplx E1 = std::polar(1.0, two_pi * dot(grp.tau(a, g1), kb));
                // The coefficients of atom a are drawn from the atoms that g0 and g1 assign to it,
                // which may differ between the two ends.
                const int a0 = grp.atom(a, g0), a1 = grp.atom(a, g1);
                for (int l = 0; l <= m.lmax[at(a - 1)]; ++l)
                    for (int mm = -l; mm <= l; ++mm) {
                        const int lm = l * (l + 1) + mm + 1;
                        for (int p = 1; p <= nspin; ++p) {
                            // Cleared before the basis test, so that an l that is skipped keeps no
                            // values of an earlier link.
                            t.coef1(lm, a, 1, p, S) = {};
                            t.coef2(lm, a, 1, p, S) = {};
                        }
                        if (!m.tblflag(l, a)) continue;
                        for (int p = 1; p <= nspin; ++p) {
                            // With one component the state stays in its own spin channel, and only
                            // the diagonal element of the spin rotation enters.
                            if (norbs == 1 && p != R) continue;
                            cplx c1{}, c2{};
                            for (int mp = -l; mp <= l; ++mp)
                                for (int pp = 1; pp <= nspin; ++pp) {
                                    if (norbs == 1 && pp != R) continue;
                                    // The operation mixes m within one l, and the spinor
                                    // components with each other, but never different l.
                                    c1 += grp.rotation(l, mm, mp, g0) * E0 * grp.spin_rotation(p, pp, g0) * W(ea, l, mp, a0, pp);
                                    c2 += grp.rotation(l, mm, mp, g1) * E1 * grp.spin_rotation(p, pp, g1) * W(eb, l, mp, a1, pp);
                                }
                            t.coef1(lm, a, 1, p, S) = c1;
                            t.coef2(lm, a, 1, p, S) = c2;
                        }
                    }
            }
        }
}

// Element (row, col) is the conjugate of coef2 for row, times the overlap matrix at k, times coef1
// for col. The coefficients of both ends must be in place before the call.
void TOP_FTBHAM(TopologyTask& t, const TbLinkModel& m, const Vec3& k) {
    const int nspin = t.nspin, norbs = t.norbs, no = m.ntborb;
    const std::vector<cplx> M = m.orbital_overlap(k);
    const int nf = no * nspin;
    std::fill(t.ovlk.begin(), t.ovlk.end(), cplx{});
    // The orbitals of the coefficient arrays, in basis order.
    struct Orbital {
        int lm, atom, o;
    };
    // Listing the orbitals that exist once spares the inner loops the tests for missing ones.
    std::vector<Orbital> orb;
    for (int a = 1; a <= t.natom; ++a)
        for (int l = 0; l <= m.lmax[at(a - 1)]; ++l) {
            if (!m.tblflag(l, a)) continue;
            for (int mm = -l; mm <= l; ++mm) {
                const int lm = l * (l + 1) + mm + 1;
                const int o = m.tborb(lm, a);
                if (o != 0) orb.push_back({lm, a, o});
            }
        }
    std::vector<int> states;
    for (int b = t.itbot; b <= t.ittop; ++b)
        for (int s = 1; s <= nspin; ++s) states.push_back(nspin * (b - 1) + s);
    // M C1 once per column state, then the row states' bras.
    std::vector<cplx> mc(at(nf));
    for (int col : states) {
        const int sc = (col - 1) % nspin + 1;
        // The product with the matrix is kept for the whole column, so each row state then costs a
        // single sum over the orbitals.
        std::fill(mc.begin(), mc.end(), cplx{});
        for (int pp = 1; pp <= nspin; ++pp) {
            if (norbs == 1 && pp != sc) continue;
            for (const Orbital& beta : orb) {
                const cplx c = t.coef1(beta.lm, beta.atom, 1, pp, col);
                if (c == cplx{}) continue;
                const int jb = beta.o + no * (pp - 1);
                for (int r = 1; r <= nf; ++r) mc[at(r - 1)] += M[at(r - 1) + at(nf) * at(jb - 1)] * c;
            }
        }
        for (int row : states) {
            const int sr = (row - 1) % nspin + 1;
            cplx sum{};
            for (int p = 1; p <= nspin; ++p) {
                // A one-component row state uses only its own spin's rows. States of unlike spin
                // therefore overlap only through the spin-off-diagonal blocks of the matrix.
                if (norbs == 1 && p != sr) continue;
                for (const Orbital& alpha : orb)
                    sum += std::conj(t.coef2(alpha.lm, alpha.atom, 1, p, row)) * mc[at(alpha.o + no * (p - 1) - 1)];
            }
            // Rows belong to the second end and columns to the first, the same layout that the
            // LMTO chain fills.
            t.ovl(row, col) = sum;
        }
    }
}

}  // namespace topology
